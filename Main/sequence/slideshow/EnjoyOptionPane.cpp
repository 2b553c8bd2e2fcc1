/*
 * Lets the user choose a slideshow's transitions, music and caption fields, and turns the chosen
 * fields into captions on the slides. OnCreate saves the three choices and shows the transitions;
 * one list window exists at a time and is rebuilt on a tab change. Check marks of transitions and
 * music go into their album entries at once through OnNotify, while field checks stay in the rows
 * until CollectFieldChecks reads them. Ok applies what differs from the saved choices, Cancel puts
 * them back, and both end in Close. The checked fields are written when the window goes, the other
 * settings by the destructor.
 */
#include "Main/sequence/slideshow/EnjoyOptionPane.h"

#include "Main/core/display/FileDialogs.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/sequence/model/FieldCaption.h"
#include "Main/sequence/model/clips/Clip.h"
#include "Main/sequence/slideshow/EnjoySequence.h"
#include "Main/sequence/slideshow/MusicImport.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphList.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/windows/WindowPos.h"

#include <algorithm>
#include <cstring>

namespace {

const SkinControlDesc kOptionControls[] = {
    {"top", eLayoutGroup, 0, 0},
    {"Close", eLayoutButton, static_cast<int>(kOptionClose), 0},
    {"middle", eLayoutGroup, 0, 0},
    {"Transition", eLayoutButton, static_cast<int>(kOptionTransitionTab), 14029},
    {"Music", eLayoutButton, static_cast<int>(kOptionMusicTab), 14028},
    {"Text", eLayoutButton, static_cast<int>(kOptionTextTab), 14031},
    {"Import", eLayoutButton, static_cast<int>(kOptionImport), 14125},
    {"ClearAll", eLayoutButton, static_cast<int>(kOptionClearAll), 14127},
    {"SelectAll", eLayoutButton, static_cast<int>(kOptionSelectAll), 14198},
    {"bottom", eLayoutGroup, 0, 0},
    {"OK", eLayoutButton, static_cast<int>(kOptionOk), 0},
    {"Cancel", eLayoutButton, static_cast<int>(kOptionCancel), 0},
    {"RECT_List", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr const char* kSection = "Enjoy";
constexpr UINT kTransitionListId = 1;
constexpr UINT kMusicListId = 2;
constexpr unsigned kMissingSongText = 17527;
constexpr UINT kFieldListId = 3;
constexpr std::size_t kMaxFieldRows = 256;
constexpr std::size_t kCaptionChars = 32;
constexpr int kScrollBarWidth = 17;
// Private: Del in the music list.
constexpr UINT UM_OPTION_DELETE_MUSIC = WM_USER + 461;

// The caption's look.
constexpr int kCaptionEffect = 35;
constexpr COLORREF kCaptionTextColour = 0x81ADF9;
constexpr COLORREF kCaptionBackColour = 0x7E5206;
constexpr float kCaptionFontSize = 28.0f;

// The music list passes Del to the pane.
// A tab's rows: Escape with the focus in them closes the pane as it does on the pane itself.
class CPaneRows : public CGraphList
{
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
            // Posted, not sent: the pane answers by destroying this list, which must not happen
            // while the list is still inside its own WindowProc.
            if (CWnd* parent = GetParent())
                parent->PostMessage(WM_KEYDOWN, VK_ESCAPE, 0);
            return 0;
        }
        return CGraphList::WindowProc(message, wParam, lParam);
    }
};

class CMusicRows : public CPaneRows
{
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_KEYDOWN && wParam == VK_DELETE) {
            // Posted for a like reason as Escape: the pane empties and refills this list in
            // answer.
            if (CWnd* parent = GetParent())
                parent->PostMessage(UM_OPTION_DELETE_MUSIC);
            return 0;
        }
        return CPaneRows::WindowProc(message, wParam, lParam);
    }
};

// The first `most` characters of UTF-8 text, never cutting one in two.
std::string FirstCharacters(const std::string& text, std::size_t most)
{
    std::size_t bytes = 0;
    for (std::size_t taken = 0; bytes < text.size() && taken < most; ++taken) {
        ++bytes;
        // Bytes of the form 10xxxxxx continue a character. For "éa" with most = 1 the loop takes
        // C3 and then A9, so two bytes are kept and the letter stays whole.
        while (bytes < text.size() && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80)
            ++bytes;
    }
    return text.substr(0, bytes);
}

} // namespace

