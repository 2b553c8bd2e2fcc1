// Edit mode's list strip: beside the canvas on the left of a wide pane, below it otherwise and in
// fix mode, with a bar between them that the user drags and that keeps its place when the window
// is sized again.

#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/commands/SelectionMenu.h"
#include "Main/browser/edit/EditCommands.h"
#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/FixPane.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/edit/ImageEditPane.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/panes/RightPaneCommands.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/shell/options/Options.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/GraphSplitWnd.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/Command.h"
#include "tests/support/RedEyeFace.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The strip's place and size for the cases the rule names: the 3:4 boundary, a column of cells
// with its scroll bar, and the narrowest and widest left strips.
TEST(EditStrip, LeftBesideAWidePaneAndBottomOtherwise)
{
    struct SCase
    {
        int width, height;
        bool bottomOnly;
        int cellWidth, cellHeight;
        bool left;
        int size;
    } cases[] = {
        {1000, 600, false, 150, 140, true, 166}, // 4 x 600 < 3 x 1000
        {800, 600, false, 150, 140, false, 140}, // 4 x 600 = 3 x 800: the bottom
        {801, 600, false, 150, 140, true, 166},
        {1000, 600, true, 150, 140, false, 140}, // fix mode or the details list
        {1000, 600, false, 200, 180, true, 190},
        {1000, 600, false, 93, 80, true, 110},   // 93 + 17 fits in 110
        {1000, 600, false, 94, 80, true, 110},   // 94 + 17 does not: 94 + 16
        {1000, 600, false, 95, 80, true, 111},
        {800, 700, false, 96, 60, false, 110},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " cell " + std::to_string(c.cellWidth));
        const SEditStrip strip = EditStripPlace(c.width, c.height, c.bottomOnly, c.cellWidth, c.cellHeight, 17);
        EXPECT_EQ(strip.left, c.left);
        EXPECT_EQ(strip.size, c.size);
    }
}

class EditStripProgram : public CStartedProgram
{
protected:
    void StartWithMedia(int count)
    {
        ASSERT_TRUE(Start());
        ASSERT_NE(GetMainFrame(), nullptr);
        ASSERT_NE(g_mediaLibrary, nullptr);
        for (int i = 0; i < count; ++i) {
            const std::string path = m_home.Path("p" + std::to_string(100 + i) + ".jpg");
            std::ofstream(path) << "x";
            CMediaFileInfo info(path.c_str());
            info.size = 1;
            g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info);
        }
        g_mediaLibrary->MarkDirty();
        CMediaTree& tree = *g_mediaLibrary->GetMediaTree();
        DeleteFileAt(tree.GetPath().c_str());
        tree.LoadOrBuild();
        m_pane = GetMainFrame()->RightPane();
        ASSERT_NE(m_pane, nullptr);
        m_pane->ReloadItems(1);
        ASSERT_EQ(m_pane->GetItemList()->GetCount(), count);
    }

    void SizeFrame(int width, int height)
    {
        // The first start's window is maximized: it takes a size of its own once restored.
        GetMainFrame()->ShowWindow(SW_RESTORE);
        GetMainFrame()->MoveWindow(0, 0, width, height);
        Pump();
    }

    // The strip (the list's window), the bar and the canvas's window in the pane.
    struct SPlaces
    {
        RECT list, bar, canvas;
    };
    SPlaces Places(CWnd* upper)
    {
        SPlaces p{};
        p.list = Place(m_pane->GetActiveView()->GetParent());
        if (m_pane->GetEditSplitter())
            p.bar = Place(m_pane->GetEditSplitter());
        p.canvas = Place(upper);
        return p;
    }

    CRightPane* m_pane = nullptr;
};

} // namespace

