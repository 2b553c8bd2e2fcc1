// The library on a real X display, driven by xdotool as a hand drives it: thumbnails dragged out
// into another program arrive there as the URIs of the selected files, files dragged in from
// another program are imported, and after an import the first page shows every media's own
// thumbnail; a tag dragged from the tag panel goes to the media it is dropped on. The program runs
// in this process on the display run-under-xvfb.sh started; the other program is the desktop
// tests' drop target or a file drag source, each saying what it saw.

#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/panes/RightPane.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/edit/EditContainer.h"
#include "Main/browser/edit/FixBackPane.h"
#include "Main/browser/edit/FixPane.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/edit/ImageEditPane.h"
#include "Main/browser/items/MediaItemList.h"
#include "Main/browser/tags/TagTreeView.h"
#include "Main/browser/views/BrowseViewBase.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/publish/album/AlbumModeMediaView.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/options/Options.h"
#include "Main/ui/controls/GraphButton.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Screen.h"
#include "tests/shell/start/StartedProgram.h"
#include "tests/support/BoxOnX.h"
#include "tests/support/Command.h"
#include "tests/support/ProgramProcess.h"
#include "tests/support/RedEyeFace.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A hang, not slowness, fails these tests (the sanitizers make the program slow).
constexpr int kWaitMs = 120000;
// The program's window and, beside it, the other program's on the 1024 x 768 screen.
constexpr RECT kFrame{0, 0, 800, 740};
constexpr POINT kPeer{816, 200};

int TraceCount(const std::string& trace, const std::string& prefix)
{
    int count = 0;
    std::istringstream text(CTempFolder::Get(trace));
    for (std::string line; std::getline(text, line);)
        count += line.rfind(prefix, 0) == 0;
    return count;
}

// The colour (0xRRGGBB) at x, y of a 24- or 32-bit picture.
std::uint32_t ColourAt(CImageBase* picture, int x, int y)
{
    std::uint8_t* bits = nullptr;
    if (!picture || picture->Lock(&bits) != S_OK || !bits)
        return 0xFFFFFFFF;
    const std::uint8_t* p = bits + static_cast<std::size_t>(y) * picture->pitch + x * (picture->bpp / 8);
    const std::uint32_t colour = (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    picture->Unlock();
    return colour;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

std::string Hex(std::uint32_t colour)
{
    char text[8];
    std::snprintf(text, sizeof text, "%06X", colour & 0xFFFFFF);
    return text;
}

// A file URI as text/uri-list carries it: the path's bytes outside the unreserved set and '/'
// percent-encoded.
std::string FileUri(const std::string& path)
{
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-._~", c)) {
            uri += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            uri += escaped;
        }
    }
    return uri;
}

class BrowseOnX : public CStartedProgram
{
protected:
    void SetUp() override
    {
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (!platform || std::string(platform) != "xcb" || !std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display: run it through run-under-xvfb.sh (is Xvfb installed?)";
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0)
            GTEST_SKIP() << "xdotool is not installed: no pointer to drive";
        CStartedProgram::SetUp();
    }
    void TearDown() override
    {
        if (m_peer > 0) {
            ::kill(m_peer, SIGTERM);
            WaitForExit(m_peer, kWaitMs);
        }
        if (!IsSkipped())
            CStartedProgram::TearDown();
    }

    // Starts the program (importing the folder when one is given) with its window at kFrame.
    void StartProgram(const std::string& folder, std::size_t media)
    {
        ASSERT_TRUE(Start(folder.empty() ? "" : "\"" + folder + "\""));
        ASSERT_NE(GetMainFrame(), nullptr);
        if (!folder.empty()) {
            ASSERT_TRUE(WaitFor([&] { return TraceCount(m_home.Path("trace.txt"), "Import: finished") > 0; }));
        }
        GetMainFrame()->MoveWindow(kFrame.left, kFrame.top, kFrame.right - kFrame.left, kFrame.bottom - kFrame.top);
        m_pane = GetMainFrame()->RightPane();
        ASSERT_NE(m_pane, nullptr);
        ASSERT_TRUE(WaitFor([&] { return m_pane->GetItemList()->GetCount() == static_cast<int>(media); }))
            << m_pane->GetItemList()->GetCount() << " media shown";
        ASSERT_NE(m_pane->GetActiveView(), nullptr);
    }

    // Starts the other program at kPeer, its output going to a file, and waits for its window on
    // the screen: the middle of the window.
    POINT StartPeer(std::vector<std::string> argv)
    {
        m_peerOutput = m_home.Path("peer.txt");
        std::string command = "exec";
        for (const std::string& a : argv)
            command += " " + ShellQuote(a);
        m_peer = SpawnProcess({"bash", "-c", command + " >" + ShellQuote(m_peerOutput)}, {}, {});
        EXPECT_GT(m_peer, 0);
        int l = 0, t = 0, r = 0, b = 0;
        EXPECT_TRUE(WaitFor([&] {
            const std::vector<std::string> ready = PeerSaid("ready ");
            return !ready.empty() && std::sscanf(ready[0].c_str(), "%d %d %d %d", &l, &t, &r, &b) == 4;
        })) << "the other program's window was not shown";
        return POINT{(l + r) / 2, (t + b) / 2};
    }

    // What the other program said in lines that start with the word, the word taken off.
    std::vector<std::string> PeerSaid(const std::string& word) const
    {
        std::vector<std::string> said;
        std::istringstream text(CTempFolder::Get(m_peerOutput));
        for (std::string line; std::getline(text, line);)
            if (line.rfind(word, 0) == 0)
                said.push_back(line.substr(word.size()));
        return said;
    }

    // Generated pictures of one colour each: path to colour.
    std::map<std::string, std::uint32_t> MakePictures(const std::string& folder, int count)
    {
        fs::create_directories(folder);
        std::map<std::string, std::uint32_t> pictures;
        for (int i = 0; i < count; ++i) {
            const std::uint32_t colour = 0x204060u + static_cast<std::uint32_t>(i) * 0x0B1709u;
            const std::string path = folder + "/picture" + std::to_string(i) + ".jpg";
            const std::string command = "convert -size " + std::to_string(320 + 8 * i) + "x240 xc:'#" + Hex(colour) +
                                        "' -quality 95 " + ShellQuote(path);
            if (std::system(command.c_str()) == 0)
                pictures[path] = colour;
        }
        return pictures;
    }