// In an import show 0 becomes 1 and 2 stays 2; in any other show both become 3. The upper limit
// holds for both kinds, so 45 becomes 20.
int NormaliseShowDuration(int seconds, bool importShow)
{
    if (importShow && seconds <= 0)
        return 1;
    if (!importShow && seconds < 3)
        return 3;
    return std::min(seconds, 20);
}

int MinimumShowDuration(bool hasTransitions, bool importShow) { return hasTransitions && !importShow ? 3 : 1; }

int AttachFieldCaptions(CEnjoySequence& sequence, const std::vector<int>& fields,
                        const std::function<std::string(MediaId, int)>& fieldText)
{
    const int count = sequence.GetClipCount();
    if (count <= 0)
        return 0;
    // Captions of an earlier call go first, so calling again replaces them instead of adding more.
    // An empty sequence has returned before this.
    sequence.RemoveAllCaptions();
    int attached = 0;
    for (int i = 0; i < count; ++i) {
        CClip* clip = sequence.GetClip(kMainTrack, i);
        if (!clip || clip->kind == eClipVideo)
            continue;
        const MediaId id = sequence.GetClipMediaId(i);
        std::string text;
        for (int field : fields) {
            const std::string value = fieldText ? fieldText(id, field) : std::string();
            if (value.empty())
                continue;
            // The limit is per value, not per caption: two values of 40 characters give 32 + 1 +
            // 32 + 1 = 66 characters.
            text += FirstCharacters(value, kCaptionChars);
            text += '\n';
        }
        if (text.empty())
            continue;
        if (AttachCentredCaption(sequence, i, kCaptionEffect, kCaptionTextColour, kCaptionBackColour, kCaptionFontSize,
                                 text) > 0)
            ++attached;
    }
    return attached;
}

CEnjoyOptionPane::CEnjoyOptionPane(IEnjoyOptionOwner* owner, std::string settingsPath, std::string audioAlbumPath,
                                   bool importShow)
    : CGraphPanel("enjoyOption", kOptionControls), m_owner(owner), m_settingsPath(std::move(settingsPath)),
      m_music(std::make_unique<CAudioAlbum>(std::move(audioAlbumPath)))
{
    const char* file = m_settingsPath.c_str();
    std::string text;
    GetPrivateProfileString(kSection, "TransitionNodes", "", text, file);
    if (text.size() > 259)
        text.resize(259);
    m_transitions.SetCheckedPositions(ParseCommaIntList(text, 99));
    m_duration = NormaliseShowDuration(GetPrivateProfileInt(kSection, "Duration", 3, file), importShow);
    m_displaySize = GetPrivateProfileInt(kSection, "DisplaySize", 1, file) ? 1 : 0;
}

CEnjoyOptionPane::~CEnjoyOptionPane()
{
    // DestroyWindow leads to OnDestroy, which collects and writes the checked fields. It has to
    // run here, while the override of this class still applies and its members exist; the base
    // destructor would be too late.
    if (GetSafeHwnd())
        DestroyWindow();
    const char* file = m_settingsPath.c_str();
    WritePrivateProfileString(kSection, "TransitionNodes", FormatCommaIntList(m_transitions.CheckedPositions()).c_str(),
                              file);
    WritePrivateProfileString(kSection, "Duration", std::to_string(m_duration).c_str(), file);
    WritePrivateProfileString(kSection, "DisplaySize", std::to_string(m_displaySize).c_str(), file);
    // The audio album writes its file as it goes.
    m_music.reset();
}

std::vector<int> CEnjoyOptionPane::ListFields()
{
    // The fields the field list offers: the user's fields by index, then the built-in ones.
    std::vector<int> fields;
    CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    if (!tags)
        return fields;
    for (int field = 0; field < CTagTable::kMaxFields; ++field)
        if (tags->GetField(field) && tags->GetFieldFlag08(field))
            fields.push_back(field);
    for (int field = kFirstPropertyField; field <= kLastPropertyField; ++field)
        if (tags->GetBuiltInField(field) && tags->GetFieldFlag08(field))
            fields.push_back(field);
    return fields;
}

std::string CEnjoyOptionPane::FieldName(int field)
{
    CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    const char* name = tags ? tags->GetFieldName(field) : nullptr;
    return name ? name : "";
}

std::string CEnjoyOptionPane::FieldText(MediaId id, int field)
{
    std::string text;
    if (g_mediaLibrary && id >= 0)
        g_mediaLibrary->GetFieldText(id, field, 0, text);
    return text;
}

