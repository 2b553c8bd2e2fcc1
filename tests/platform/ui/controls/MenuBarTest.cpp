/*
 * Tests menus from their text form to what the user sees and picks. Menu text is loaded as a
 * language module, a template is found in it by number, and a CMenu is filled from it; SetMenu
 * then shows that CMenu as a Qt menu bar on a frame window. State changes go to the CMenu and
 * reach a popup when it emits aboutToShow, and the bar's own entries when DrawMenuBar is called. A
 * chosen item comes back as a posted WM_COMMAND, so messages must be pumped before the frame's
 * record is read.
 */
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/resources/MenuTemplate.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/Wnd.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Lets a unique_ptr release the module through FreeLanguageModule, the counterpart of the load
// call in Module, even when a failed ASSERT leaves the test early.
struct ModuleDeleter
{
    void operator()(LanguageModule* module) const { FreeLanguageModule(module); }
};
using ModulePtr = std::unique_ptr<LanguageModule, ModuleDeleter>;

// Gives null when the loader refuses the text; the message then goes to error if the caller passed
// one.
ModulePtr Module(const std::string& text, std::string* error = nullptr)
{
    return ModulePtr(LoadLanguageModuleFromText(text, "test", error));
}

// The string is raw, so \t reaches the loader as a backslash and a letter, and the loader makes
// the tab that the template test expects. Positions count separators and popups too: in View, item
// 20 is at 0, Zoom at 1 and item 21 at 2.
constexpr char kMenuModule[] = R"([Menu 130]
popup = "&File"
item = 10, "&Open...\tCtrl+O"
separator
item = 11, "E&xit"
end
popup = "&View"
item = 20, "&Pane", checked
popup = "&Zoom"
item = 30, "&In"
item = 31, "&Out", grayed
end
item = 21, "&Hidden"
end
)";

// A top-level window that records the sizes and commands it gets.
class CFrameWnd : public CWnd
{
public:
    // Client sizes in order of arrival. Creating the window may add entries as well, so a test
    // looks at the last one.
    std::vector<std::pair<int, int>> sizes;
    std::vector<UINT> commands;

protected:
    void OnSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
    BOOL OnCommand(WPARAM wParam, LPARAM) override
    {
        commands.push_back(LOWORD(wParam));
        return TRUE;
    }
    // Fills the whole client area with one colour, so a single pixel read at its corner shows
    // where drawing begins.
    void OnPaint() override
    {
        CPaintDC dc(this);
        RECT client;
        GetClientRect(&client);
        dc.FillSolidRect(client, RGB(10, 200, 30));
    }
};

// Null while the window has no bar, so SetMenu has to come first.
QMenuBar* BarOf(CWnd& window) { return window.Widget()->findChild<QMenuBar*>(); }

} // namespace

// A menu section becomes a bar of popups with nested popups, checks and greyed items; the items
// keep their ids and texts.
TEST(MenuTemplate, SectionBuildsNestedPopups)
{
    std::string error;
    ModulePtr module = Module(kMenuModule, &error);
    ASSERT_NE(module, nullptr) << error;
    const SMenuTemplate* bar = FindMenuTemplate(module.get(), 130);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(FindMenuTemplate(module.get(), 131), nullptr);
    ASSERT_EQ(bar->items.size(), 2u);
    const SMenuTemplateItem& file = bar->items[0];
    EXPECT_EQ(file.text, "&File");
    EXPECT_TRUE(file.flags & MF_POPUP);
    ASSERT_EQ(file.children.size(), 3u);
    EXPECT_EQ(file.children[0].id, 10u);
    EXPECT_EQ(file.children[0].text, "&Open...\tCtrl+O");
    EXPECT_TRUE(file.children[1].flags & MF_SEPARATOR);
    const SMenuTemplateItem& view = bar->items[1];
    ASSERT_EQ(view.children.size(), 3u);
    EXPECT_TRUE(view.children[0].flags & MF_CHECKED);
    ASSERT_EQ(view.children[1].children.size(), 2u);
    EXPECT_TRUE(view.children[1].children[1].flags & MF_GRAYED);
    EXPECT_EQ(view.children[2].id, 21u);

    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(module.get(), 130));
    EXPECT_EQ(menu.GetMenuItemCount(), 2);
    CMenu* viewMenu = menu.GetSubMenu(1);
    ASSERT_NE(viewMenu, nullptr);
    EXPECT_EQ(viewMenu->GetMenuItemID(0), 20u);
    // Position 1 is the Zoom popup; it answers -1 and not 0, which keeps it apart from a
    // separator.
    EXPECT_EQ(viewMenu->GetMenuItemID(1), static_cast<UINT>(-1)) << "a popup has no id";
    EXPECT_EQ(menu.GetSubMenu(0)->GetMenuItemID(1), 0u) << "a separator's id is 0";
    EXPECT_FALSE(menu.LoadMenu(module.get(), 999));
}

