// The right-click menus of a selection: the picture and other-media variants with their send-to,
// add-tag, remove-tag and information submenus, and the video scenes' menu. Rows whose command
// cannot work yet are grey and say why.

#include "Main/browser/commands/SelectionMenu.h"

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/commands/SelectionNames.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/core/codecs/ImageFile.h"
#include "Platform/base/FileSystem.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/devices/RemovableMounts.h"
#include "Platform/shell/MailHandoff.h"
#include "Platform/shell/Wallpaper.h"

#include <algorithm>

namespace {

constexpr unsigned kNoWallpaperText = 17041;
constexpr unsigned kNoDrivesText = 17042;
constexpr unsigned kNoTagFieldText = 17043;
constexpr unsigned kNoMailText = 17921;
constexpr unsigned kAddTagCaptionText = 15100;
constexpr unsigned kRemoveTagCaptionText = 15101;
// Also the stride of the add-tag commands: every field submenu owns 50 consecutive numbers, so
// raising the tag limit moves the numbers of all later submenus. With 20 submenus the range spans
// 1000 commands.
constexpr int kMaxTagsPerField = 50;
constexpr int kMaxFieldSubmenus = 20;
constexpr int kMaxRemoveEntries = 1000;
constexpr int kMaxDestinations = 256;

// Which selection menu shows a row: the one for pictures, the one for other media, or both.
enum ERowMenu : unsigned char
{
    eBothMenus,
    ePictureMenu,
    eOtherMenu,
};

// One row of the selection menus. The text is a string resource id, the icon and shortcut may be
// null, and the menu value decides which of the two variants leaves the row out.
struct SRow
{
    unsigned text;
    int command;
    const char* icon;
    const char* shortcut;
    bool separatorAfter;
    ERowMenu menu;
};

// The order here is the order on screen. The add-tag and remove-tag rows carry the first number of
// their own command range, which their first submenu entry can carry too.
const SRow kRows[] = {
    {15029, kCmdSlideshow, "fullScreen", "F2", false, eBothMenus},
    {15035, kCmdReveal, "LocateDisc", nullptr, false, eBothMenus},
    {15028, kCmdFixMode, "fix", "Ctrl+I", false, ePictureMenu},
    {15034, kCmdOpenInEditor, "fix", "Ctrl+I", false, eOtherMenu},
    {15027, kCmdAddToStoryboard, "AddWorkSpace", nullptr, false, eBothMenus},
    {15117, kCmdOpen, nullptr, nullptr, true, eBothMenus},
    {15030, kCmdRotateRight, "rotateRight", "Ctrl+R", false, eBothMenus},
    {15031, kCmdRotateLeft, "rotateLeft", "Ctrl+L", true, eBothMenus},
    {15007, kCmdEmail, "Email", "Ctrl+M", false, eBothMenus},
    {15008, kCmdPrint, "Print", "Ctrl+P", false, eBothMenus},
    {15020, kCmdSendTo, nullptr, nullptr, false, eBothMenus},
    {15005, kCmdWallpaper, nullptr, nullptr, true, eBothMenus},
    {15114, kCmdNewTag, nullptr, nullptr, false, eBothMenus},
    {15036, kCmdDelete, nullptr, nullptr, false, eBothMenus},
    {15103, kCmdHide, nullptr, nullptr, false, eBothMenus},
    {15018, kCmdRebuildThumbnails, nullptr, nullptr, true, eBothMenus},
    {15019, kCmdVideoScenes, nullptr, nullptr, true, eOtherMenu},
    {15098, kCmdFirstAddTag, nullptr, nullptr, false, eBothMenus},
    {15099, kCmdFirstRemoveTag, nullptr, nullptr, true, eBothMenus},
    {15033, kCmdInformation, nullptr, nullptr, false, eBothMenus},
};

std::unique_ptr<CGraphMenuItem> Entry(int command, const std::string& text)
{
    return std::make_unique<CGraphMenuItem>(command, text.c_str(), nullptr);
}

// Disables a row and optionally appends the reason to its text. A null row is ignored, so callers
// may name commands that this menu variant does not contain. A row already grey is left alone: the
// first call decides the text, and a second reason is never appended.
void Grey(CGraphMenuItem* row, unsigned reason)
{
    if (!row || !row->enabled)
        return;
    row->SetEnabled(0);
    if (reason)
        row->text = GreyedWithReason(row->text, reason);
}

const CGraphMenuItem* FindIn(const CGraphMenuItemList& items, int command)
{
    for (const auto& item : items) {
        // The item is tested before its submenu. This matters for the tag rows, whose number can
        // occur again inside their submenu: the search must return the outer row.
        if (!item->separator && item->commandId == command)
            return item.get();
        if (item->submenu)
            if (const CGraphMenuItem* found = FindIn(item->submenu->ItemList(), command))
                return found;
    }
    return nullptr;
}

} // namespace