    // Presses at `from`, leaves the five-pixel square in small steps, crosses to `to`, stays there
    // while the target answers the positions, and releases; returns once xdotool has ended, the
    // program's events running meanwhile.
    bool Drag(POINT from, POINT to)
    {
        std::vector<std::string> argv = {"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y),
                                         "sleep", "0.2", "mousedown", "1"};
        const auto move = [&](int x, int y, const char* pause) {
            argv.insert(argv.end(), {"mousemove", std::to_string(x), std::to_string(y), "sleep", pause});
        };
        move(from.x + 3, from.y, "0.05");
        move(from.x + 8, from.y + 2, "0.05");
        for (int i = 1; i <= 10; ++i)
            move(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10, "0.05");
        for (int i = 0; i < 5; ++i)
            move(to.x + i % 2, to.y + i, "0.2");
        argv.insert(argv.end(), {"mouseup", "1"});
        const pid_t pid = SpawnProcess(argv, {}, {});
        if (pid <= 0)
            return false;
        // Asked more than once after the end: the first answer is kept, the process being gone then.
        int status = 0;
        bool ended = false;
        if (!WaitFor([&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; })) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static bool WaitFor(const std::function<bool()>& done) { return PumpMessagesUntil(done, kWaitMs); }

    // Runs xdotool with the arguments to its end, the program's events running meanwhile.
    static bool Xdotool(std::vector<std::string> argv)
    {
        argv.insert(argv.begin(), "xdotool");
        const pid_t pid = SpawnProcess(argv, {}, {});
        if (pid <= 0)
            return false;
        int status = 0;
        bool ended = false;
        if (!WaitFor([&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; })) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    // A left click at the screen point.
    static bool ClickAt(POINT p)
    {
        return Xdotool({"mousemove", std::to_string(p.x), std::to_string(p.y), "sleep", "0.1", "click", "1"});
    }
    // The middle of the window (or of the part of it x pixels in from its left edge) on the screen.
    static POINT Middle(CWnd* window, int x = -1)
    {
        RECT r{};
        if (window)
            window->GetWindowRect(&r);
        else
            ADD_FAILURE() << "no such window";
        return POINT{x < 0 ? (r.left + r.right) / 2 : r.left + x, (r.top + r.bottom) / 2};
    }

    // The middle of the picture of a list position on the screen.
    POINT OnScreen(int position)
    {
        CBrowseViewBase* view = m_pane->GetActiveView();
        for (int i = 0; i < view->PlacedCount(); ++i)
            if (view->PlacedPosition(i) == position) {
                const RECT r = view->PlacedCell(i)->GetPictureRect(1);
                POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                view->ClientToScreen(&p);
                return p;
            }
        ADD_FAILURE() << "position " << position << " is not placed";
        return POINT{0, 0};
    }

    CRightPane* m_pane = nullptr;
    pid_t m_peer = -1;
    std::string m_peerOutput;
};

} // namespace

// Two of three thumbnails selected and dragged by one of them into another program: it receives
// text/uri-list with exactly the two files, their paths encoded as URIs.
TEST_F(BrowseOnX, SelectedThumbnailsDraggedOutArriveAsFileUris)
{
    const std::map<std::string, std::uint32_t> pictures = MakePictures(m_home.Path("My photos"), 3);
    ASSERT_EQ(pictures.size(), 3u);
    StartProgram(m_home.Path("My photos"), 3);
    const POINT target = StartPeer({TAVELOR_DROP_TARGET, "uris", std::to_string(kPeer.x), std::to_string(kPeer.y)});

    CMediaItemList* list = m_pane->GetItemList();
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        list->SetItemSelected(list->GetAt(i), i != 1);
        for (const auto& [path, colour] : pictures)
            if (i != 1 && g_mediaLibrary->FindMedia(path.c_str()) == list->GetAt(i))
                expected.push_back(FileUri(path));
    }
    ASSERT_EQ(expected.size(), 2u);
    m_pane->GetActiveView()->Redraw();
    Pump();
    ASSERT_TRUE(Drag(OnScreen(2), target));
    ASSERT_TRUE(WaitFor([&] { return !PeerSaid("done").empty(); })) << "nothing was dropped on the other program";

    std::vector<std::string> uris = PeerSaid("uri ");
    std::sort(uris.begin(), uris.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uris, expected);
}

// Files dragged from another program onto the thumbnails are imported: each becomes a media.
TEST_F(BrowseOnX, FilesDraggedInFromAnotherProgramAreImported)
{
    const std::map<std::string, std::uint32_t> pictures = MakePictures(m_home.Path("Dropped photos"), 2);
    ASSERT_EQ(pictures.size(), 2u);
    StartProgram("", 0);
    std::vector<std::string> files;
    for (const auto& [path, colour] : pictures)
        files.push_back(path);
    std::vector<std::string> argv = {TAVELOR_DRAG_SOURCE, std::to_string(kPeer.x), std::to_string(kPeer.y)};
    argv.insert(argv.end(), files.begin(), files.end());
    const POINT source = StartPeer(argv);

    RECT view = Client(m_pane->GetActiveView());
    POINT middle{(view.left + view.right) / 2, (view.top + view.bottom) / 2};
    m_pane->GetActiveView()->ClientToScreen(&middle);
    ASSERT_TRUE(Drag(source, middle));
    ASSERT_TRUE(WaitFor([&] { return TraceCount(m_home.Path("trace.txt"), "Import: finished") > 0; }))
        << "the drop was not imported; the drag ended with: " << CTempFolder::Get(m_peerOutput)
        << "; the trace: " << CTempFolder::Get(m_home.Path("trace.txt"));
    for (const std::string& file : files)
        EXPECT_GE(g_mediaLibrary->FindMedia(file.c_str()), 0) << file;
    EXPECT_TRUE(WaitFor([&] { return m_pane->GetItemList()->GetCount() == 2; }));
}