// Broken menu sections refuse the module and say on which line.
TEST(MenuTemplate, RefusesBadSections)
{
    struct SCase
    {
        const char* name;
        std::string_view text;
        const char* line;
    };
    std::string tooDeep = "[Menu 1]\n";
    for (size_t i = 0; i <= kMaxMenuDepth; ++i)
        tooDeep += "popup = \"P\"\n";
    const SCase cases[] = {
        {"unclosed popup", "[Menu 1]\npopup = \"&File\"\nitem = 1, \"A\"\n[Strings]\n", ":1:"},
        {"end without popup", "[Menu 1]\nend\n", ":2:"},
        {"id zero", "[Menu 1]\nitem = 0, \"A\"\n", ":2:"},
        {"id too big", "[Menu 1]\nitem = 70000, \"A\"\n", ":2:"},
        {"unquoted text", "[Menu 1]\nitem = 5, A\n", ":2:"},
        {"unknown flag", "[Menu 1]\nitem = 5, \"A\", bold\n", ":2:"},
        {"unknown line", "[Menu 1]\nbutton = 5, \"A\"\n", ":2:"},
        {"menu twice", "[Menu 1]\n[Menu 1]\n", ":2:"},
        {"NUL in a text", std::string_view("[Menu 1]\nitem = 5, \"A\0B\"\n", 25), ":2:"},
        {"popups too deep", tooDeep, ":18:"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Module(std::string(c.text), &error), nullptr);
        EXPECT_NE(error.find(c.line), std::string::npos) << error;
    }
}