// A wide pane: the strip on the left, 110-190 wide, the bar right of it, the canvas filling the
// rest; dragging the bar widens the strip and a new size of the window keeps it. A tall pane and
// fix mode: the strip at the bottom, at least 110 high, under the bar and the canvas.
TEST_F(EditStripProgram, WideLeftStripTallAndFixBottomStripEachWithABar)
{
    StartWithMedia(12);
    SizeFrame(1500, 760);
    m_pane->EnterPictureEdit();
    Pump();
    ASSERT_NE(m_pane->GetImageCanvas(), nullptr);
    CWnd* canvas = m_pane->GetImageCanvas();
    RECT client = Client(m_pane);
    ASSERT_LT(4 * client.bottom, 3 * client.right);
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_TRUE(m_pane->GetEditSplitter()->IsSideBySide());
    EXPECT_TRUE(m_pane->GetEditSplitter()->IsWindowVisible());
    SPlaces p = Places(canvas);
    const int strip = p.list.right - p.list.left;
    EXPECT_GE(strip, 110);
    EXPECT_LE(strip, 190);
    EXPECT_EQ(p.bar.left, p.list.right);
    EXPECT_EQ(p.canvas.left, p.bar.right);
    EXPECT_EQ(p.list.top, p.canvas.top);
    EXPECT_EQ(p.list.bottom, p.canvas.bottom);
    EXPECT_GT(p.canvas.right - p.canvas.left, 322);

    // The bar dragged 60 pixels to the right, as a hand drags it.
    CGraphSplitWnd* bar = m_pane->GetEditSplitter();
    bar->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 20));
    bar->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(63, 20));
    bar->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(63, 20));
    p = Places(canvas);
    EXPECT_EQ(p.list.right - p.list.left, strip + 60);
    EXPECT_EQ(p.canvas.left, p.bar.right);
    SizeFrame(1450, 740);
    p = Places(canvas);
    EXPECT_EQ(p.list.right - p.list.left, strip + 60);
    EXPECT_EQ(p.canvas.left, p.bar.right);

    // A tall pane: the strip at the bottom.
    SizeFrame(900, 1000);
    client = Client(m_pane);
    ASSERT_GE(4 * client.bottom, 3 * client.right);
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_FALSE(m_pane->GetEditSplitter()->IsSideBySide());
    p = Places(canvas);
    EXPECT_GE(p.list.bottom - p.list.top, 110);
    EXPECT_EQ(p.bar.bottom, p.list.top);
    EXPECT_EQ(p.canvas.bottom, p.bar.top);
    EXPECT_EQ(p.list.left, p.canvas.left);
    EXPECT_EQ(p.list.right, p.canvas.right);

    // Fix mode in a wide window: the strip stays at the bottom, with its bar; too low for the fix
    // tools and a strip, the tools take the whole area.
    SizeFrame(1500, 1000);
    m_pane->EnterFixMode();
    Pump();
    client = Client(m_pane);
    ASSERT_LT(4 * client.bottom, 3 * client.right);
    ASSERT_NE(m_pane->GetFixContainer(), nullptr);
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_FALSE(m_pane->GetEditSplitter()->IsSideBySide());
    p = Places(m_pane->GetFixContainer());
    EXPECT_GE(p.list.bottom - p.list.top, 110);
    EXPECT_EQ(p.bar.bottom, p.list.top);
    EXPECT_EQ(p.canvas.bottom, p.bar.top);
    SizeFrame(1500, 560);
    EXPECT_FALSE(m_pane->GetEditSplitter()->IsWindowVisible());
    EXPECT_FALSE(m_pane->GetActiveView()->GetParent()->IsWindowVisible());
    p = Places(m_pane->GetFixContainer());
    EXPECT_EQ(p.canvas.bottom - p.canvas.top, Client(m_pane).bottom - m_pane->ListTop());
    SizeFrame(1500, 760);
    m_pane->LeaveFixMode();
    Pump();
    ASSERT_NE(m_pane->GetEditSplitter(), nullptr);
    EXPECT_TRUE(m_pane->GetEditSplitter()->IsSideBySide());
}

