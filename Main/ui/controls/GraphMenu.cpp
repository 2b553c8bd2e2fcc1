/*
 * Builds owner-drawn popup menus whose rows carry a pointer to an item record as their data. The
 * append methods take ownership of the records and add the rows; MeasureItem then loads an item's
 * picture and sets the row's size, and DrawItem paints from what was loaded. Both use TextLeft and
 * the same check picture, so measured and drawn positions agree. Colours, the default folder and
 * the check picture's name are shared by the menus. TrackSkinPopupMenu runs the whole course:
 * build, check, show, send the command and hand the items back.
 */
#include "Main/ui/controls/GraphMenu.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/skin/DrawHelpers.h"

#include <algorithm>
#include <cstring>

namespace {

// Only the pointer is kept, so the caller's string must stay alive while menus are made; each menu
// copies the text when constructed.
const char* g_menuFolder = nullptr;
char g_checkPictureName[64] = "MenuChecked";

// The first four are filled from the system by EnsureColors, once; the last two are fixed. In
// DrawItem, highlightText fills the rows that are not selected and background colours the text of
// an enabled selected row.
struct MenuColors
{
    bool loaded = false;
    COLORREF text = 0;
    COLORREF highlight = 0;
    COLORREF highlightText = 0;
    COLORREF background = 0;
    COLORREF embossed = RGB(255, 255, 255);
    COLORREF disabled = RGB(172, 168, 153);
};
MenuColors g_colors;

void EnsureColors()
{
    if (g_colors.loaded)
        return;
    g_colors.text = GetSysColor(COLOR_MENUTEXT);
    g_colors.highlight = GetSysColor(COLOR_HIGHLIGHT);
    g_colors.highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
    g_colors.background = GetSysColor(COLOR_MENU);
    g_colors.loaded = true;
}

// A text too long is dropped whole, not cut: with a limit of 260, 259 characters are kept and 260
// give an empty string. Null gives an empty string too.
std::string Bounded(const char* text, std::size_t limit)
{
    if (!text || std::strlen(text) >= limit)
        return {};
    return text;
}

} // namespace

void SetMenuSkinFolder(const char* folder) { g_menuFolder = folder; }

void SetMenuColors(int text, int highlight, int highlightText, int background)
{
    // The system colours are read first; otherwise the next menu's constructor would load them
    // over the ones set here. A value of -1 leaves its colour as it is.
    EnsureColors();
    if (text != -1)
        g_colors.text = static_cast<COLORREF>(text);
    if (highlight != -1)
        g_colors.highlight = static_cast<COLORREF>(highlight);
    if (highlightText != -1)
        g_colors.highlightText = static_cast<COLORREF>(highlightText);
    if (background != -1)
        g_colors.background = static_cast<COLORREF>(background);
}

// ---- Items

CGraphMenuItem::CGraphMenuItem(int id, const char* itemText, const char* image, const char* shortcutText)
    : commandId(id), text(Bounded(itemText, 260)), shortcut(Bounded(shortcutText, 32)), imageName(Bounded(image, 260))
{
}

CGraphMenuItem::CGraphMenuItem(int id, const char* itemText, std::unique_ptr<CRasterImage> ready, int tint)
    : commandId(id), text(Bounded(itemText, 260)), picture(std::move(ready)), tintWhenSelected(tint)
{
}

CGraphMenuItem::CGraphMenuItem(int separatorFlag) : separator(separatorFlag ? 1 : 0) {}

CGraphMenuItem::~CGraphMenuItem() = default;

// ---- Menu

CGraphMenu::CGraphMenu() : m_folder(g_menuFolder ? g_menuFolder : "")
{
    EnsureColors();
    LOGFONT lf{};
    lf.lfHeight = -11;
    std::strcpy(lf.lfFaceName, "Tahoma");
    m_font.CreateFontIndirect(&lf);
}

CGraphMenu::~CGraphMenu() = default;

std::unique_ptr<CRasterImage> CGraphMenu::LoadPicture(const std::string& pictureName) const
{
    if (pictureName.empty())
        return nullptr;
    std::string path = m_folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += pictureName + ".UI";
    return LoadBmpImage(path.c_str(), 24);
}