void CEnjoyOptionPane::ReadCheckedFields(std::vector<int>& out)
{
    // The offered fields are read once and kept as long as the object lives, so row numbers mean
    // the same fields each time the window opens. The cut to 256 leaves a field beyond it out of
    // both the rows and the choice.
    if (!m_fieldsRead) {
        m_fieldIds = ListFields();
        if (m_fieldIds.size() > kMaxFieldRows)
            m_fieldIds.resize(kMaxFieldRows);
        m_fieldsRead = true;
    }
    std::string text;
    GetPrivateProfileString(kSection, "CheckedFields", "", text, m_settingsPath.c_str());
    if (text.size() > 1023)
        text.resize(1023);
    // Field ids, not rows: a field added or removed since does not shift the choice onto another
    // field. Ids no longer offered are dropped.
    out.clear();
    // The stored order is kept, as it is the order of the caption's lines, and repeats are
    // dropped: with 2, 5 and 9 offered, 9,4,9,2 gives 9 and 2.
    for (int field : ParseCommaIntList(text, kMaxFieldRows))
        if (std::find(m_fieldIds.begin(), m_fieldIds.end(), field) != m_fieldIds.end() &&
            std::find(out.begin(), out.end(), field) == out.end())
            out.push_back(field);
}

void CEnjoyOptionPane::WriteCheckedFields()
{
    WritePrivateProfileString(kSection, "CheckedFields", FormatCommaIntList(m_checkedFields).c_str(),
                              m_settingsPath.c_str());
}

void CEnjoyOptionPane::AttachCaptions()
{
    CEnjoySequence* sequence = m_owner ? m_owner->ShowSequence() : nullptr;
    if (!sequence)
        return;
    // Without a window the choice comes from the settings. With one, m_checkedFields holds the
    // user's current choice, which reading again would overwrite before it is saved.
    if (!GetSafeHwnd())
        ReadCheckedFields(m_checkedFields);
    AttachFieldCaptions(*sequence, m_checkedFields, [this](MediaId id, int field) { return FieldText(id, field); });
}

int CEnjoyOptionPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    if (!layout.GetRect("RECT_List", &m_listRect))
        throw EMyUIError();
    SetListSkinImage(AppResources().GetUIFolder().c_str(), "MenuChecked");
    // The choices as the window opens: Revert restores them, and Ok compares the transitions and
    // fields against them.
    m_savedTransitions = m_transitions.CheckedPositions();
    m_savedMusic = m_music->CheckedPaths();
    // This also fills m_fieldIds, from which the fields tab makes its rows.
    ReadCheckedFields(m_savedCheckedFields);
    m_checkedFields = m_savedCheckedFields;
    // SelectTab ignores the tab that is already current, so the 0 makes sure the first list is
    // built.
    m_currentTab = 0;
    SelectTab(kOptionTransitionTab);
    return 0;
}

void CEnjoyOptionPane::OnDestroy()
{
    // The order matters: DestroyList takes over the checks of an open fields tab, and only then
    // are they complete for writing.
    DestroyList();
    WriteCheckedFields();
    m_currentTab = 0;
}

void CEnjoyOptionPane::SetTabChecks()
{
    for (UINT id : {kOptionTransitionTab, kOptionMusicTab, kOptionTextTab})
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(id))))
            button->SetCheck(id == m_currentTab ? 1 : 0);
    if (CLayoutElement* import = layout.FindControlById(static_cast<int>(kOptionImport)))
        import->Enable(m_currentTab == kOptionMusicTab ? 1 : 0, 1);
}

void CEnjoyOptionPane::SelectTab(UINT id)
{
    if (id == m_currentTab || !GetSafeHwnd())
        return;
    // Set before SetTabChecks, which reads it to mark the buttons. m_currentTab is the tab chosen,
    // m_listTab the one whose rows m_list holds; the two differ when the list could not be
    // created.
    m_currentTab = id;
    DestroyList();
    MakeList(id);
    SetTabChecks();
}

void CEnjoyOptionPane::DestroyList()
{
    if (!m_list)
        return;
    // The field checks exist only in the rows, so they are read before the window goes.
    if (m_listTab == kOptionTextTab)
        CollectFieldChecks();
    if (m_list->GetSafeHwnd())
        m_list->DestroyWindow();
    m_list.reset();
    m_listTab = 0;
}