namespace {

// The strip's selection menu, and the keys that follow it, beside the fix tools: what would take the
// picture away or change its file behind the fixes (print, the storyboard, the information panel,
// the turns, fix again) is grey; in the edit mode without the tools it is not.
TEST_F(EditStripProgram, TheStripsMenuBesideTheFixToolsGreysWhatWouldTakeThePicture)
{
    StartWithMedia(3);
    SizeFrame(1500, 760);
    m_pane->GetActiveView()->SelectAndShow(0, 1);
    m_pane->EnterPictureEdit();
    Pump();
    const int rows[] = {kCmdPrint, kCmdAddToStoryboard, kCmdRotateRight, kCmdRotateLeft, kCmdFixMode};
    const auto states = [&] {
        std::string text;
        const std::unique_ptr<SSelectionMenu> menu = m_pane->GetItemList()->BuildShownContextMenu(0);
        for (int command : rows) {
            const CGraphMenuItem* row = menu ? menu->Find(command) : nullptr;
            text += row ? (row->enabled ? '1' : '0') : '-';
        }
        return text;
    };
    ASSERT_TRUE(m_pane->IsEditMode());
    EXPECT_EQ(states(), "11111") << "the edit mode's strip";
    m_pane->EnterFixMode();
    Pump();
    ASSERT_TRUE(m_pane->IsFixMode());
    EXPECT_EQ(states(), "00000") << "beside the fix tools";
    m_pane->LeaveFixMode();
    Pump();
    EXPECT_EQ(states(), "11111") << "the fix tools left";
}

// A picture's pixels as rows of red, green and blue bytes.
struct SRgbPicture
{
    int width = 0, height = 0;
    std::string rgb;
    int At(int x, int y, int channel) const
    {
        return static_cast<unsigned char>(rgb[static_cast<std::size_t>(3 * (y * width + x) + channel)]);
    }
    double Cb(int x, int y) const { return 128 - 0.168736 * At(x, y, 0) - 0.331264 * At(x, y, 1) + 0.5 * At(x, y, 2); }
    double Cr(int x, int y) const { return 128 + 0.5 * At(x, y, 0) - 0.418688 * At(x, y, 1) - 0.081312 * At(x, y, 2); }
    double Y(int x, int y) const { return 0.299 * At(x, y, 0) + 0.587 * At(x, y, 1) + 0.114 * At(x, y, 2); }
};

// A JPEG file as djpeg decodes it.
SRgbPicture Decoded(const std::string& jpeg)
{
    std::istringstream ppm(RunCommand("djpeg -ppm " + ShellQuote(jpeg)));
    std::string magic;
    int maxValue = 0;
    SRgbPicture p;
    ppm >> magic >> p.width >> p.height >> maxValue;
    ppm.get();
    p.rgb.assign(std::istreambuf_iterator<char>(ppm), std::istreambuf_iterator<char>());
    if (magic != "P6" || p.rgb.size() != static_cast<std::size_t>(p.width) * p.height * 3)
        return SRgbPicture{};
    return p;
}

// A picture of the program's (32 bits, blue-green-red-x).
SRgbPicture Pixels(CImageBase* image)
{
    SRgbPicture p;
    std::uint8_t* bits = nullptr;
    if (!image || image->bpp != 32 || FAILED(image->Lock(&bits)) || !bits)
        return p;
    p.width = image->width;
    p.height = image->height;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint8_t* px = bits + static_cast<std::size_t>(y) * image->pitch + 4 * x;
            p.rgb += {static_cast<char>(px[2]), static_cast<char>(px[1]), static_cast<char>(px[0])};
        }
    image->Unlock();
    return p;
}

enum class EPending
{
    RedEye, // both pupils fixed with the red-eye tool's rectangle
    Turn,   // turned right with the edit bar's button
    Grey,   // the one-click black and white, kept with OK
    Crop,   // the crop tool's rectangle in the middle kept with OK
    Resize, // the resize tool's 640 x 480 kept with OK
    TurnUndone, // turned right, then a black and white tried and taken back: the turn stays
};