// Files a file manager copied are imported by Ctrl+V over the list, in both forms file managers put
// on the clipboard: text/uri-list and the GNOME copied-files list (which some offer alone).
TEST_F(BrowseOnX, FilesCopiedInAFileManagerArePastedIn)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed: nothing can put files on the clipboard";
    ASSERT_EQ(MakePictures(m_home.Path("Shown"), 1).size(), 1u);
    StartProgram(m_home.Path("Shown"), 1);
    const struct
    {
        const char* type;
        const char* head; // the list's first line, if any
        const char* end;  // after each URI
    } forms[] = {{"text/uri-list", "", "\r\n"}, {"x-special/gnome-copied-files", "copy", "\n"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(form.type);
        const std::string folder = m_home.Path(std::string("Copied ") + (form.head[0] ? "gnome" : "uris"));
        const std::map<std::string, std::uint32_t> pictures = MakePictures(folder, 2);
        ASSERT_EQ(pictures.size(), 2u);
        std::string list = form.head[0] ? std::string(form.head) + "\n" : "";
        for (const auto& [path, colour] : pictures)
            list += FileUri(path) + form.end;
        const std::string listFile = m_home.Path("clipboard-in.txt");
        {
            std::ofstream out(listFile, std::ios::binary);
            out << list;
        }
        // xclip stays in the background serving the clipboard until the next one takes it.
        ASSERT_EQ(std::system(("xclip -i -selection clipboard -t " + ShellQuote(form.type) + " " +
                               ShellQuote(listFile) + " </dev/null >/dev/null 2>&1").c_str()),
                  0);
        // It takes the selection in that background copy, which may not have done so yet: wait until
        // the clipboard serves this very list.
        ASSERT_EQ(std::system(("for i in $(seq 500); do xclip -o -selection clipboard -t " + ShellQuote(form.type) +
                               " 2>/dev/null | cmp -s - " + ShellQuote(listFile) + " && exit 0; sleep 0.01; done; exit 1")
                                  .c_str()),
                  0)
            << "the clipboard never served the list";
        const int finished = TraceCount(m_home.Path("trace.txt"), "Import: finished");
        ASSERT_TRUE(Xdotool({"sleep", "1"}));
        ASSERT_TRUE(ClickAt(OnScreen(0)));
        ASSERT_TRUE(Xdotool({"key", "ctrl+v"}));
        ASSERT_TRUE(WaitFor([&] { return TraceCount(m_home.Path("trace.txt"), "Import: finished") > finished; }))
            << "Ctrl+V imported nothing";
        for (const auto& [path, colour] : pictures)
            EXPECT_GE(g_mediaLibrary->FindMedia(path.c_str()), 0) << path;
    }
}

// After importing pictures, a video and a sound, every cell of the first page shows its media's
// own thumbnail: a picture's has the picture's colour, none is the grey placeholder.
TEST_F(BrowseOnX, AfterAnImportTheFirstPageShowsEveryThumbnail)
{
    const std::string folder = m_home.Path("media");
    std::map<std::string, std::uint32_t> expected = MakePictures(folder, 14);
    ASSERT_EQ(expected.size(), 14u);
    const std::string video = folder + "/clip.mpg";
    const bool withVideo =
        std::system(("ffmpeg -v error -f lavfi -i color=c=0xC03020:size=320x240:rate=25:duration=1 -c:v mpeg1video "
                     "-q:v 2 -y " + ShellQuote(video)).c_str()) == 0;
    if (withVideo)
        expected[video] = 0xC03020;
    const std::string sound = folder + "/tone.wav";
    const bool withSound =
        std::system(("sox -n -r 44100 -c 2 " + ShellQuote(sound) + " synth 1 sine 440 2>/dev/null").c_str()) == 0;
    StartProgram(folder, expected.size() + (withSound ? 1 : 0));

    std::map<MediaId, std::uint32_t> colours;
    for (const auto& [path, colour] : expected)
        colours[g_mediaLibrary->FindMedia(path.c_str())] = colour;
    ASSERT_EQ(colours.count(-1), 0u) << "every file is a media";
    CBrowseViewBase* view = m_pane->GetActiveView();
    std::string wrong;
    const auto finished = [&] {
        wrong.clear();
        int shown = 0;
        for (int i = 0; i < view->PlacedCount(); ++i) {
            CThumbCell* cell = view->PlacedCell(i);
            if (!cell || !cell->Item())
                continue;
            const MediaId id = cell->Item()->mediaId;
            CImageBase* picture = cell->Picture();
            const std::string name = "media " + std::to_string(id);
            if (!picture) {
                wrong += name + " has no picture; ";
                continue;
            }
            if (ColourAt(picture, 1, 1) == 0x808080u) {
                wrong += name + " shows the placeholder; ";
                continue;
            }
            const auto colour = colours.find(id);
            const std::uint32_t centre = ColourAt(picture, picture->width / 2, picture->height / 2);
            if (colour != colours.end() && !Near(centre, colour->second, 24))
                wrong += name + " shows " + Hex(centre) + " for " + Hex(colour->second) + "; ";
            ++shown;
        }
        return wrong.empty() && shown >= 4;
    };
    EXPECT_TRUE(WaitFor(finished)) << view->PlacedCount() << " cells placed: " << wrong;
}