std::string GreyedWithReason(const std::string& text, unsigned reasonId)
{
    return text + " - " + UiText(reasonId);
}

const CGraphMenuItem* SSelectionMenu::Find(int command) const { return FindIn(items, command); }

// Builds a popup from the entries and hangs it on the row, which must not be null. The row holds
// only a plain pointer; the submenus list owns the popup, so the rows must not be used after this
// SSelectionMenu is gone.
CGraphMenu* SSelectionMenu::Attach(CGraphMenuItem* row, CGraphMenuItemList entries)
{
    auto menu = std::make_unique<CGraphMenu>();
    menu->CreatePopupMenu();
    std::vector<int> checked;
    // The checked positions are noted before the entries are handed over and set again through the
    // menu afterwards. The menu starts out empty, so an entry's index in the list is also its
    // index in the menu.
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (entries[i]->checked)
            checked.push_back(static_cast<int>(i));
    menu->AppendItems(&entries);
    for (int index : checked)
        menu->SetItemChecked(index, 1);
    row->submenu = menu.get();
    submenus.push_back(std::move(menu));
    return row->submenu;
}

// ---- submenus

void CMediaItemList::BuildSendToMenu(SSelectionMenu& menu, CGraphMenuItem* row, int firstCommand)
{
    // The destinations run parallel to the entries: the command minus firstCommand is the index
    // into this list. Both must therefore grow together, and the list is rebuilt with each menu. A
    // discEntryIndex of -1 means that no disc recorder is offered.
    sendToDestinations.clear();
    discEntryIndex = -1;
    discStaging = std::make_unique<CDiscStaging>();
    CGraphMenuItemList entries;
    for (const SRemovableMount& mount : ListRemovableMounts()) {
        if (static_cast<int>(sendToDestinations.size()) >= kMaxDestinations)
            break;
        // A mount labelled USB at /mnt/usb shows as "USB (/mnt/usb)", and without a label as
        // "(/mnt/usb)".
        const std::string text = mount.label.empty() ? "(" + mount.mountPoint + ")"
                                                     : mount.label + " (" + mount.mountPoint + ")";
        entries.push_back(Entry(firstCommand + static_cast<int>(sendToDestinations.size()), text));
        sendToDestinations.push_back(mount.mountPoint);
    }
    std::string recorder;
    // The recorder is offered only when a drive is found, a staging folder exists and a number is
    // left. Its destination is the staging folder, not the drive, and discEntryIndex tells it
    // apart from the mounts.
    if (discStaging->GetRecorderDrive(&recorder) && !discStaging->StagingFolder().empty() &&
        static_cast<int>(sendToDestinations.size()) < kMaxDestinations) {
        discEntryIndex = static_cast<int>(sendToDestinations.size());
        // The drive goes by its product name, as the system's own menus name it.
        entries.push_back(Entry(firstCommand + discEntryIndex, discStaging->RecorderName()));
        sendToDestinations.push_back(discStaging->StagingFolder());
    }
    // With nowhere to send to, the row gets no submenu and is greyed with the reason instead.
    if (entries.empty()) {
        Grey(row, kNoDrivesText);
        return;
    }
    menu.Attach(row, std::move(entries));
}