// Whether the picture shows the fix made to the original, chroma included: a pupil no longer red,
// the picture on its side with the red pupil where the turn takes it, or no colour left; the skin
// elsewhere as it was.
::testing::AssertionResult ShowsFix(EPending pending, const SRgbPicture& p, const SRgbPicture& original)
{
    if (pending == EPending::TurnUndone)
        pending = EPending::Turn;
    const auto near = [](double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; };
    const int px = kFacePupils[0][0] - 3, py = kFacePupils[0][1] + 3;
    switch (pending) {
    case EPending::RedEye:
        if (p.width != kFaceWidth || p.height != kFaceHeight)
            return ::testing::AssertionFailure() << "size " << p.width << "x" << p.height;
        if (p.At(px, py, 0) > 60 || p.Cr(px, py) > 150)
            return ::testing::AssertionFailure() << "the pupil is still red: Cr " << p.Cr(px, py);
        if (!near(p.Cr(40, 180), original.Cr(40, 180), 6) || !near(p.Cb(40, 180), original.Cb(40, 180), 6))
            return ::testing::AssertionFailure() << "the skin changed colour";
        return ::testing::AssertionSuccess();
    case EPending::Turn:
        if (p.width != kFaceHeight || p.height != kFaceWidth)
            return ::testing::AssertionFailure() << "size " << p.width << "x" << p.height;
        // Turned right: (x, y) goes to (height - 1 - y, x).
        if (p.Cr(kFaceHeight - 1 - py, px) < 180 || !near(p.Cr(kFaceHeight - 1 - py, px), original.Cr(px, py), 12))
            return ::testing::AssertionFailure() << "no red pupil where the turn puts it";
        if (!near(p.Cb(kFaceHeight - 1 - 180, 40), original.Cb(40, 180), 6))
            return ::testing::AssertionFailure() << "the skin changed colour";
        return ::testing::AssertionSuccess();
    case EPending::Grey:
        if (p.width != kFaceWidth || p.height != kFaceHeight)
            return ::testing::AssertionFailure() << "size " << p.width << "x" << p.height;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (!near(p.Cb(x, y), 128, 3) || !near(p.Cr(x, y), 128, 3))
                    return ::testing::AssertionFailure() << "colour left at " << x << "," << y;
        if (!near(p.Y(40, 180), original.Y(40, 180), 24))
            return ::testing::AssertionFailure() << "the skin's lightness changed";
        return ::testing::AssertionSuccess();
    case EPending::Crop: {
        // The crop tool's rectangle in the middle (of the ratio an earlier row chose): the left
        // pupil where the cut puts it.
        if (p.width < kFaceWidth / 4 || p.width > kFaceWidth * 3 / 4 || p.height < kFaceHeight / 4 ||
            p.height > kFaceHeight * 3 / 4)
            return ::testing::AssertionFailure() << "size " << p.width << "x" << p.height;
        const int cx = px - (kFaceWidth - p.width) / 2, cy = py - (kFaceHeight - p.height) / 2;
        if (p.Cr(cx, cy) < 180)
            return ::testing::AssertionFailure() << "no red pupil where the cut puts it";
        return ::testing::AssertionSuccess();
    }
    case EPending::Resize:
        if (p.width != 640 || p.height != 480)
            return ::testing::AssertionFailure() << "size " << p.width << "x" << p.height;
        if (p.Cr(px * 2, py * 12 / 5) < 180)
            return ::testing::AssertionFailure() << "no red pupil where the new size puts it";
        if (!near(p.Cb(80, 430), original.Cb(40, 180), 6))
            return ::testing::AssertionFailure() << "the skin changed colour";
        return ::testing::AssertionSuccess();
    case EPending::TurnUndone: break;
    }
    return ::testing::AssertionFailure();
}

enum class EWay
{
    Strip,  // another picture clicked in the strip
    Browse, // the right pane's Browse button
    Escape, // Escape in the strip
    Exit,   // File > Exit
    Close,  // the window's close
    Print,  // Print of the strip's selection opens the print workspace; the window closes there
    Switch, // another library opened (File > Switch Library)
};

} // namespace