void CEnjoyOptionPane::CollectFieldChecks()
{
    if (!m_list || m_listTab != kOptionTextTab)
        return;
    m_checkedFields.clear();
    // Row n stands for m_fieldIds[n]: with fields 2, 5 and 9 and rows 0 and 2 checked, the choice
    // is 2 and 9.
    for (int row = 0; row < m_list->GetItemCount() && static_cast<std::size_t>(row) < m_fieldIds.size(); ++row)
        if (m_list->GetCheck(row))
            m_checkedFields.push_back(m_fieldIds[static_cast<std::size_t>(row)]);
}

void CEnjoyOptionPane::MakeList(UINT tab)
{
    const UINT id = tab == kOptionTransitionTab ? kTransitionListId : tab == kOptionMusicTab ? kMusicListId : kFieldListId;
    m_list = tab == kOptionMusicTab ? std::make_unique<CMusicRows>() : std::make_unique<CPaneRows>();
    if (!m_list->Create(0x50304801, m_listRect, this, id)) {
        m_list.reset();
        return;
    }
    // Set before the rows are filled, because RefillMusicRows does nothing unless m_listTab is the
    // music tab.
    m_listTab = tab;
    const char* column = tab == kOptionTransitionTab ? "TransEffects" : tab == kOptionMusicTab ? "Music" : "TextField";
    m_list->InsertColumn(column, 0, m_listRect.right - m_listRect.left - kScrollBarWidth);
    m_list->SetExtendedStyle(m_list->GetExtendedStyle() | LVS_EX_CHECKBOXES);
    if (tab == kOptionTransitionTab) {
        int row = 0;
        for (const SAlbumEntry& entry : m_transitions.Entries()) {
            m_list->SetCellText(row, 0, entry.name.c_str(), nullptr);
            m_list->SetCheck(row++, entry.checked ? TRUE : FALSE);
        }
    } else if (tab == kOptionMusicTab) {
        RefillMusicRows();
    } else {
        int row = 0;
        for (int field : m_fieldIds) {
            const std::string name = FieldName(field);
            // A field without a name still gets its row, or the rows after it would no longer
            // match m_fieldIds.
            m_list->SetCellText(row, 0, name.empty() ? "?" : name.c_str(), nullptr);
            const bool checked = std::find(m_checkedFields.begin(), m_checkedFields.end(), field) != m_checkedFields.end();
            m_list->SetCheck(row++, checked ? TRUE : FALSE);
        }
    }
}

void CEnjoyOptionPane::RefillMusicRows()
{
    if (!m_list || m_listTab != kOptionMusicTab)
        return;
    m_list->DeleteAllItems();
    int row = 0;
    // Rows follow the album's order one to one; OnNotify and RemoveSelectedMusic use a row number
    // as an index into the album. A missing file keeps its row and changes just the shown text.
    for (const SAlbumEntry& entry : m_music->Entries()) {
        const std::string name = IsAlbumFileMissing(entry) ? FormatUiText(kMissingSongText, entry.name) : entry.name;
        m_list->SetCellText(row, 0, name.c_str(), nullptr);
        m_list->SetCheck(row++, entry.checked ? TRUE : FALSE);
    }
}

void CEnjoyOptionPane::SetRowChecked(int row, bool checked)
{
    if (m_list && row >= 0 && row < m_list->GetItemCount())
        m_list->SetCheck(row, checked ? TRUE : FALSE);
}

void CEnjoyOptionPane::SetAllRows(bool checked)
{
    if (!m_list)
        return;
    // Only the rows are set; the change reaches the albums through OnNotify, and the field choice
    // when the rows are next collected.
    for (int row = 0; row < m_list->GetItemCount(); ++row)
        m_list->SetCheck(row, checked ? TRUE : FALSE);
}

BOOL CEnjoyOptionPane::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* header = reinterpret_cast<const NMHDR*>(lParam);
    if (!header || !m_list || header->code != LVN_ITEMCHANGED)
        return CGraphPanel::OnNotify(wParam, lParam, result);
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    const int row = change->iItem;
    // A check mark of the transitions or the music goes straight into its album entry.
    std::vector<SAlbumEntry>* entries = nullptr;
    // The id and m_listTab must agree, so a notification is not written into the album of a tab
    // whose list is gone. Changes in the fields list find no album here and are collected later.
    if (header->idFrom == kTransitionListId && m_listTab == kOptionTransitionTab)
        entries = &m_transitions.Entries();
    else if (header->idFrom == kMusicListId && m_listTab == kOptionMusicTab)
        entries = &m_music->Entries();
    if (entries && row >= 0 && static_cast<std::size_t>(row) < entries->size() && row < m_list->GetItemCount()) {
        const bool checked = m_list->GetCheck(row) != FALSE;
        SAlbumEntry& entry = (*entries)[static_cast<std::size_t>(row)];
        if (entry.checked != checked)
            entry.checked = checked;
    }
    *result = 0;
    return TRUE;
}