// Lists the tags of each eligible field in a submenu of its own. A command is firstCommand + 50 *
// submenu + tag, and tagMenuFields turns the submenu number back into the field. For example,
// firstCommand + 107 is tag 7 of the third submenu, whose field is tagMenuFields[2].
void CMediaItemList::BuildAddTagMenu(SSelectionMenu& menu, CGraphMenuItem* row, int firstCommand)
{
    tagMenuFields.clear();
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    if (!tags || tags->GetFieldCount() == 0)
        return;
    CGraphMenuItemList entries;
    // The caption is an ordinary row that is disabled at once, so its command cannot be chosen
    // here.
    entries.push_back(Entry(kCmdClearResetFields, UiText(kAddTagCaptionText)));
    entries.back()->SetEnabled(0);
    entries.push_back(std::make_unique<CGraphMenuItem>(1));
    const int eventField = g_fieldRoles[kRoleEvent];
    for (int field = 0; field < CTagTable::kMaxFields && static_cast<int>(tagMenuFields.size()) < kMaxFieldSubmenus; ++field) {
        // The event field, unused field slots, unnamed fields and fields without flag 20 are
        // passed over. The remove-tag menu applies the same filter.
        if (field == eventField || !tags->GetField(field))
            continue;
        const char* name = tags->GetFieldName(field);
        if (!name || !*name || !tags->GetFieldFlag20(field))
            continue;
        const int number = static_cast<int>(tagMenuFields.size());
        CGraphMenuItemList tagEntries;
        for (int tag = 0; tag < kMaxTagsPerField; ++tag) {
            const char* tagName = tags->GetTagName(field, tag);
            // Tag numbers may have gaps. A gap is skipped but keeps its number, because the
            // command is built from the tag itself and not from the position in the submenu.
            if (!tagName)
                continue;
            tagEntries.push_back(Entry(firstCommand + tag + kMaxTagsPerField * number, tagName));
        }
        // A field without tags is dropped before it takes a submenu number, so the numbers stay
        // dense and match the positions in tagMenuFields.
        if (tagEntries.empty())
            continue;
        entries.push_back(Entry(2995 + number, name));
        menu.Attach(entries.back().get(), std::move(tagEntries));
        tagMenuFields.push_back(field);
    }
    menu.Attach(row, std::move(entries));
}

// Collects the tags that the selected media carry, each pair of field and tag once, however many
// media share it. Commands here are numbered in the order found, so the command minus firstCommand
// is the index into removeTagKeys, unlike the fixed stride of the add-tag menu.
void CMediaItemList::BuildRemoveTagMenu(SSelectionMenu& menu, const CMediaIdList& selected, CGraphMenuItem* row,
                                        int firstCommand)
{
    removeTagKeys.clear();
    const CTagTable* tags = m_library ? m_library->GetTagTable() : nullptr;
    const CMediaTable* table = m_library ? m_library->GetMediaTable() : nullptr;
    if (!tags || !table || tags->GetFieldCount() == 0)
        return;
    CGraphMenuItemList entries;
    entries.push_back(Entry(kCmdClearResetFields, UiText(kRemoveTagCaptionText)));
    entries.push_back(std::make_unique<CGraphMenuItem>(1));
    const int eventField = g_fieldRoles[kRoleEvent];
    for (MediaId id : selected) {
        for (int field = 0; field < CTagTable::kMaxFields; ++field) {
            // This break leaves only the field loop, but the count stays at the limit, so every
            // further media stops here at once as well.
            if (static_cast<int>(removeTagKeys.size()) >= kMaxRemoveEntries)
                break;
            if (field == eventField || !tags->GetField(field))
                continue;
            const char* name = tags->GetFieldName(field);
            if (!name || !*name || !tags->GetFieldFlag20(field))
                continue;
            // The tag is in the low 16 bits of the value, and 0xFFFF there means that the media
            // has no tag in this field. A number whose tag no longer has a name is skipped too.
            const int tag = table->GetValue(id, field) & 0xFFFF;
            if (tag == 0xFFFF || !tags->GetTagName(field, tag))
                continue;
            // The field goes above the 16 tag bits, so two different pairs cannot share a key:
            // field 3 with tag 5 gives 0x30005.
            const int key = field << 16 | tag;
            if (std::find(removeTagKeys.begin(), removeTagKeys.end(), key) != removeTagKeys.end())
                continue;
            entries.push_back(Entry(firstCommand + static_cast<int>(removeTagKeys.size()), tags->GetTagName(field, tag)));
            removeTagKeys.push_back(key);
        }
    }
    // Unlike the add-tag caption, the first row stays enabled as long as there is at least one tag
    // to remove.
    if (selected.empty() || removeTagKeys.empty())
        entries.front()->SetEnabled(0);
    menu.Attach(row, std::move(entries));
}

// ---- the menus