void CGraphMenu::LoadBackground(const char* backgroundName)
{
    m_background = backgroundName ? LoadPicture(backgroundName) : nullptr;
}

void CGraphMenu::AppendOwnerDrawn(CGraphMenuItem* item)
{
    // The row holds the bare address of the item. The items are held by unique_ptr, so this
    // address stays good when m_items grows, but the item must live as long as the row can be
    // measured or drawn.
    const auto data = reinterpret_cast<std::uintptr_t>(item);
    if (item->submenu)
        AppendMenu(MF_OWNERDRAW | MF_POPUP, reinterpret_cast<UINT_PTR>(static_cast<CMenu*>(item->submenu)), nullptr, data);
    else
        AppendMenu(MF_OWNERDRAW | (item->separator ? MF_SEPARATOR : 0), static_cast<UINT_PTR>(item->commandId), nullptr,
                   data);
    // Addressed by position, as the row just added is the last one and a separator or submenu has
    // no command id of its own to find it by.
    if (!item->enabled)
        EnableMenuItem(static_cast<UINT>(GetMenuItemCount() - 1), MF_BYPOSITION | MF_DISABLED | MF_GRAYED);
}

int CGraphMenu::AppendItems(CGraphMenuItemList* list)
{
    // A list that is too long is refused whole: nothing is appended and the caller keeps its
    // items.
    if (!list || list->size() > kMaxMenuItems)
        return 0;
    // A negative count means there is no menu handle yet, so the popup is created at first use.
    if (GetMenuItemCount() < 0)
        CreatePopupMenu();
    // The held items are replaced, not added to, and existing rows point to the held ones, so this
    // is meant for a menu that has no rows yet.
    m_items = std::move(*list);
    list->clear();
    for (auto& item : m_items) {
        // Items handed back from an earlier menu may still carry a check, so a check must be set
        // after this call, as TrackSkinPopupMenu does.
        item->checked = 0;
        AppendOwnerDrawn(item.get());
    }
    return static_cast<int>(m_items.size());
}

int CGraphMenu::AppendItem(int commandId, const char* text, const char* imageName)
{
    if (GetMenuItemCount() < 0)
        CreatePopupMenu();
    m_items.push_back(std::make_unique<CGraphMenuItem>(commandId, text, imageName));
    AppendOwnerDrawn(m_items.back().get());
    return static_cast<int>(m_items.size()) - 1;
}

int CGraphMenu::AppendSeparator()
{
    if (GetMenuItemCount() < 0)
        CreatePopupMenu();
    m_items.push_back(std::make_unique<CGraphMenuItem>(1));
    AppendOwnerDrawn(m_items.back().get());
    return static_cast<int>(m_items.size()) - 1;
}

void CGraphMenu::SetItemChecked(int index, int flag)
{
    if (index >= 0 && index < static_cast<int>(m_items.size()))
        m_items[index]->checked = flag;
}

// The rows still point to the items, so the menu must not be shown after this. With a null list
// the items are destroyed.
void CGraphMenu::HandBackItems(CGraphMenuItemList* list)
{
    if (list)
        *list = std::move(m_items);
    m_items.clear();
}

