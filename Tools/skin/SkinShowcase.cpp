// skinshowcase: a window with the test pane and its controls (skinned buttons, statics, an edit,
// radio text buttons, a picture frame, a splitter) and, after a moment, an open popup menu with a
// submenu, for screenshots of the toolkit.
//   skinshowcase [seconds before it closes, 8 by default]

#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphEdit.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/GraphPicture.h"
#include "Main/ui/controls/GraphSplitWnd.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;
constexpr COLORREF kPaneColour = RGB(244, 246, 248);
constexpr COLORREF kInk = RGB(38, 56, 82);

const SkinControlDesc kPaneTable[] = {
    {"Toolbar", 3, 0, 0},   {"Back", 0, 1001, 0},   {"Forward", 0, 1002, 0}, {"Play", 0, 1003, 0},
    {"Stop", 0, 1004, 0},   {"Loop", 0, 1005, 0},   {"Menu", 0, 1006, 0},    {"Search", 4, 0, 0},
    {"ZoomOut", 0, 1007, 0}, {"ZoomIn", 0, 1008, 0}, {"Status", 3, 0, 0},     {"StatusText", 4, 0, 0},
    {"Body", 4, 0, 0},      {"", 0, 0, 0},
};
const SkinControlDesc kSplitTable[] = {{"Split", 3, 0, 0}, {"", 0, 0, 0}};

class CFlatPane : public CWnd
{
protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT r;
        GetClientRect(&r);
        dc.FillSolidRect(r, kPaneColour);
    }
};

class CLeftPane : public CFlatPane
{
public:
    // The name field sits in a thin frame of the bevel's middle colour.
    void OnPaint() override
    {
        CFlatPane::OnPaint();
        RECT r;
        if (name.GetSafeHwnd() && GetChildRect(&name, &r)) {
            CClientDC dc(this);
            CBrush frame(RGB(156, 173, 190));
            dc.FrameRect(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, &frame);
        }
    }

    CGraphStatic title, nameLabel, sortLabel, pathLabel;
    CGraphEdit name;
    CGraphTextButton byDate{2001}, byName{2002}, bySize{2003}, import{2004};
    std::vector<CGraphTextButton*> Radios() { return {&byDate, &byName, &bySize}; }

protected:
    int OnCreate() override
    {
        title.Create("Album settings", RECT{12, 10, 188, 30}, this);
        title.SetColors(kInk, kPaneColour);
        title.SetText("Album settings", DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
        nameLabel.Create("Name", RECT{12, 40, 188, 56}, this);
        nameLabel.SetColors(RGB(90, 104, 122), kPaneColour);
        name.Create(WS_VISIBLE | ES_AUTOHSCROLL, RECT{13, 59, 187, 79}, this, 2010);
        name.SetText("Summer in the hills");
        sortLabel.Create("Sort pictures by", RECT{12, 92, 188, 108}, this);
        sortLabel.SetColors(RGB(90, 104, 122), kPaneColour);
        const char* texts[3] = {"Date taken", "File name", "File size"};
        int y = 112;
        int i = 0;
        for (CGraphTextButton* b : Radios()) {
            b->SetFaceColor(kPaneColour);
            b->textColor = kInk;
            b->LoadImages(kSkinFolder, "radio", 1);
            b->Create(texts[i], WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0), RECT{12, y, 188, y + 20}, this,
                      static_cast<UINT>(2001 + i));
            y += 22;
            ++i;
        }
        byDate.SetCheck(1);
        import.textColor = kInk;
        import.Create("Import pictures...", WS_VISIBLE | WS_GROUP, RECT{12, 190, 150, 216}, this, 2004);
        // A long path of the kind the label shows, in the pictures folder of whoever runs this.
        std::string pictures;
        if (!GetShellFolder(eShellPictures, pictures, false))
            pictures = "Pictures";
        const std::string path = pictures + "/Summer holiday in the hills/IMG_0412.jpg";
        pathLabel.Create(path.c_str(), RECT{12, 226, 188, 260}, this);
        pathLabel.SetColors(RGB(110, 122, 138), kPaneColour);
        return 0;
    }
};