LRESULT CEnjoyOptionPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_OPTION_DELETE_MUSIC) {
        RemoveSelectedMusic();
        return 0;
    }
    if (message == WM_KEYDOWN && wParam == VK_ESCAPE) {
        Cancel();
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

BOOL CEnjoyOptionPane::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case kOptionTransitionTab:
    case kOptionMusicTab:
    case kOptionTextTab: SelectTab(id); return TRUE;
    case kOptionImport: ImportMusic(); return TRUE;
    case kOptionSelectAll:
    case kOptionClearAll: SetAllRows(id == kOptionSelectAll); return TRUE;
    case kOptionOk: Ok(); return TRUE;
    case kOptionClose:
    case kOptionCancel: Cancel(); return TRUE;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
}

void CEnjoyOptionPane::ImportMusic()
{
    if (m_currentTab != kOptionMusicTab)
        return;
    // Whatever the desktop calls audio: the player decodes far more than a fixed list would name.
    const std::string filter = MimeTypeFilter("Audio files", "audio");
    std::unique_ptr<CStringArray> files = ChooseOpenFilesFiltered(m_hWnd, nullptr, filter.c_str(), 1000);
    if (!files)
        return;
    ImportMusicFiles(m_hWnd, *files, [this](const std::string& path) { m_music->AddFile(path); });
    // The album is saved at once, so Cancel does not take newly added files out again. Revert
    // unchecks them, as their paths are not in m_savedMusic.
    m_music->Save();
    RefillMusicRows();
}

void CEnjoyOptionPane::RemoveSelectedMusic()
{
    if (!m_list || m_listTab != kOptionMusicTab)
        return;
    std::vector<int> rows;
    for (int row = m_list->GetNextItem(-1, LVNI_SELECTED); row >= 0; row = m_list->GetNextItem(row, LVNI_SELECTED))
        rows.push_back(row);
    if (rows.empty())
        return;
    // From the last row to the first, so the rows still to be removed keep their numbers. With
    // rows 1 and 3 selected, removing 1 first would turn 3 into the entry that was at 4.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        m_music->Remove(*it);
    m_music->Save();
    RefillMusicRows();
    // The playlist is built again without the removed songs and left paused; Ok or Revert can
    // start the music again when the pane closes.
    if (m_owner)
        m_owner->RestartMusic(false);
}

void CEnjoyOptionPane::Ok()
{
    // Read before anything is applied, since EndPlainShow ends this state. A plain show gets
    // transitions and captions even when the choice is unchanged.
    const bool plain = m_owner && m_owner->IsPlainShow();
    // Close would collect these rows only after the comparison below.
    if (m_listTab == kOptionTextTab)
        CollectFieldChecks();
    if (m_owner && (plain || m_transitions.CheckedPositions() != m_savedTransitions))
        m_owner->ApplyCheckedTransitions();
    if (plain || m_checkedFields != m_savedCheckedFields)
        AttachCaptions();
    if (m_owner) {
        m_owner->RestartMusic(!m_owner->IsShowPaused());
        m_owner->EndPlainShow();
    }
    Close();
}

void CEnjoyOptionPane::Revert()
{
    m_transitions.SetCheckedPositions(m_savedTransitions);
    // Music entries removed meanwhile are gone from the album and stay out of the saved set.
    for (SAlbumEntry& entry : m_music->Entries())
        entry.checked = std::find(m_savedMusic.begin(), m_savedMusic.end(), entry.path) != m_savedMusic.end();
    m_checkedFields = m_savedCheckedFields;
    // The window's lists must not collect their rows over the restored choice.
    if (m_list && m_listTab == kOptionTextTab)
        m_listTab = 0;
    if (m_owner && !m_owner->IsPlainShow() && !m_owner->IsShowPaused())
        m_owner->ResumeMusic();
}

void CEnjoyOptionPane::Cancel()
{
    // Revert comes first: Close destroys the window, and OnDestroy then writes m_checkedFields to
    // the settings.
    Revert();
    Close();
}

void CEnjoyOptionPane::Close()
{
    if (!GetSafeHwnd())
        return;
    EndModalLoop(2);
    DestroyWindow();
    // Told last, when OnDestroy has saved the fields and the window is gone, so the show can take
    // the keyboard.
    if (m_owner)
        m_owner->OptionPaneClosed();
}