void CGraphMenu::MeasureItem(MEASUREITEMSTRUCT* m)
{
    auto* item = reinterpret_cast<CGraphMenuItem*>(m->itemData);
    if (!item)
        return;
    // DrawItem does not load pictures itself; an item named by file gets its picture here.
    if (!item->picture && !item->imageName.empty())
        item->picture = LoadPicture(item->imageName);
    CMemoryDC scratch(1, 1);
    scratch.SelectObject(&m_font);
    const SIZE text = scratch.GetTextExtent(item->text.c_str(), -1);
    // The first item measured sets the icon column for the whole menu: its picture's width, or the
    // text height when it has none. With a column of 16 and a text of 50 x 13, an item with a 16 x
    // 16 picture measures 86 x 20 and one without 91 x 21.
    if (m_iconColumn == 0)
        m_iconColumn = item->picture ? item->picture->width : text.cy;
    int w, h;
    if (item->picture) {
        h = item->picture->height + 4;
        w = m_iconColumn + item->picture->width + text.cx + 4;
    } else {
        h = text.cy + 8;
        w = text.cx + 2 * m_iconColumn + 9;
    }
    // The check picture stands at the right edge of every item of a menu that checks one: the
    // text ends before it.
    if (const int room = CheckRoom(); room > 0)
        w = std::max(w, TextLeft(item->picture.get()) + static_cast<int>(text.cx) + room);
    if (!item->shortcut.empty())
        w += scratch.GetTextExtent(item->shortcut.c_str(), -1).cx + 8;
    if (item->separator)
        h = 4;
    // With a background the picture alone decides the size, separators included, and its height is
    // shared out equally: 200 x 150 with 6 items gives rows of 188 x 25. The test for an empty
    // list also keeps the division from being by zero.
    if (m_background && !m_items.empty()) {
        w = m_background->width - 12;
        h = m_background->height / static_cast<int>(m_items.size());
    }
    m->itemWidth = static_cast<UINT>(w > 0 ? w : 0);
    m->itemHeight = static_cast<UINT>(h > 0 ? h : 0);
}

void CGraphMenu::DrawItem(DRAWITEMSTRUCT* d)
{
    auto* item = reinterpret_cast<CGraphMenuItem*>(d->itemData);
    if (!item)
        return;
    CDC* dc = d->hDC;
    const RECT r = d->rcItem;
    const int itemHeight = r.bottom - r.top;
    if (item->separator) {
        dc->FillSolidRect(r, g_colors.highlightText);
        DrawGradientLines(dc, r.left - 1, r.top + itemHeight / 2, r.right - r.left + 2, 2, RGB(143, 166, 191),
                          RGB(237, 243, 246));
        return;
    }
    const bool selected = d->itemState & ODS_SELECTED;
    const bool disabled = !item->enabled || (d->itemState & ODS_DISABLED);
    dc->SelectObject(&m_font);
    const SIZE textSize = dc->GetTextExtent(item->text.c_str(), -1);

    CRasterImage* picture = item->picture.get();
    int pictureY = r.top;
    // The text is drawn 3 pixels right of textX.
    const int textX = r.left + TextLeft(picture) - 3;
    int bandTop, bandHeight;
    if (picture) {
        // Text is centred on the picture's band, not on the row: in a row 24 high, a picture 16
        // high starts at 4, its band is 17 high, and a text 13 high starts at 4 + 2 = 6.
        pictureY = r.top + (itemHeight - picture->height) / 2;
        bandTop = pictureY;
        bandHeight = picture->height + 1;
    } else {
        bandTop = r.top;
        bandHeight = itemHeight;
    }
    const int textY = bandTop + (bandHeight - textSize.cy) / 2;

    COLORREF textColour;
    dc->SetBkMode(TRANSPARENT);
    if (selected) {
        dc->FillSolidRect(r, g_colors.highlight);
        textColour = disabled ? g_colors.highlightText : g_colors.background;
        dc->SetTextColor(textColour);
        dc->TextOut(textX + 3, textY, item->text.c_str(), -1);
    } else {
        if (m_background) {
            RECT piece = r;
            DrawPicture(dc, m_background.get(), r.left, r.top, &piece);
        } else {
            dc->FillSolidRect(r, g_colors.highlightText);
        }
        // The light copy is drawn first, one pixel right and down, and the grey text over it,
        // which gives the sunken look; the other order would hide part of the grey.
        if (disabled) {
            dc->SetTextColor(g_colors.embossed);
            dc->TextOut(textX + 4, textY + 1, item->text.c_str(), -1);
            textColour = g_colors.disabled;
        } else {
            textColour = g_colors.text;
        }
        dc->SetTextColor(textColour);
        dc->TextOut(textX + 3, textY, item->text.c_str(), -1);
    }
    if (!item->shortcut.empty()) {
        const SIZE s = dc->GetTextExtent(item->shortcut.c_str(), -1);
        dc->SetTextColor(textColour);
        dc->TextOut(r.right - (s.cx + 8), textY, item->shortcut.c_str(), -1);
    }

    // Draws a picture to suit what lies behind it. A selected item that asks for a tint gets a
    // copy with its corner colour replaced by the highlight, so the stored picture stays unchanged
    // for later paints. If the copy or the cut-out fails, the picture is drawn as it is.
    auto drawTinted = [&](CRasterImage* source, int px, int py) {
        if (selected && item->tintWhenSelected) {
            auto copy = CloneImage(source);
            if (copy) {
                ReplaceCornerColor(copy.get(), SwapRedBlue(g_colors.highlight));
                DrawPicture(dc, copy.get(), px, py);
                return;
            }
        }
        if (!selected && m_background) {
            // The background is addressed in the menu's own coordinates, so the piece is cut at
            // the very place where it is drawn back with the picture on it.
            auto piece = CropImage(m_background.get(), px, py, source->width, source->height);
            if (piece) {
                BlitColorKeyed(piece.get(), 0, 0, source, -1, 0);
                DrawPicture(dc, piece.get(), px, py);
                return;
            }
        }
        DrawPicture(dc, source, px, py);
    };
    if (picture)
        drawTinted(picture, r.left + 2, pictureY);
    if (item->checked) {
        if (CRasterImage* check = CheckPicture())
            drawTinted(check, r.right - check->width - kCheckMargin, picture ? pictureY : r.top);
    }
}