// A tag of the tag panel dragged onto a thumbnail goes to that media alone when it was not
// selected, and to the whole selection when it was. Dropped on another program's window, it
// changes nothing, and that window hears no click when the drag ends (a made-up middle click
// would paste the X selection there).
TEST_F(BrowseOnX, ATagDraggedOntoTheListGoesToTheMediaOrTheSelection)
{
    ASSERT_EQ(MakePictures(m_home.Path("Tagged photos"), 3).size(), 3u);
    StartProgram(m_home.Path("Tagged photos"), 3);
    CLeftPane* left = GetMainFrame()->LeftPane();
    ASSERT_NE(left, nullptr);
    left->ShowTreeMode(0);
    CTagTreeView* tags = left->TagTree();
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tags->IsWindowVisible() && tags->GetRootItem() != nullptr; }));
    HTREEITEM fieldItem = tags->GetRootItem();
    HTREEITEM tagItem = tags->GetChildItem(fieldItem);
    ASSERT_NE(tagItem, nullptr) << "the first field of the panel has a tag";
    const LPARAM data = tags->GetItemData(tagItem);
    const int field = static_cast<int>(data >> 16 & 0xFFFF), tag = static_cast<int>(data & 0xFFFF);
    const auto onScreen = [&](HTREEITEM item) {
        RECT row{};
        tags->EnsureVisible(item);
        tags->GetItemRect(item, &row);
        POINT p{row.right - 12, (row.top + row.bottom) / 2};
        tags->ClientToScreen(&p);
        return p;
    };
    CMediaItemList* list = m_pane->GetItemList();
    CMediaTable* table = g_mediaLibrary->GetMediaTable();
    // The media by id: a changed value may move them within the list (their group changes).
    const std::vector<MediaId> media{list->GetAt(0), list->GetAt(1), list->GetAt(2)};
    const auto tagged = [&] {
        std::string marks;
        for (MediaId id : media)
            marks += table->GetValue(id, field) == tag ? 'T' : '.';
        return marks;
    };
    const auto select = [&](const char* marks) {
        for (int i = 0; i < 3; ++i)
            list->SetItemSelected(media[static_cast<std::size_t>(i)], marks[i] == '*');
        m_pane->GetActiveView()->Redraw();
        Pump();
    };
    const auto thumbnail = [&](int i) {
        for (int at = 0; at < list->GetCount(); ++at)
            if (list->GetAt(at) == media[static_cast<std::size_t>(i)])
                return OnScreen(at);
        ADD_FAILURE() << "media " << i << " is not listed";
        return POINT{0, 0};
    };
    const auto clear = [&] {
        for (MediaId id : media)
            g_mediaLibrary->SetFieldValue(id, field, -1, nullptr);
    };
    // The import may have given the pictures a value of this field (their event): none to start.
    clear();
    ASSERT_EQ(tagged(), "...");

    // Onto an unselected media: that media alone, and it becomes the selection.
    select("*..");
    ASSERT_TRUE(Drag(onScreen(tagItem), thumbnail(2)));
    ASSERT_TRUE(WaitFor([&] { return tagged() != "..."; }));
    EXPECT_EQ(tagged(), "..T");
    EXPECT_FALSE(g_tagDragging);
    // Onto a selected media: the whole selection.
    select("**.");
    ASSERT_TRUE(Drag(onScreen(tagItem), thumbnail(1)));
    ASSERT_TRUE(WaitFor([&] { return tagged() == "TTT"; })) << tagged();

    // A field cannot be dragged: dropping one changes nothing.
    clear();
    select("...");
    ASSERT_TRUE(Drag(onScreen(fieldItem), thumbnail(0)));
    Pump();
    EXPECT_EQ(tagged(), "...");

    // Onto another program's window: nothing attached, and no click there after the drag. The
    // pointer's last move comes after anything the drag's end could have sent, so once the window
    // reports it, every click it would ever hear from this drag has arrived.
    const POINT peer = StartPeer({TAVELOR_DROP_TARGET, "clicks", std::to_string(kPeer.x), std::to_string(kPeer.y)});
    tags->SelectItem(tagItem);
    ASSERT_TRUE(Drag(onScreen(tagItem), peer));
    ASSERT_TRUE(WaitFor([&] { return !g_tagDragging; }));
    const std::string last = std::to_string(peer.x + 20) + " " + std::to_string(peer.y + 20);
    ASSERT_EQ(std::system(("xdotool mousemove " + last).c_str()), 0);
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> moves = PeerSaid("move ");
        return std::find(moves.begin(), moves.end(), last) != moves.end();
    })) << "the other program never saw the pointer";
    EXPECT_EQ(PeerSaid("press "), std::vector<std::string>{});
    EXPECT_EQ(tagged(), "...");
}

// A picture edited as a hand does it: Edit shows it on the canvas, zoom in and a drag move the
// visible part, Fix opens the tools, brightness is raised with its slider and kept with OK, a 4:3
// crop is kept, and Save writes a new "_fixed" file next to the original, which stays; the library
// and the list then show the fixed picture.
TEST_F(BrowseOnX, APictureEditedFixedCroppedAndSavedAsANewFile)
{
    const std::string folder = m_home.Path("Edit me");
    fs::create_directories(folder);
    const std::string original = folder + "/photo.jpg";
    ASSERT_EQ(std::system(("convert -size 640x480 gradient:'#203040-#405060' -quality 92 " + ShellQuote(original)).c_str()),
              0);
    const std::string before = CTempFolder::Get(original);
    StartProgram(folder, 1);
    const MediaId id = g_mediaLibrary->FindMedia(original.c_str());
    ASSERT_GE(id, 0);
    ASSERT_TRUE(ClickAt(OnScreen(0)));
    ASSERT_TRUE(ClickAt(Middle(m_pane->layout.FindControl("Edit"))));
    CImageCanvas* canvas = m_pane->GetImageCanvas();
    ASSERT_TRUE(WaitFor([&] { return canvas && canvas->IsWindowVisible() && canvas->DisplayedPicture(); }));
    EXPECT_EQ(canvas->IsFitMode(), 1);

    CImageEditPane* bar = m_pane->GetImageEditPane();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(ClickAt(Middle(bar->layout.FindControl("ZoomIn"))));
    ASSERT_TRUE(WaitFor([&] { return canvas->IsFitMode() == 0; }));
    ASSERT_TRUE(ClickAt(Middle(bar->layout.FindControl("ZoomIn"))));
    ASSERT_TRUE(WaitFor([&] { return canvas->DisplayedPicture() && canvas->DisplayedPicture()->width > 640; }));
    const RECT centred = canvas->SourceRect();
    const POINT middle = Middle(canvas);
    ASSERT_TRUE(Xdotool({"mousemove", std::to_string(middle.x), std::to_string(middle.y), "mousedown", "1", "sleep",
                         "0.1", "mousemove", std::to_string(middle.x - 60), std::to_string(middle.y - 30), "sleep",
                         "0.2", "mouseup", "1"}));
    ASSERT_TRUE(WaitFor([&] { return canvas->SourceRect().left != centred.left; })) << "the drag moves the view";
    EXPECT_GT(canvas->SourceRect().left, centred.left);

    ASSERT_TRUE(ClickAt(Middle(bar->layout.FindControl("Fix"))));
    CEditContainer* container = m_pane->GetFixContainer();
    ASSERT_TRUE(WaitFor([&] { return container && container->FixPane() && container->IsWindowVisible(); }));
    CFixPane* fix = container->FixPane();
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("Bright"))));
    ASSERT_TRUE(WaitFor([&] { return fix->FixType() == kFixBright && fix->GetDlgItem(601); }));
    // A click on the slider's track right of its middle thumb raises the brightness by a page.
    RECT slider{};
    fix->GetDlgItem(601)->GetWindowRect(&slider);
    ASSERT_TRUE(ClickAt(POINT{slider.right - 20, (slider.top + slider.bottom) / 2}));
    ASSERT_TRUE(WaitFor([&] { return fix->SliderPos(0) > 0 && canvas->PreviewPicture(); }));
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("OK"))));
    ASSERT_TRUE(WaitFor([&] { return canvas->PreviewPicture() == nullptr; }));

    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("Crop"))));
    ASSERT_TRUE(WaitFor([&] { return fix->FixType() == kFixCrop && fix->GetDlgItem(702); }));
    ASSERT_TRUE(ClickAt(Middle(fix->GetDlgItem(702), 8)));
    ASSERT_TRUE(WaitFor([&] { return canvas->HasTracker(); }));
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("OK"))));
    ASSERT_TRUE(WaitFor([&] { return canvas->WorkingPicture() && canvas->WorkingPicture()->width < 640; }));
    const int width = canvas->WorkingPicture()->width, height = canvas->WorkingPicture()->height;
    EXPECT_NEAR(width * 3.0 / (height * 4.0), 1.0, 0.02);

    // Saved as a new file without the question (the choice remembered).
    theApp.options->fixType = 0;
    theApp.options->fixPromptShown = 0;
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("Save"))));
    const std::string fixed = folder + "/photo_fixed.jpg";
    ASSERT_TRUE(WaitFor([&] { return g_mediaLibrary->GetMediaPath(id) && fixed == g_mediaLibrary->GetMediaPath(id); }));
    EXPECT_EQ(CTempFolder::Get(original), before) << "the original stays as it was";
    // Save applies what the crop tool still shows, so the file is the canvas's picture now.
    ASSERT_NE(canvas->WorkingPicture(), nullptr);
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(fixed)),
              std::to_string(canvas->WorkingPicture()->width) + " " + std::to_string(canvas->WorkingPicture()->height));
    EXPECT_LE(canvas->WorkingPicture()->width, width);
    // Brighter than the original in the middle (djpeg decodes it: the file is a real JPEG).
    const auto mean = [](const std::string& path) {
        return std::stod(RunCommand("djpeg -pnm " + ShellQuote(path) + " | convert - -format '%[fx:mean]' info:"));
    };
    EXPECT_GT(mean(fixed), mean(original) + 0.02);
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("Back"))));
    ASSERT_TRUE(ClickAt(Middle(m_pane->layout.FindControl("Browse"))));
    ASSERT_TRUE(WaitFor([&] {
        CMediaItemList* list = m_pane->GetItemList();
        return list->GetCount() == 1 && list->GetAt(0) == id;
    }));
    CThumbCell* cell = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        CBrowseViewBase* view = m_pane->GetActiveView();
        cell = view && view->PlacedCount() > 0 ? view->PlacedCell(0) : nullptr;
        return cell && cell->Item() && cell->Item()->fileInfo.path == fixed;
    })) << "the list shows the fixed picture: " << (cell && cell->Item() ? cell->Item()->fileInfo.path : "no cell");
}