// Items are found by command in popups at any depth, or by position; enabling, checking and
// deleting change that item only.
TEST(MenuTemplate, ItemsByCommandAndPosition)
{
    ModulePtr module = Module(kMenuModule);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(module.get(), 130));
    // The return value is the state before the call. Item 31 lies two popups down and was greyed
    // by the template, which counts as both MF_GRAYED and MF_DISABLED.
    EXPECT_EQ(menu.EnableMenuItem(31, MF_BYCOMMAND | MF_ENABLED), static_cast<int>(MF_GRAYED | MF_DISABLED));
    EXPECT_EQ(menu.GetMenuState(31, MF_BYCOMMAND) & MF_GRAYED, 0u);
    EXPECT_EQ(menu.CheckMenuItem(20, MF_BYCOMMAND | MF_UNCHECKED), static_cast<int>(MF_CHECKED));
    // Item 30 had no check before, so the old state is 0; an unknown command gives -1 instead, as
    // for 99 below.
    EXPECT_EQ(menu.CheckMenuItem(30, MF_BYCOMMAND | MF_CHECKED), 0);
    EXPECT_TRUE(menu.GetMenuState(30, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_FALSE(menu.GetMenuState(20, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_EQ(menu.EnableMenuItem(99, MF_BYCOMMAND | MF_GRAYED), -1);
    EXPECT_EQ(menu.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED), 0) << "the View popup itself";
    EXPECT_TRUE(menu.GetMenuState(1, MF_BYPOSITION) & MF_GRAYED);
    EXPECT_TRUE(menu.DeleteMenu(11, MF_BYCOMMAND));
    // Open and the separator are left of File's three items.
    EXPECT_EQ(menu.GetSubMenu(0)->GetMenuItemCount(), 2);
    EXPECT_EQ(menu.GetMenuState(11, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_FALSE(menu.DeleteMenu(11, MF_BYCOMMAND));
}

// Attaching a menu puts the bar above the client area, which shrinks by its height (with WM_SIZE);
// children keep their client coordinates when the bar comes and goes; drawing lands below the bar.
TEST(MenuBar, ClientAreaStartsBelowTheBar)
{
    ModulePtr module = Module(kMenuModule);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(module.get(), 130));
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    CWnd child;
    ASSERT_TRUE(child.Create("", WS_CHILD | WS_VISIBLE, RECT{10, 20, 60, 70}, &frame));

    // The window refers to this very CMenu, as GetMenu shows. The menu is declared before the
    // frame and so is destroyed after it.
    ASSERT_TRUE(SetMenu(frame.GetSafeHwnd(), &menu));
    EXPECT_EQ(GetMenu(frame.GetSafeHwnd()), &menu);
    const int bar = GetMenuBarHeight();
    ASSERT_GT(bar, 0);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU), bar);
    RECT client;
    frame.GetClientRect(&client);
    EXPECT_EQ(client.right, 400);
    EXPECT_EQ(client.bottom, 300 - bar);
    ASSERT_FALSE(frame.sizes.empty());
    EXPECT_EQ(frame.sizes.back(), std::make_pair(400, 300 - bar));

    // The child stands where the client coordinates say, below the bar on the screen.
    POINT corner{0, 0};
    child.ClientToScreen(&corner);
    POINT origin{0, 0};
    frame.ClientToScreen(&origin);
    // Both points are client origins on the screen, so the window's place and the bar's height
    // cancel out: the result is 20, not 20 plus the bar.
    EXPECT_EQ(corner.x - origin.x, 10);
    EXPECT_EQ(corner.y - origin.y, 20);
    RECT window;
    frame.GetWindowRect(&window);
    EXPECT_EQ(window.bottom - window.top, 300 - bar);
    child.MoveWindow(30, 40, 50, 50);
    corner = POINT{0, 0};
    child.ClientToScreen(&corner);
    EXPECT_EQ(corner.y - origin.y, 40);

    // Client pixel (0, 0) is the first row below the bar.
    frame.Invalidate();
    // The grabbed image includes the bar, so client row 0 is image row bar, while ReadWindowPixels
    // below takes client coordinates and starts at 0.
    const QImage shown = frame.Widget()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(0, bar), QColor(10, 200, 30));
    std::uint32_t pixel = 0;
    ASSERT_TRUE(ReadWindowPixels(frame.GetSafeHwnd(), RECT{0, 0, 1, 1}, &pixel, 4));
    // Red 10, green 200 and blue 30 are 0x0A, 0xC8 and 0x1E, with red in the high place here; the
    // mask drops the top byte.
    EXPECT_EQ(pixel & 0xFFFFFF, 0x0AC81Eu) << std::hex << pixel;

    ASSERT_TRUE(SetMenu(frame.GetSafeHwnd(), nullptr));
    EXPECT_EQ(GetMenu(frame.GetSafeHwnd()), nullptr);
    frame.GetClientRect(&client);
    EXPECT_EQ(client.bottom, 300);
    // The frame's client origin moves when the bar goes, so it has to be measured again before the
    // child is compared with it.
    origin = POINT{0, 0};
    frame.ClientToScreen(&origin);
    corner = POINT{0, 0};
    child.ClientToScreen(&corner);
    EXPECT_EQ(corner.y - origin.y, 40) << "the child keeps its client position when the bar goes";

    CWnd orphan;
    EXPECT_FALSE(SetMenu(child.GetSafeHwnd(), &menu)) << "only top-level windows have a menu bar";
    EXPECT_FALSE(SetMenu(orphan.GetSafeHwnd(), &menu));
}

// The bar's popups are built from the menu when they open, so later changes show; a chosen item
// posts WM_COMMAND to the window.
TEST(MenuBar, PopupsFollowTheMenuAndPostCommands)
{
    ModulePtr module = Module(kMenuModule);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(module.get(), 130));
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    ASSERT_TRUE(SetMenu(frame.GetSafeHwnd(), &menu));
    QMenuBar* bar = BarOf(frame);
    ASSERT_NE(bar, nullptr);
    const QList<QAction*> top = bar->actions();
    ASSERT_EQ(top.size(), 2);
    EXPECT_EQ(top[0]->text(), "&File");
    // The popup object is fetched before the changes below, and the same object is expected to
    // show them once it opens.
    QMenu* view = top[1]->menu();
    ASSERT_NE(view, nullptr);

    menu.CheckMenuItem(21, MF_BYCOMMAND | MF_CHECKED);
    menu.EnableMenuItem(20, MF_BYCOMMAND | MF_GRAYED);
    // Emitting the signal stands in for opening the popup and brings its actions up to date; the
    // list is read only afterwards, since earlier action pointers may be out of date.
    emit view->aboutToShow();
    const QList<QAction*> items = view->actions();
    ASSERT_EQ(items.size(), 3);
    EXPECT_FALSE(items[0]->isEnabled());
    EXPECT_TRUE(items[0]->isChecked()) << "the template's check stays";
    EXPECT_TRUE(items[2]->isChecked());
    ASSERT_NE(items[1]->menu(), nullptr);
    // The inner popup is filled along with its parent, without an aboutToShow of its own; item 31
    // is greyed by the template.
    EXPECT_FALSE(items[1]->menu()->actions()[1]->isEnabled());

    items[2]->trigger();
    // The command is posted, not sent, so it arrives only while messages are pumped. The wait ends
    // at the first command, or after 2000 ms if none comes.
    PumpMessagesUntil([&] { return !frame.commands.empty(); }, 2000);
    ASSERT_EQ(frame.commands.size(), 1u);
    EXPECT_EQ(frame.commands[0], 21u);

    // The bar's own entries change with DrawMenuBar.
    menu.EnableMenuItem(1, MF_BYPOSITION | MF_GRAYED);
    // The change is in the CMenu already, but the bar still shows the old state until it is
    // redrawn.
    EXPECT_TRUE(bar->actions()[1]->isEnabled());
    ASSERT_TRUE(DrawMenuBar(frame.GetSafeHwnd()));
    EXPECT_FALSE(bar->actions()[1]->isEnabled());
}