// A picture 16 wide puts the text at 26; without a picture, an icon column of 16 puts it at 27.
// DrawItem takes 3 off and adds it again when drawing.
int CGraphMenu::TextLeft(const CRasterImage* picture) const
{
    return picture ? 2 + picture->width + 5 + 3 : 1 + m_iconColumn + 7 + 3;
}

CRasterImage* CGraphMenu::CheckPicture()
{
    // The flag is set whether or not the file loaded, so a missing picture is tried once per menu.
    // The folder must therefore be set before the first measuring.
    if (!m_checkLoaded) {
        m_checkPicture = LoadPicture(g_checkPictureName);
        m_checkLoaded = true;
    }
    return m_checkPicture.get();
}

// One checked item reserves the room in all rows, so the checks must be set before the menu is
// shown and measured. No check, or no picture for it, reserves nothing.
int CGraphMenu::CheckRoom()
{
    const bool checks = std::any_of(m_items.begin(), m_items.end(), [](const auto& item) { return item->checked != 0; });
    const CRasterImage* check = checks ? CheckPicture() : nullptr;
    return check ? kCheckGap + check->width + kCheckMargin : 0;
}

int TrackSkinPopupMenu(CWnd* window, int x, int y, CGraphMenuItemList* items, const char* folder, int checkedIndex,
                       int menuOwnsList, const char* backgroundName)
{
    CGraphMenu menu;
    // Without a folder the menu keeps the default one from SetMenuSkinFolder, and backgroundName
    // is ignored.
    if (folder) {
        menu.SetFolder(folder);
        if (backgroundName)
            menu.LoadBackground(backgroundName);
    }
    menu.CreatePopupMenu();
    const int count = menu.AppendItems(items);
    if (checkedIndex >= 0 && checkedIndex < count)
        menu.SetItemChecked(checkedIndex, 1);
    const int chosen = menu.TrackPopupMenu(TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, window);
    // TPM_RETURNCMD makes the menu answer the chosen id instead of sending it, so the command is
    // sent here; 0 means nothing was chosen. It is sent, not posted, so its handler has finished
    // before the items go back to the caller.
    if (chosen && window)
        window->SendMessage(WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    // The menu goes first, so no row is left pointing to an item the caller gets back. When
    // menuOwnsList is set, the items are destroyed with the local menu.
    menu.DestroyMenu();
    if (!menuOwnsList && items)
        menu.HandBackItems(items);
    // The command's handler may have destroyed the window, hence the second look at its handle.
    if (window && window->GetSafeHwnd())
        window->UpdateWindow();
    return chosen;
}