// Boxes over the fix tools are answered with the mouse, as a hand answers them. A rectangle dragged
// over no pupil in the red-eye tool brings the refusal at the release, while the canvas still holds
// the mouse: a click on its OK closes it, and the tools take the next click (Back). With red eyes
// fixed, a press on another picture of the strip brings the fix mode's question while the button is
// still down: a click on its Cancel keeps the picture and its fixes, and at the next click on that
// picture a click on No shows it, the file of the fixed one left as it was.
TEST_F(BrowseOnX, BoxesOverTheFixToolsTakeClicks)
{
    const std::string folder = m_home.Path("Faces");
    fs::create_directories(folder);
    const std::unique_ptr<CRasterImage> faceImage = MakeRedEyeFace(SFaceParts{});
    const std::string bmp = m_home.Path("face.bmp"), face = folder + "/face.jpg", plain = folder + "/plain.jpg";
    ASSERT_EQ(SaveBmpImage(faceImage.get(), bmp.c_str()), 1);
    ASSERT_EQ(std::system(("cjpeg -quality 92 " + ShellQuote(bmp) + " >" + ShellQuote(face)).c_str()), 0);
    ASSERT_EQ(std::system(("convert -size 320x200 xc:'#d8b090' -quality 92 " + ShellQuote(plain)).c_str()), 0);
    const std::string faceBytes = CTempFolder::Get(face);
    StartProgram(folder, 2);
    // Fix mode keeps the strip below its tools in a window as high as the screen.
    GetMainFrame()->MoveWindow(0, 0, 1024, 768);
    InstallWindowMessageBox();
    theApp.options->fixType = 0;
    theApp.options->fixPromptShown = 0;
    const MediaId faceId = g_mediaLibrary->FindMedia(face.c_str()), plainId = g_mediaLibrary->FindMedia(plain.c_str());
    ASSERT_GE(faceId, 0);
    ASSERT_GE(plainId, 0);
    CMediaItemList* list = m_pane->GetItemList();
    const auto inStrip = [&](MediaId id) {
        for (int i = 0; i < list->GetCount(); ++i)
            if (list->GetAt(i) == id)
                return OnScreen(i);
        ADD_FAILURE() << "media " << id << " is not listed";
        return POINT{0, 0};
    };
    const auto xy = [](POINT p) { return std::vector<std::string>{std::to_string(p.x), std::to_string(p.y)}; };
    // A drag on the canvas between two points of the picture (in the picture's own pixels).
    const auto dragOnPicture = [&](CImageCanvas* canvas, POINT from, POINT to) {
        const RECT view = canvas->ViewRect();
        const double scale = double(view.right - view.left) / kFaceWidth;
        POINT a{view.left + static_cast<int>(from.x * scale), view.top + static_cast<int>(from.y * scale)};
        POINT b{view.left + static_cast<int>(to.x * scale), view.top + static_cast<int>(to.y * scale)};
        canvas->ClientToScreen(&a);
        canvas->ClientToScreen(&b);
        std::vector<std::string> hand = {"mousemove", std::to_string(a.x), std::to_string(a.y), "sleep", "0.2",
                                         "mousedown", "1", "sleep", "0.1"};
        for (int i = 1; i <= 5; ++i)
            hand.insert(hand.end(), {"mousemove", std::to_string(a.x + (b.x - a.x) * i / 5),
                                     std::to_string(a.y + (b.y - a.y) * i / 5), "sleep", "0.05"});
        hand.insert(hand.end(), {"sleep", "0.2", "mouseup", "1"});
        return hand;
    };

    ASSERT_TRUE(ClickAt(inStrip(plainId)));
    ASSERT_TRUE(ClickAt(Middle(m_pane->layout.FindControl("Edit"))));
    CImageCanvas* canvas = m_pane->GetImageCanvas();
    ASSERT_TRUE(WaitFor([&] { return canvas && canvas->DisplayedPicture() && canvas->GetMediaId() == plainId; }));
    CImageEditPane* bar = m_pane->GetImageEditPane();
    ASSERT_TRUE(ClickAt(Middle(bar->layout.FindControl("Fix"))));
    ASSERT_TRUE(WaitFor([&] { return m_pane->GetFixContainer() && m_pane->GetFixContainer()->IsWindowVisible(); }));
    CFixPane* fix = m_pane->GetFixContainer()->FixPane();
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("RedEye"))));
    ASSERT_TRUE(WaitFor([&] { return fix->FixType() == kFixRedEye && canvas->HasTracker(); }));

    const SBoxAnswer refusal = AnswerBoxOnX(dragOnPicture(canvas, POINT{60, 40}, POINT{260, 160}), "OK", nullptr);
    ASSERT_TRUE(refusal.opened) << "no refusal came";
    EXPECT_TRUE(refusal.answered) << "the refusal did not take the click on its OK";
    EXPECT_EQ(refusal.text.rfind("No red pupil was found", 0), 0u) << refusal.text;
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    ASSERT_TRUE(ClickAt(Middle(fix->layout.FindControl("Back"))));
    ASSERT_TRUE(WaitFor([&] { return !m_pane->IsFixMode(); })) << "the tools took no click after the refusal";

    // Fix mode again, on the red-eye tool it remembers; the face from the strip, its eyes fixed.
    ASSERT_TRUE(ClickAt(Middle(bar->layout.FindControl("Fix"))));
    ASSERT_TRUE(WaitFor([&] { return m_pane->GetFixContainer() && m_pane->GetFixContainer()->IsWindowVisible(); }));
    fix = m_pane->GetFixContainer()->FixPane();
    ASSERT_TRUE(WaitFor([&] { return fix->FixType() == kFixRedEye; }));
    ASSERT_TRUE(m_pane->GetActiveView()->GetParent()->IsWindowVisible()) << "fix mode shows no strip";
    ASSERT_TRUE(ClickAt(inStrip(faceId)));
    ASSERT_TRUE(WaitFor([&] { return canvas->GetMediaId() == faceId && canvas->DisplayedPicture(); }));
    ASSERT_TRUE(Xdotool(dragOnPicture(canvas, POINT{kFaceRect.left, kFaceRect.top}, POINT{kFaceRect.right, 130})));
    ASSERT_TRUE(WaitFor([&] { return canvas->HasUnsavedFixes(); })) << "the eyes were not fixed";

    const std::string question = theApp.LoadUIString(13042, nullptr);
    std::vector<std::string> press = {"mousemove"};
    for (const std::string& c : xy(inStrip(plainId)))
        press.push_back(c);
    press.insert(press.end(), {"sleep", "0.2", "mousedown", "1", "sleep", "0.5", "mouseup", "1"});
    const SBoxAnswer kept = AnswerBoxOnX(press, "Cancel", nullptr);
    ASSERT_TRUE(kept.opened) << "no question came";
    EXPECT_TRUE(kept.answered) << "the question did not take the click on its Cancel";
    EXPECT_EQ(kept.text, question);
    EXPECT_EQ(canvas->GetMediaId(), faceId);
    EXPECT_TRUE(canvas->HasUnsavedFixes());
    EXPECT_EQ(m_pane->GetFirstSelected(), faceId);

    std::vector<std::string> click = {"mousemove"};
    for (const std::string& c : xy(inStrip(plainId)))
        click.push_back(c);
    click.insert(click.end(), {"sleep", "0.2", "click", "1"});
    const SBoxAnswer dropped = AnswerBoxOnX(click, "No", nullptr);
    EXPECT_TRUE(dropped.answered) << "the question did not take the click on its No";
    EXPECT_EQ(dropped.text, question);
    EXPECT_TRUE(WaitFor([&] { return canvas->GetMediaId() == plainId; }));
    EXPECT_FALSE(canvas->HasUnsavedFixes());
    EXPECT_EQ(CTempFolder::Get(face), faceBytes);
    EXPECT_FALSE(fs::exists(folder + "/face_fixed.jpg"));
}