class CRightPane : public CFlatPane
{
public:
    CGraphPicture picture{6};

protected:
    int OnCreate() override
    {
        RECT r;
        GetClientRect(&r);
        picture.Create("", WS_VISIBLE, RECT{10, 10, r.right - 10, r.bottom - 10}, this);
        picture.SetBackColor(SwapRedBlueLocal(kPaneColour));
        picture.SetPictureFile((std::string(kSkinFolder) + "/photo.jp").c_str(), 1);
        return 0;
    }
    void OnSize(UINT, int cx, int cy) override
    {
        if (picture.GetSafeHwnd())
            picture.MoveWindow(10, 10, cx - 20, cy - 20);
    }

private:
    static std::uint32_t SwapRedBlueLocal(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
};

class CTestPane : public CGraphPanel
{
public:
    CTestPane() : CGraphPanel("TestPane", kPaneTable) {}
    CLeftPane left;
    CRightPane right;
    std::unique_ptr<CGraphSplitWnd> split;
    CGraphEdit search;
    CGraphStatic status;

protected:
    int OnCreate() override
    {
        if (CGraphPanel::OnCreate() == -1)
            return -1;
        RECT body, searchRect, statusRect;
        layout.GetRect("Body", &body);
        layout.GetRect("Search", &searchRect);
        layout.GetRect("StatusText", &statusRect);
        left.Create("", WS_CHILD | WS_VISIBLE, RECT{body.left, body.top, 200, body.bottom}, this);
        right.Create("", WS_CHILD | WS_VISIBLE, RECT{207, body.top, body.right, body.bottom}, this);
        split = std::make_unique<CGraphSplitWnd>(layout.File(), kSplitTable);
        split->Create(this, 1, 0, &left, &right, 200, body.top, body.bottom - body.top, 160, 200);
        search.Create(WS_VISIBLE, searchRect, this, 3001);
        search.SetText("Search pictures");
        search.SetTextColor(RGB(128, 138, 150));
        status.Create("248 pictures, 12 videos", statusRect, this);
        status.SetColors(kInk, RGB(225, 232, 239));
        status.SetText("248 pictures, 12 videos", DT_SINGLELINE | DT_VCENTER);
        if (auto* loop = layout.FindControl("Loop"))
            loop->SetCheck(1);
        if (auto* stop = layout.FindControl("Stop"))
            stop->Enable(0, 1);
        if (auto* play = layout.FindControl("Play"))
            play->SetState(eButtonHover);
        return 0;
    }
    void OnPaint() override
    {
        CGraphPanel::OnPaint();
        if (search.GetSafeHwnd()) {
            RECT r;
            GetChildRectOf(search, &r);
            CClientDC dc(this);
            CBrush frame(RGB(156, 173, 190));
            dc.FrameRect(RECT{r.left - 1, r.top - 1, r.right + 1, r.bottom + 1}, &frame);
        }
    }

private:
    static void GetChildRectOf(CWnd& w, RECT* r) { GetChildRect(&w, r); }
};

class CShowcase : public CWnd
{
public:
    CTestPane pane;
    std::unique_ptr<CGraphMenu> sortMenu;
    int seconds = 8;

protected:
    int OnCreate() override
    {
        pane.Create(this, WS_CHILD | WS_VISIBLE, nullptr);
        SetTimer(1, 700);
        SetTimer(3, static_cast<UINT>(seconds * 1000));
        return 0;
    }
    void OnTimer(UINT_PTR id) override
    {
        if (id == 1) {
            KillTimer(1);
            SetTimer(2, 500);
            OpenMenu();
        } else if (id == 2) {
            KillTimer(2);
            HoverSubmenu();
        } else if (id == 3) {
            for (int level = 0; level < 3 && !CMenu::TrackedPopupWindows().empty(); ++level)
                CMenu::TrackedPopupWindows().front()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
            PostQuitMessage(0);
        }
    }

private:
    void OpenMenu()
    {
        sortMenu = std::make_unique<CGraphMenu>();
        sortMenu->CreatePopupMenu();
        CGraphMenuItemList sortItems;
        sortItems.push_back(std::make_unique<CGraphMenuItem>(5001, "Date taken", nullptr));
        sortItems.push_back(std::make_unique<CGraphMenuItem>(5002, "File name", nullptr));
        sortItems.push_back(std::make_unique<CGraphMenuItem>(5003, "Rating", nullptr));
        sortMenu->AppendItems(&sortItems);
        sortMenu->SetItemChecked(0, 1);

        CGraphMenuItemList items;
        items.push_back(std::make_unique<CGraphMenuItem>(4001, "Open album...", "menu_open", "Ctrl+O"));
        items.push_back(std::make_unique<CGraphMenuItem>(4002, "Save album", "menu_save", "Ctrl+S"));
        items.push_back(std::make_unique<CGraphMenuItem>(1));
        auto sort = std::make_unique<CGraphMenuItem>(4003, "Sort by", nullptr);
        sort->submenu = sortMenu.get();
        items.push_back(std::move(sort));
        items.push_back(std::make_unique<CGraphMenuItem>(4004, "Show captions", nullptr));
        auto remove = std::make_unique<CGraphMenuItem>(4005, "Delete from album", "menu_delete", "Del");
        remove->SetEnabled(0);
        items.push_back(std::move(remove));
        items.push_back(std::make_unique<CGraphMenuItem>(1));
        items.push_back(std::make_unique<CGraphMenuItem>(4006, "Close", nullptr));
        POINT at{184, 38};
        pane.ClientToScreen(&at);
        TrackSkinPopupMenu(this, at.x, at.y, &items, kSkinFolder, 4, 1, nullptr);
    }

    void HoverSubmenu()
    {
        auto popups = CMenu::TrackedPopupWindows();
        if (popups.empty())
            return;
        // The fourth item, "Sort by": below two picture items (20 high) and a separator (4).
        CWnd* root = popups.front();
        root->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(30, 1 + 20 + 20 + 4 + 8));
        popups = CMenu::TrackedPopupWindows();
        if (popups.size() > 1) {
            POINT p{30, 30};
            popups[1]->ClientToScreen(&p);
            root->ScreenToClient(&p);
            root->SendMessage(WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (!InitUiApplication(argc, argv))
        return 1;
    SetSkinLayoutFolder(kSkinFolder);
    SetMenuSkinFolder(kSkinFolder);
    SetMenuColors(0, RGB(151, 181, 206), RGB(249, 251, 251), RGB(255, 255, 255));
    CShowcase window;
    if (argc > 1)
        window.seconds = std::max(1, std::atoi(argv[1]));
    if (!window.Create("Tavelor skin", WS_POPUP | WS_VISIBLE, RECT{20, 20, 580, 400}, nullptr))
        return 1;
    return RunMessageLoop();
}