// In fix mode, whatever takes the picture away while it has fixes not saved (red eyes fixed, a
// turn, a one-click effect) asks the fix mode's question first: a click on another picture of the
// strip, the Browse button, Escape in the strip, File > Exit and the window's close, also from the
// print workspace opened over the picture (which itself keeps the picture and asks nothing). Yes
// saves the fixed picture as Save does (a "_fixed" JPEG beside the original, which stays, or a new
// media under the name the save dialog takes) and goes on; No drops the fixes and goes on; Cancel,
// or a save dialog left without a name, keeps the picture, its fixes, its selection and the
// program.
TEST_F(EditStripProgram, LeavingThePictureAsksAboutUnsavedFixes)
{
    ASSERT_TRUE(Start());
    ASSERT_NE(g_mediaLibrary, nullptr);
    // Faces with red eyes and a blue picture, JPEG files coded as cameras code them (4:2:0).
    const std::unique_ptr<CRasterImage> face = MakeRedEyeFace(SFaceParts{});
    const std::string bmp = m_home.Path("face.bmp");
    ASSERT_EQ(SaveBmpImage(face.get(), bmp.c_str()), 1);
    const struct
    {
        const char* name;
        EPending pending;
        int answer;
        int fixType = 0; // 2: saved under a name the save dialog takes, as a new media
        EWay way = EWay::Strip;
        bool named = true; // false: the save dialog is left without a name
    } rows[] = {
        {"eyes-yes", EPending::RedEye, IDYES},
        {"eyes-no", EPending::RedEye, IDNO},
        {"eyes-cancel", EPending::RedEye, IDCANCEL},
        {"turn-yes", EPending::Turn, IDYES},
        {"turn-no", EPending::Turn, IDNO},
        {"turn-cancel", EPending::Turn, IDCANCEL},
        {"grey-yes", EPending::Grey, IDYES},
        {"grey-no", EPending::Grey, IDNO},
        {"grey-cancel", EPending::Grey, IDCANCEL},
        {"eyes-saveas", EPending::RedEye, IDYES, 2},
        {"browse-yes", EPending::RedEye, IDYES, 0, EWay::Browse},
        {"browse-no", EPending::Grey, IDNO, 0, EWay::Browse},
        {"browse-cancel", EPending::Turn, IDCANCEL, 0, EWay::Browse},
        {"escape-cancel", EPending::RedEye, IDCANCEL, 0, EWay::Escape},
        {"exit-yes", EPending::Turn, IDYES, 0, EWay::Exit},
        {"exit-unnamed", EPending::Grey, IDYES, 2, EWay::Exit, false},
        {"close-no", EPending::RedEye, IDNO, 0, EWay::Close},
        {"close-cancel", EPending::Grey, IDCANCEL, 0, EWay::Close},
        {"print-yes", EPending::Grey, IDYES, 0, EWay::Print},
        {"print-cancel", EPending::Turn, IDCANCEL, 0, EWay::Print},
        {"crop-yes", EPending::Crop, IDYES},
        {"crop-no", EPending::Crop, IDNO},
        {"crop-cancel", EPending::Crop, IDCANCEL},
        {"resize-yes", EPending::Resize, IDYES},
        {"resize-cancel", EPending::Resize, IDCANCEL},
        {"undone-yes", EPending::TurnUndone, IDYES},
        {"undone-cancel", EPending::TurnUndone, IDCANCEL},
        {"undone-browse-no", EPending::TurnUndone, IDNO, 0, EWay::Browse},
        {"switch-yes", EPending::Turn, IDYES, 0, EWay::Switch},
        {"switch-no", EPending::Crop, IDNO, 0, EWay::Switch},
        {"switch-cancel", EPending::Resize, IDCANCEL, 0, EWay::Switch},
    };
    // The library of the rows, and the one a switch opens (the switch writes the one it leaves).
    const std::string library = (std::filesystem::path(theApp.options->defaultPath) / "Media.hmd").string();
    const std::string otherLibrary = m_home.Path("Other library/Media.hmd");
    std::filesystem::create_directories(std::filesystem::path(otherLibrary).parent_path());
    static std::string savedAs;
    const SaveFileDialogHook previousSave = SetSaveFileDialogHook([](const std::string&, DWORD, std::string* chosen) {
        *chosen = savedAs;
        return savedAs.empty() ? FALSE : TRUE;
    });
    const auto add = [&](const std::string& path, int width, int height) {
        CMediaFileInfo info(path.c_str());
        info.width = width;
        info.height = height;
        return g_mediaLibrary->GetMediaTable()->AddRecord(nullptr, 0, info);
    };
    const std::string blue = m_home.Path("blue.jpg");
    ASSERT_EQ(std::system(("convert -size 320x200 xc:'#2040c0' -sampling-factor 2x2 -quality 90 " + ShellQuote(blue)).c_str()), 0);
    const MediaId other = add(blue, 320, 200);
    std::vector<MediaId> ids;
    for (const auto& row : rows) {
        const std::string path = m_home.Path(std::string(row.name) + ".jpg");
        ASSERT_EQ(std::system(("cjpeg -quality 92 -sample 2x2 " + ShellQuote(bmp) + " >" + ShellQuote(path)).c_str()), 0);
        ids.push_back(add(path, kFaceWidth, kFaceHeight));
    }
    // The library's list, and again after each start the closes of the table make.
    const auto showLibrary = [&] {
        theApp.options->fixType = 0;
        theApp.options->fixPromptShown = 0;
        g_mediaLibrary->MarkDirty();
        CMediaTree& tree = *g_mediaLibrary->GetMediaTree();
        DeleteFileAt(tree.GetPath().c_str());
        tree.LoadOrBuild();
        m_pane = GetMainFrame()->RightPane();
        ASSERT_NE(m_pane, nullptr);
        m_pane->ReloadItems(1);
        // The pictures saved as new media are there too.
        ASSERT_GE(m_pane->GetItemList()->GetCount(), static_cast<int>(std::size(rows)) + 1);
        SizeFrame(1500, 1000);
    };
    ASSERT_NO_FATAL_FAILURE(showLibrary());
    m_pane->EnterPictureEdit();
    m_pane->EnterFixMode();
    Pump();
    CImageCanvas* canvas = m_pane->GetImageCanvas();
    ASSERT_NE(canvas, nullptr);
    ASSERT_NE(m_pane->GetFixContainer(), nullptr);
    CFixPane* fix = m_pane->GetFixContainer()->FixPane();
    ASSERT_NE(fix, nullptr);
    const std::string question = theApp.LoadUIString(13042, nullptr);
    int asked = 0, answer = IDCANCEL;
    Witness().answer = [&](const std::string& text, UINT type) {
        if (text != question)
            return IDOK;
        ++asked;
        EXPECT_EQ(type, static_cast<UINT>(MB_YESNOCANCEL | MB_ICONQUESTION));
        return answer;
    };
    // A click on the media's picture in the strip, as the mouse gives it: a release while a box is
    // open goes to the box, not to the strip.
    const auto clickInStrip = [&](MediaId id) {
        CBrowseViewBase* view = m_pane->GetActiveView();
        view->EnsureVisible(id, 0);
        Pump();
        for (int i = 0; i < view->PlacedCount(); ++i)
            if (CThumbCell* cell = view->PlacedCell(i); cell && cell->Item() && cell->Item()->mediaId == id) {
                const RECT r = cell->GetPictureRect(1);
                const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                const int before = asked;
                view->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at);
                if (asked == before)
                    view->SendMessage(WM_LBUTTONUP, 0, at);
                Pump();
                return true;
            }
        return false;
    };
    const auto shownColour = [&] {
        CImageBase* shown = canvas->DisplayedPicture();
        const SRgbPicture p = Pixels(shown);
        return p.width ? std::array<int, 3>{p.At(p.width / 2, 5, 0), p.At(p.width / 2, 5, 1), p.At(p.width / 2, 5, 2)}
                       : std::array<int, 3>{-1, -1, -1};
    };
    // Fix mode as the user opens it (the program started again after a close, the edit mode from
    // the selection, the edit bar's Fix button), on the media clicked in its strip.
    const auto fixModeOn = [&](MediaId id) {
        if (!GetMainFrame()) {
            ASSERT_TRUE(Restart());
            ASSERT_NO_FATAL_FAILURE(showLibrary());
        }
        if (!m_pane->IsEditMode()) {
            m_pane->GetActiveView()->SelectAndShow(id, 1);
            GetMainFrame()->SendMessage(WM_COMMAND, kMenuEditFullWindow, 0);
            Pump();
            ASSERT_TRUE(m_pane->IsEditMode());
        }
        if (!m_pane->IsFixMode()) {
            m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditFix, 0);
            Pump();
            ASSERT_TRUE(m_pane->IsFixMode());
        }
        canvas = m_pane->GetImageCanvas();
        fix = m_pane->GetFixContainer()->FixPane();
        ASSERT_TRUE(clickInStrip(id));
        ASSERT_EQ(canvas->GetMediaId(), id);
    };
    // The way away from the picture, as the user takes it; the print workspace is reached before.
    int switched = 0;
    const auto leave = [&](EWay way) {
        switch (way) {
        case EWay::Strip: clickInStrip(other); return;
        case EWay::Browse: m_pane->SendMessage(WM_COMMAND, kRightPaneBrowse, 0); break;
        case EWay::Escape: m_pane->GetActiveView()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0); break;
        case EWay::Exit: GetMainFrame()->SendMessage(WM_COMMAND, ID_APP_EXIT, 0); break;
        case EWay::Close:
        case EWay::Print: GetMainFrame()->SendMessage(WM_CLOSE); break;
        case EWay::Switch: switched = theApp.SwitchLibrary(otherLibrary.c_str()); break;
        }
        Pump();
    };
    // Back from the other library to the rows' own, its list shown again.
    const auto switchBack = [&] {
        ASSERT_EQ(switched, 1);
        EXPECT_LT(g_mediaLibrary->FindMedia(m_home.Path("blue.jpg").c_str()), 0) << "the other library is open";
        switched = 0;
        ASSERT_EQ(theApp.SwitchLibrary(library.c_str()), 1);
        ASSERT_NO_FATAL_FAILURE(showLibrary());
    };
    const auto closes = [](EWay way) { return way == EWay::Exit || way == EWay::Close || way == EWay::Print; };

    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const auto& row = rows[i];
        SCOPED_TRACE(row.name);
        const MediaId id = ids[i];
        const std::string path = m_home.Path(std::string(row.name) + ".jpg");
        const std::string fixed = m_home.Path(std::string(row.name) + (row.fixType == 2 ? "_saved.jpg" : "_fixed.jpg"));
        savedAs = row.named ? fixed : std::string();
        const std::string bytes = Read(path);
        const SRgbPicture original = Decoded(path);
        ASSERT_EQ(original.width, kFaceWidth);
        ASSERT_NO_FATAL_FAILURE(fixModeOn(id));
        theApp.options->fixType = row.fixType;
        switch (row.pending) {
        case EPending::RedEye: {
            fix->SendMessage(WM_COMMAND, kFixPaneRedEye, 0);
            const RECT view = canvas->ViewRect();
            const double scale = double(view.right - view.left) / kFaceWidth;
            const auto at = [&](int x, int y) {
                return MAKELPARAM(view.left + static_cast<int>(x * scale), view.top + static_cast<int>(y * scale));
            };
            canvas->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, at(kFaceRect.left, kFaceRect.top));
            canvas->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, at(kFaceRect.right, 130));
            canvas->SendMessage(WM_LBUTTONUP, 0, at(kFaceRect.right, 130));
            break;
        }
        case EPending::Turn:
            fix->SendMessage(WM_COMMAND, kFixPaneBright, 0);
            m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditRotateRight, 0);
            break;
        case EPending::Grey:
            fix->SendMessage(WM_COMMAND, kFixPaneFun, 0);
            fix->OnEffectRowClick(0);
            fix->SendMessage(WM_COMMAND, kFixPaneOk, 0);
            break;
        case EPending::Crop:
            fix->SendMessage(WM_COMMAND, kFixPaneCrop, 0);
            fix->SendMessage(WM_COMMAND, kFixPaneFirstRadio, 0);
            fix->SendMessage(WM_COMMAND, kFixPaneOk, 0);
            break;
        case EPending::Resize:
            fix->SendMessage(WM_COMMAND, kFixPaneResize, 0);
            fix->SendMessage(WM_COMMAND, kFixPaneFirstRadio + 1, 0);
            fix->SendMessage(WM_COMMAND, kFixPaneOk, 0);
            break;
        case EPending::TurnUndone:
            fix->SendMessage(WM_COMMAND, kFixPaneBright, 0);
            m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditRotateRight, 0);
            fix->SendMessage(WM_COMMAND, kFixPaneFun, 0);
            fix->OnEffectRowClick(0);
            fix->OnEffectRowClick(0);
            break;
        }
        ASSERT_TRUE(canvas->HasUnsavedFixes());
        ASSERT_TRUE(ShowsFix(row.pending, Pixels(canvas->WorkingPicture()), original));

        asked = 0;
        answer = row.answer;
        if (row.way == EWay::Print) {
            // The print workspace covers the picture and keeps it: no question yet.
            m_pane->GetActiveView()->ExecuteCommand(kCmdPrint);
            Pump();
            ASSERT_NE(GetMainFrame()->OutputWindow(), nullptr);
            EXPECT_EQ(asked, 0);
            EXPECT_TRUE(canvas->HasUnsavedFixes());
        }
        leave(row.way);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Read(path), bytes) << "the original file stays as it was";
        if (row.answer == IDCANCEL || !row.named) {
            ASSERT_NE(GetMainFrame(), nullptr) << "the program stays open";
            if (row.way == EWay::Print) {
                ASSERT_NE(GetMainFrame()->OutputWindow(), nullptr) << "and in the print workspace";
                GetMainFrame()->SendMessage(UM_CLOSE_MODE);
                Pump();
            }
            EXPECT_TRUE(m_pane->IsFixMode());
            EXPECT_EQ(canvas->GetMediaId(), id) << "the picture stays";
            EXPECT_EQ(m_pane->GetFirstSelected(), id) << "and is the strip's selection again";
            EXPECT_TRUE(canvas->HasUnsavedFixes());
            EXPECT_TRUE(ShowsFix(row.pending, Pixels(canvas->WorkingPicture()), original));
            EXPECT_FALSE(PathExists(fixed.c_str()));
            EXPECT_EQ(std::string(g_mediaLibrary->GetMediaPath(id)), path);
            if (row.way == EWay::Switch) {
                EXPECT_GE(g_mediaLibrary->FindMedia(path.c_str()), 0) << "the library stays open";
            }
            // Leaving the picture later asks again; No lets it go.
            answer = IDNO;
            leave(row.way);
            EXPECT_EQ(asked, 2);
            EXPECT_FALSE(PathExists(fixed.c_str()));
            if (row.way == EWay::Switch) {
                ASSERT_NO_FATAL_FAILURE(switchBack());
            }
        } else {
            if (row.way == EWay::Switch) {
                ASSERT_NO_FATAL_FAILURE(switchBack());
            }
            if (closes(row.way)) {
                EXPECT_EQ(GetMainFrame(), nullptr) << "the program ends";
                // The library of the next start knows the media as it was left.
                ASSERT_NO_FATAL_FAILURE(fixModeOn(other));
            }
            if (row.answer == IDNO) {
                EXPECT_FALSE(PathExists(fixed.c_str()));
                EXPECT_EQ(std::string(g_mediaLibrary->GetMediaPath(id)), path);
            } else if (row.fixType == 2) {
                EXPECT_EQ(std::string(g_mediaLibrary->GetMediaPath(id)), path);
                EXPECT_GE(g_mediaLibrary->FindMedia(fixed.c_str()), 0) << "the saved file is a media of its own";
                EXPECT_TRUE(ShowsFix(row.pending, Decoded(fixed), original));
            } else {
                EXPECT_EQ(std::string(g_mediaLibrary->GetMediaPath(id)), fixed) << "the media is the fixed file";
                EXPECT_TRUE(ShowsFix(row.pending, Decoded(fixed), original));
            }
        }
        if (row.way == EWay::Strip) {
            EXPECT_EQ(canvas->GetMediaId(), other) << "the other picture shows";
            EXPECT_FALSE(canvas->HasUnsavedFixes());
            const std::array<int, 3> colour = shownColour();
            EXPECT_NEAR(colour[0], 0x20, 12);
            EXPECT_NEAR(colour[1], 0x40, 12);
            EXPECT_NEAR(colour[2], 0xC0, 12);
            fix->SendMessage(WM_COMMAND, kFixPaneBright, 0);
        } else if (GetMainFrame()) {
            EXPECT_FALSE(m_pane->IsEditMode() && m_pane->IsFixMode() && canvas->HasUnsavedFixes());
            if (row.way == EWay::Browse || row.way == EWay::Escape) {
                EXPECT_FALSE(m_pane->IsEditMode()) << "browsing again";
            }
        }
    }

    // The Fix button's toggle (as the menu's) closes fix mode after the same question: Cancel stays
    // in fix mode with the fixes, No leaves without them; with nothing unsaved it does not ask.
    ASSERT_NO_FATAL_FAILURE(fixModeOn(other));
    m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditRotateRight, 0);
    ASSERT_TRUE(canvas->HasUnsavedFixes());
    asked = 0;
    answer = IDCANCEL;
    m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditFix, 0);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(m_pane->IsFixMode());
    EXPECT_TRUE(canvas->HasUnsavedFixes());
    answer = IDNO;
    m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditFix, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_FALSE(m_pane->IsFixMode());
    EXPECT_FALSE(canvas->HasUnsavedFixes());
    ASSERT_NE(canvas->WorkingPicture(), nullptr);
    EXPECT_EQ(canvas->WorkingPicture()->width, 320) << "the turn was dropped";
    m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditFix, 0);
    ASSERT_TRUE(m_pane->IsFixMode());
    m_pane->GetImageEditPane()->SendMessage(WM_COMMAND, kEditFix, 0);
    EXPECT_FALSE(m_pane->IsFixMode());
    EXPECT_EQ(asked, 2);
    // Nor do the Browse button and the window's close, with nothing unsaved in fix mode.
    ASSERT_NO_FATAL_FAILURE(fixModeOn(other));
    leave(EWay::Browse);
    EXPECT_FALSE(m_pane->IsEditMode());
    ASSERT_NO_FATAL_FAILURE(fixModeOn(other));
    leave(EWay::Close);
    EXPECT_EQ(GetMainFrame(), nullptr);
    EXPECT_EQ(asked, 2);
    SetSaveFileDialogHook(previousSave);
}