// In art album mode the same: two of three pictures selected on the album page and one of them
// dragged into another program, which receives exactly the two files as URIs.
TEST_F(BrowseOnX, SelectedPicturesDraggedOutOfAnAlbumPageArriveAsFileUris)
{
    const std::map<std::string, std::uint32_t> pictures = MakePictures(m_home.Path("Album photos"), 3);
    ASSERT_EQ(pictures.size(), 3u);
    StartProgram(m_home.Path("Album photos"), 3);
    const POINT target = StartPeer({TAVELOR_DROP_TARGET, "uris", std::to_string(kPeer.x), std::to_string(kPeer.y)});

    m_pane->SetAlbumMode(1);
    ASSERT_TRUE(m_pane->IsAlbumMode());
    auto* album = dynamic_cast<CAlbumModeMediaView*>(m_pane->Active());
    ASSERT_NE(album, nullptr);
    CMediaItemList* list = m_pane->GetItemList();
    ASSERT_EQ(list->GetCount(), 3);
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i) {
        list->SetItemSelected(list->GetAt(i), i != 1);
        for (const auto& [path, colour] : pictures)
            if (i != 1 && g_mediaLibrary->FindMedia(path.c_str()) == list->GetAt(i))
                expected.push_back(FileUri(path));
    }
    ASSERT_EQ(expected.size(), 2u);
    album->InvalidateRect(nullptr, FALSE);
    const std::vector<MediaId> order{list->GetAt(0), list->GetAt(1), list->GetAt(2)};

    // The middle of the picture of list position 2 on the shown page, found through the view's own
    // hit test once the page is drawn.
    POINT from{-1, -1};
    ASSERT_TRUE(WaitFor([&] {
        RECT client{};
        album->GetClientRect(&client);
        int left = -1, right = -1, top = -1, bottom = -1;
        for (int y = client.top; y < client.bottom; y += 4)
            for (int x = client.left; x < client.right; x += 4) {
                int page = 0, item = -1, kind = 0;
                if (album->HitTest(x, y, &page, &item, &kind) && item >= 0 && album->ListPosition(item) == 2) {
                    left = left < 0 ? x : std::min(left, x), right = std::max(right, x);
                    top = top < 0 ? y : std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        if (left < 0)
            return false;
        from = POINT{(left + right) / 2, (top + bottom) / 2};
        return true;
    })) << "the album page shows no picture of position 2";
    album->ClientToScreen(&from);
    ASSERT_TRUE(Drag(from, target));
    ASSERT_TRUE(WaitFor([&] { return !PeerSaid("done").empty(); })) << "nothing was dropped on the other program";

    std::vector<std::string> uris = PeerSaid("uri ");
    std::sort(uris.begin(), uris.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(uris, expected);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(list->GetAt(i), order[static_cast<std::size_t>(i)]) << "a drag out keeps the page's order";
}

namespace {

// The clipboard's content of the MIME type as a program of the desktop pastes it (xclip); the
// program's events run meanwhile, since it is the one that answers.
std::string ClipboardAs(const std::string& out, const std::string& type)
{
    const pid_t pid = SpawnProcess({"bash", "-c", "xclip -o -selection clipboard -t " + ShellQuote(type) + " >" +
                                                      ShellQuote(out) + " 2>&1"},
                                   {}, {});
    if (pid <= 0)
        return "xclip did not start";
    int status = 0;
    bool ended = false;
    if (!PumpMessagesUntil([&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; }, kWaitMs)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return CTempFolder::Get(out);
}

} // namespace

// The shortcuts the list's menus show, pressed over the list: Ctrl+A selects every media, Ctrl+D
// none, Ctrl+C puts the selected file on the clipboard as a file manager pastes it
// (text/uri-list), Ctrl+R and Ctrl+L turn the selected picture's file a quarter each way.
TEST_F(BrowseOnX, ControlKeysOfTheListDoWhatTheMenusSay)
{
    if (std::system("command -v xclip >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xclip is not installed: the clipboard cannot be read";
    const std::map<std::string, std::uint32_t> pictures = MakePictures(m_home.Path("Keys"), 3);
    ASSERT_EQ(pictures.size(), 3u);
    StartProgram(m_home.Path("Keys"), 3);
    CMediaItemList* list = m_pane->GetItemList();
    const std::string first = pictures.begin()->first; // picture0.jpg, 320 x 240
    const MediaId id = g_mediaLibrary->FindMedia(first.c_str());
    int at = -1;
    for (int i = 0; i < list->GetCount(); ++i)
        if (list->GetAt(i) == id)
            at = i;
    ASSERT_GE(at, 0);

    ASSERT_TRUE(ClickAt(OnScreen(at)));
    ASSERT_TRUE(WaitFor([&] { return list->GetSelectedCount() == 1; }));
    ASSERT_TRUE(Xdotool({"key", "ctrl+a"}));
    EXPECT_TRUE(WaitFor([&] { return list->GetSelectedCount() == 3; })) << list->GetSelectedCount();
    ASSERT_TRUE(Xdotool({"key", "ctrl+d"}));
    EXPECT_TRUE(WaitFor([&] { return list->GetSelectedCount() == 0; })) << list->GetSelectedCount();

    // A second click on the same cell could make a double click, which opens the editor.
    list->SelectRange(at, at);
    ASSERT_TRUE(WaitFor([&] { return list->GetSelectedCount() == 1 && list->GetFirstSelected(0) == id; }));
    ASSERT_TRUE(Xdotool({"key", "ctrl+c"}));
    std::string uris = ClipboardAs(m_home.Path("clipboard.txt"), "text/uri-list");
    while (!uris.empty() && (uris.back() == '\n' || uris.back() == '\r'))
        uris.pop_back();
    EXPECT_EQ(uris, FileUri(first));

    const auto size = [&] { return RunCommand("identify -format '%w %h' " + ShellQuote(first)); };
    ASSERT_EQ(size(), "320 240");
    ASSERT_TRUE(Xdotool({"key", "ctrl+r"}));
    EXPECT_TRUE(WaitFor([&] { return size() == "240 320"; })) << size();
    ASSERT_TRUE(Xdotool({"key", "ctrl+l"}));
    EXPECT_TRUE(WaitFor([&] { return size() == "320 240"; })) << size();
}

// After the fix tools were opened and left with a Back (the fix pane's, or the back pane's over the
// top bar), the Browse button and the Escape key still lead back to the list (the button was left
// disabled and the key did nothing, and only a double click on the picture returned).
TEST_F(BrowseOnX, BrowseReturnsFromEditingAfterFixBack)
{
    ASSERT_EQ(MakePictures(m_home.Path("Back"), 2).size(), 2u);
    StartProgram(m_home.Path("Back"), 2);
    const auto browse = [&] { return ClickAt(Middle(m_pane->layout.FindControl("Browse"))); };
    const auto escape = [&] { return Xdotool({"key", "Escape"}); };
    const struct
    {
        const char* way;
        bool backPane;
        std::function<bool()> leave;
    } ways[] = {
        {"the fix pane's Back, then the Browse button", false, browse},
        {"the fix pane's Back, then Escape", false, escape},
        {"the back pane's Back, then Escape", true, escape},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.way);
        ASSERT_TRUE(ClickAt(OnScreen(0)));
        ASSERT_TRUE(ClickAt(Middle(m_pane->layout.FindControl("Edit"))));
        ASSERT_TRUE(WaitFor([&] { return m_pane->IsEditMode() && m_pane->GetImageEditPane(); }));
        ASSERT_TRUE(ClickAt(Middle(m_pane->GetImageEditPane()->layout.FindControl("Fix"))));
        CEditContainer* container = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            container = m_pane->GetFixContainer();
            return container && container->FixPane() && container->IsWindowVisible();
        }));
        CWnd* back = w.backPane ? static_cast<CWnd*>(container->BackPane()->layout.FindControl("Back"))
                                : static_cast<CWnd*>(container->FixPane()->layout.FindControl("Back"));
        ASSERT_TRUE(ClickAt(Middle(back)));
        ASSERT_TRUE(WaitFor([&] { return m_pane->IsFixMode() == 0; }));
        ASSERT_EQ(m_pane->IsEditMode(), 1);
        ASSERT_TRUE(w.leave());
        EXPECT_TRUE(WaitFor([&] { return m_pane->IsEditMode() == 0; })) << w.way << " after Fix > Back";
    }
}

// A tick of the Tags tab clicked with the pointer is on the screen as soon as the click's events
// have run (it was drawn only with the next click), and so is its removal; two quick clicks on the
// box are two toggles, not a double click that leaves the first one standing. The box's two looks
// are taken first from whole repaints of the panel (hidden and shown again).
TEST_F(BrowseOnX, ATagsTickIsDrawnWithTheClickThatSetsIt)
{
    ASSERT_EQ(MakePictures(m_home.Path("Ticks"), 2).size(), 2u);
    StartProgram(m_home.Path("Ticks"), 2);
    CLeftPane* left = GetMainFrame()->LeftPane();
    ASSERT_NE(left, nullptr);
    left->ShowTreeMode(0);
    CTagTreeView* tags = left->TagTree();
    ASSERT_NE(tags, nullptr);
    ASSERT_TRUE(WaitFor([&] { return tags->IsWindowVisible() && tags->GetRootItem() != nullptr; }));
    HTREEITEM item = tags->GetChildItem(tags->GetRootItem());
    ASSERT_NE(item, nullptr) << "the first field of the panel has a tag";
    tags->EnsureVisible(item);
    Pump();
    RECT box{};
    ASSERT_TRUE(tags->GetCheckRect(item, &box));
    POINT topLeft{box.left, box.top}, bottomRight{box.right, box.bottom};
    tags->ClientToScreen(&topLeft);
    tags->ClientToScreen(&bottomRight);
    const RECT onScreen{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
    const POINT middle{(onScreen.left + onScreen.right) / 2, (onScreen.top + onScreen.bottom) / 2};
    const int width = onScreen.right - onScreen.left, height = onScreen.bottom - onScreen.top;
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    const auto shown = [&] {
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        if (!ReadScreenPixels(onScreen, pixels.data(), width * 4))
            pixels.clear();
        for (std::uint32_t& p : pixels)
            p &= 0xFFFFFF;
        return pixels;
    };
    const auto repainted = [&] {
        tags->ShowWindow(SW_HIDE);
        Pump(100);
        tags->ShowWindow(SW_SHOW);
        std::vector<std::uint32_t> last;
        // The same pixels twice in a row: the repaint has reached the screen.
        EXPECT_TRUE(WaitFor([&] {
            std::vector<std::uint32_t> now = shown();
            const bool settled = !now.empty() && now == last;
            last = std::move(now);
            Pump(50);
            return settled;
        }));
        return last;
    };
    ASSERT_FALSE(tags->GetCheck(item));
    const std::vector<std::uint32_t> clear = repainted();
    ASSERT_FALSE(clear.empty()) << "the screen cannot be read back";
    tags->SetCheck(item, TRUE);
    const std::vector<std::uint32_t> ticked = repainted();
    tags->SetCheck(item, FALSE);
    ASSERT_EQ(repainted(), clear);
    ASSERT_NE(ticked, clear) << "a tick looks like no tick";

    // Bounded waits: a tick that is never drawn fails here instead of waiting for the next click.
    const auto drawnAs = [&](const std::vector<std::uint32_t>& look) {
        return PumpMessagesUntil([&] { return shown() == look; }, 20000);
    };
    ASSERT_TRUE(ClickAt(middle));
    ASSERT_TRUE(WaitFor([&] { return tags->GetCheck(item) != FALSE; }));
    EXPECT_TRUE(drawnAs(ticked)) << "the tick is not drawn after the click that set it";
    // Past the double-click time, so this is a click of its own.
    ASSERT_TRUE(Xdotool({"sleep", "1", "click", "1"}));
    ASSERT_TRUE(WaitFor([&] { return tags->GetCheck(item) == FALSE; }));
    EXPECT_TRUE(drawnAs(clear)) << "the tick stays drawn after the click that cleared it";

    // Delete right after the clicks asks a question (answered No): once it is asked, the clicks
    // before it have been handled.
    static int asked;
    asked = 0;
    tags->askUser = [](CWnd*, const char*) { return ++asked, 0; };
    tags->SetFocus();
    ASSERT_TRUE(Xdotool({"sleep", "1", "click", "--repeat", "2", "--delay", "80", "1", "key", "Delete"}));
    ASSERT_TRUE(WaitFor([&] { return asked > 0; }));
    EXPECT_FALSE(tags->GetCheck(item)) << "two quick clicks on the box are two toggles";
    EXPECT_TRUE(drawnAs(clear));
}

// The other keys the selection menu shows, pressed over the list with a picture selected: F2 starts
// the slideshow (Escape ends it), Ctrl+I opens the fix tools, Ctrl+P the print workspace. They did
// nothing from the list.
TEST_F(BrowseOnX, SelectionMenuKeysRunTheirCommandsFromTheList)
{
    ASSERT_EQ(MakePictures(m_home.Path("Menu keys"), 2).size(), 2u);
    StartProgram(m_home.Path("Menu keys"), 2);
    CMediaItemList* list = m_pane->GetItemList();
    // A click of its own on the first picture each time (a pause first, so never a double click).
    const auto selectFirst = [&] {
        ASSERT_TRUE(Xdotool({"sleep", "1"}));
        ASSERT_TRUE(ClickAt(OnScreen(0)));
        ASSERT_TRUE(WaitFor([&] { return list->GetSelectedCount() == 1 && list->IsSelectedAt(0); }));
    };

    selectFirst();
    ASSERT_TRUE(Xdotool({"key", "F2"}));
    EXPECT_TRUE(WaitFor([&] { return theApp.IsEnjoyShowing(); })) << "F2 starts the slideshow";
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitFor([&] { return !theApp.IsEnjoyShowing(); }));

    selectFirst();
    ASSERT_TRUE(Xdotool({"key", "ctrl+i"}));
    EXPECT_TRUE(WaitFor([&] { return m_pane->IsFixMode() != 0; })) << "Ctrl+I opens the fix tools";
    CEditContainer* container = m_pane->GetFixContainer();
    ASSERT_TRUE(container && container->FixPane());
    ASSERT_TRUE(ClickAt(Middle(container->FixPane()->layout.FindControl("Back"))));
    ASSERT_TRUE(WaitFor([&] { return m_pane->IsFixMode() == 0; }));
    ASSERT_TRUE(Xdotool({"key", "Escape"}));
    ASSERT_TRUE(WaitFor([&] { return m_pane->IsEditMode() == 0; }));

    selectFirst();
    ASSERT_TRUE(Xdotool({"key", "ctrl+p"}));
    EXPECT_TRUE(WaitFor([&] { return GetMainFrame()->OutputWindow() != nullptr; })) << "Ctrl+P opens printing";
}