// A greyed item carries the reason it was greyed with, in the popups and on the bar, as the
// tooltip the menu shows; enabling it again drops the reason, and greying without one leaves none.
TEST(MenuBar, GreyedItemsSayWhy)
{
    ModulePtr module = Module(kMenuModule);
    CMenu menu;
    ASSERT_TRUE(menu.LoadMenu(module.get(), 130));
    CFrameWnd frame;
    ASSERT_TRUE(frame.Create("frame", WS_OVERLAPPEDWINDOW | WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    ASSERT_TRUE(SetMenu(frame.GetSafeHwnd(), &menu));
    QMenuBar* bar = BarOf(frame);
    ASSERT_NE(bar, nullptr);

    menu.EnableMenuItem(20, MF_BYCOMMAND | MF_GRAYED, "Open a picture first");
    // Item 31 is greyed by the template already; greying it again still attaches the reason.
    menu.EnableMenuItem(31, MF_BYCOMMAND | MF_GRAYED, "Smallest already");
    menu.EnableMenuItem(30, MF_BYCOMMAND | MF_GRAYED);
    menu.EnableMenuItem(0, MF_BYPOSITION | MF_GRAYED, "Not while printing");
    ASSERT_TRUE(DrawMenuBar(frame.GetSafeHwnd()));
    // The reason is kept in the CMenu's item, so it can be read before the popup has opened.
    EXPECT_EQ(menu.GetSubMenu(1)->Items()[0].reason, "Open a picture first");

    QMenu* view = bar->actions()[1]->menu();
    ASSERT_NE(view, nullptr);
    emit view->aboutToShow();
    // A QMenu does not show its actions' tooltips by default, so the reason would stay hidden
    // without this property.
    EXPECT_TRUE(view->toolTipsVisible());
    QMenu* zoom = view->actions()[1]->menu();
    ASSERT_NE(zoom, nullptr);
    const struct
    {
        const char* name;
        QAction* action;
        // Empty where no reason is expected.
        const char* reason;
    } cases[] = {
        {"popup item", view->actions()[0], "Open a picture first"},
        {"item of an inner popup", zoom->actions()[1], "Smallest already"},
        {"greyed without a reason", zoom->actions()[0], ""},
        {"enabled item", view->actions()[2], ""},
        {"bar entry", bar->actions()[0], "Not while printing"},
        {"enabled bar entry", bar->actions()[1], ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.action->statusTip().toStdString(), c.reason);
        // Without a tooltip of its own a QAction answers with its text, so an empty reason can be
        // checked only through the status tip.
        if (*c.reason) {
            EXPECT_EQ(c.action->toolTip().toStdString(), c.reason);
        }
    }

    // Enabled again, the reason goes.
    menu.EnableMenuItem(20, MF_BYCOMMAND | MF_ENABLED);
    EXPECT_EQ(menu.GetSubMenu(1)->Items()[0].reason, "");
    // The popup has to open again to pick up the change, and its actions are fetched afresh rather
    // than taken from the table above.
    emit view->aboutToShow();
    EXPECT_TRUE(view->actions()[0]->isEnabled());
    EXPECT_EQ(view->actions()[0]->statusTip().toStdString(), "");
}