std::unique_ptr<SSelectionMenu> CMediaItemList::BuildContextMenu(int otherMedia, int fixMode, int infoPanelMode)
{
    // The hidden state, kind, format and length below are all read from the first selected media
    // and stand for the whole selection. Without a selection or a library there is no menu.
    const CMediaIdList selected = GetSelectedIds();
    if (selected.empty() || !m_library)
        return nullptr;
    const bool single = selected.size() == 1;
    const MediaId first = selected.front();
    const bool hidden = m_library->IsHidden(first) != 0;
    std::unique_ptr<CMediaItem> item = m_library->CreateMediaItem(first);
    // The record says the kind even when no item class can read the file now.
    const int kind = item ? m_library->GetMediaKind(first) : eMediaUnknown;
    const int format = item ? item->format : 0xFFFF;
    // True only when neither the chosen range nor the whole file has a length of at least 1; one
    // usable length is enough for a slideshow.
    const bool noLength = item && (kind == eMediaVideo || kind == eMediaVideoScene) && item->fileInfo.rangeLength < 1 &&
                          item->fileInfo.fileLength < 1;

    auto menu = std::make_unique<SSelectionMenu>();
    const ERowMenu skipped = otherMedia ? ePictureMenu : eOtherMenu;
    // Each row is copied, since Hide may be turned into Unhide below and the table must stay as it
    // is.
    for (SRow row : kRows) {
        if (row.menu == skipped)
            continue;
        if (row.command == kCmdHide && hidden) {
            row.text = 15104;
            row.command = kCmdUnhide;
        }
        menu->items.push_back(
            std::make_unique<CGraphMenuItem>(row.command, UiText(row.text).c_str(), row.icon, row.shortcut));
        // The pointer stays valid while further rows are added, because the list holds pointers
        // and the item itself does not move.
        CGraphMenuItem* entry = menu->items.back().get();
        switch (row.command) {
        case kCmdInformation: {
            // Beside the fix tools this row gets no submenu; it is greyed further down.
            if (fixMode)
                break;
            CGraphMenuItemList panels;
            // Modes 1 to 4 take the texts 15001 to 15004 and the commands after kCmdTipsPanel.
            // Mode 0 uses kCmdTipsPanel itself and comes last, after the picture information and a
            // separator, so its check mark falls on index 6.
            for (int mode = 1; mode <= 4; ++mode) {
                panels.push_back(Entry(kCmdTipsPanel + mode, UiText(15000 + static_cast<unsigned>(mode))));
                panels.back()->checked = infoPanelMode == mode;
            }
            panels.push_back(Entry(kCmdExifInfo, UiText(12013)));
            if (kind != eMediaPicture)
                panels.back()->SetEnabled(0);
            panels.push_back(std::make_unique<CGraphMenuItem>(1));
            panels.push_back(Entry(kCmdTipsPanel, UiText(15115)));
            panels.back()->checked = infoPanelMode == 0;
            menu->Attach(entry, std::move(panels));
            break;
        }
        case kCmdSendTo: BuildSendToMenu(*menu, entry, kCmdFirstSendTo); break;
        case kCmdFirstAddTag: BuildAddTagMenu(*menu, entry, kCmdFirstAddTag); break;
        case kCmdFirstRemoveTag: BuildRemoveTagMenu(*menu, selected, entry, kCmdFirstRemoveTag); break;
        default: break;
        }
        if (row.separatorAfter)
            menu->items.push_back(std::make_unique<CGraphMenuItem>(1));
    }
    // Finds a row of the finished menu for changing. It gives null for a command that this variant
    // left out, which Grey accepts.
    auto row = [&menu](int command) { return const_cast<CGraphMenuItem*>(menu->Find(command)); };

    // What cannot be done with this selection.
    if (GetCurrentNodeTagField() < 0)
        Grey(row(kCmdNewTag), kNoTagFieldText);
    // This must come before the wallpaper support test further down: the row is then already grey,
    // and other media do not get a reason that is not theirs.
    if (otherMedia) {
        Grey(row(kCmdWallpaper), 0);
        Grey(row(kCmdRotateLeft), 0);
        Grey(row(kCmdRotateRight), 0);
        if (kind != eMediaVideo)
            Grey(row(kCmdVideoScenes), 0);
    }
    if (fixMode)
        for (int command : {kCmdAddToStoryboard, kCmdPrint, kCmdInformation, kCmdRotateLeft, kCmdRotateRight,
                            kCmdFixMode, kCmdVideoScenes})
            Grey(row(command), 0);
    if (fixMode || kind == eMediaMusic)
        Grey(row(kCmdOpenInEditor), 0);
    // Kind and format describe the first media only, so these tests apply when it is the only one.
    // With several pictures selected, the rotate rows stay enabled outside fix mode, even if the
    // first is not a JPEG.
    if (single) {
        if (kind == eMediaMusic || kind == eMediaUnknown) {
            Grey(row(kCmdAddToStoryboard), 0);
            Grey(row(kCmdPrint), 0);
        }
        if (!(format == eImageFileJpeg && item)) {
            Grey(row(kCmdRotateLeft), 0);
            Grey(row(kCmdRotateRight), 0);
        }
    }
    if (!item || kind == eMediaMusic || ((kind == eMediaVideo || kind == eMediaVideoScene) && noLength))
        Grey(row(kCmdSlideshow), 0);

    // What this version cannot do yet, or this desktop cannot.
    // Fix mode opens on the first selected picture, as edit mode does, whatever else is selected.
    if (!(kind == eMediaPicture && item))
        Grey(row(kCmdFixMode), 0);
    if (!IsMailHandoffAvailableNow())
        Grey(row(kCmdEmail), kNoMailText);
    if (!IsWallpaperSupported())
        Grey(row(kCmdWallpaper), kNoWallpaperText);
    // A video scene opens and shows its video's file.
    if (item && !PathExists(item->fileInfo.path.c_str())) {
        Grey(row(kCmdOpen), 0);
        Grey(row(kCmdReveal), 0);
    }
    return menu;
}

// Builds the menu for video scenes around the first selected media, or none when it has no item.
// The kind is a menu variant and not a media kind: 2 blocks saving, 3 blocks combining, 4 blocks
// both.
std::unique_ptr<SSelectionMenu> CMediaItemList::BuildVideoMenu(int kind)
{
    const MediaId first = GetFirstSelected(0);
    std::unique_ptr<CMediaItem> item = m_library && first != -1 ? m_library->CreateMediaItem(first) : nullptr;
    if (!item)
        return nullptr;
    auto menu = std::make_unique<SSelectionMenu>();
    const std::pair<unsigned, int> rows[] = {
        {15027, kCmdAddToStoryboard}, {15036, kCmdDelete}, {15048, kCmdSaveVideoAs}, {14040, kCmdCombineScenes},
        {15113, kCmdBackToVideo}};
    for (const auto& [text, command] : rows)
        menu->items.push_back(std::make_unique<CGraphMenuItem>(command, UiText(text).c_str(),
                                                               command == kCmdAddToStoryboard ? "AddWorkSpace" : nullptr));
    auto row = [&menu](int command) { return const_cast<CGraphMenuItem*>(menu->Find(command)); };
    if (kind == 2 || kind == 4)
        Grey(row(kCmdSaveVideoAs), 0);
    if (kind == 3 || kind == 4)
        Grey(row(kCmdCombineScenes), 0);
    // Saving is offered for MPEG video only, whatever the variant allows.
    if (item->format != eFormatMpeg)
        Grey(row(kCmdSaveVideoAs), 0);
    return menu;
}

namespace {

// Takes the point in the view's own coordinates and converts it, since the popup is placed on the
// screen. The menu is passed by reference and remains owned by the caller during the call.
void Track(CWnd* view, int x, int y, SSelectionMenu& menu)
{
    POINT point{x, y};
    view->ClientToScreen(&point);
    TrackSkinPopupMenu(view, point.x, point.y, &menu.items, AppResources().GetUIFolder().c_str(), -1, 1, nullptr);
}

} // namespace

std::unique_ptr<SSelectionMenu> CMediaItemList::BuildShownContextMenu(int otherMedia)
{
    // The information panel's rows mark the left pane's current panel; beside the fix tools the
    // rows that would take the picture away or change it behind them are grey.
    IBrowserHost* host = BrowserHost();
    // Without a browser host the menu is built as outside fix mode, with information panel 1
    // marked.
    return BuildContextMenu(otherMedia, host ? host->IsFixing() : 0, host ? host->InfoPanelMode() : 1);
}

void CMediaItemList::ShowContextMenu(CWnd* view, int x, int y, int otherMedia)
{
    if (!view)
        return;
    std::unique_ptr<SSelectionMenu> menu = BuildShownContextMenu(otherMedia);
    if (menu)
        Track(view, x, y, *menu);
}

void CMediaItemList::ShowVideoMenu(CWnd* view, int x, int y, int kind)
{
    if (!view)
        return;
    std::unique_ptr<SSelectionMenu> menu = BuildVideoMenu(kind);
    if (menu)
        Track(view, x, y, *menu);
}

// Gives 1 when at least two scenes are selected, all of one video and with no gap upwards. The
// check follows the order of the selected ids: scenes 2, 3, 4 pass, while 2, 4 fail because 4 is
// above 2 + 1.
int CMediaItemList::AreConsecutiveScenes() const
{
    const CMediaIdList selected = GetSelectedIds();
    if (selected.size() < 2)
        return 0;
    int video = -1;
    int previous = -1;
    for (MediaId id : selected) {
        int media = -1;
        int scene = -1;
        // One selected media that is not a video scene is enough to refuse the whole selection.
        if (!SplitVideoSceneId(id, &media, &scene))
            return 0;
        // On the first scene video is still -1, so there is nothing to compare with yet.
        if (video >= 0 && (media != video || scene > previous + 1))
            return 0;
        video = media;
        previous = scene;
    }
    return 1;
}
