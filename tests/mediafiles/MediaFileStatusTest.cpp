#include "Main/mediafiles/MediaFileStatus.h"
#include "tests/mediafiles/FakeShellServices.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

// Whether a media is usable from its file, by its status and kind; only a file known to be gone
// is marked missing: not for a missing path argument, not for a name the system cannot look up.
TEST(MediaFileStatus, Unavailable)
{
    CTempFolder folder;
    const std::string present = folder.Put("here.jpg", "x");
    const std::string gone = folder.Path("gone.jpg");
    const std::string unreadable = folder.Path(std::string(300, 'n') + ".jpg");
    struct SCase
    {
        const char* name;
        int status;
        int kind;
        std::string path;
        bool passPath;
        int answer;
        int statusAfter;
    };
    const SCase cases[] = {
        {"picture on a disc, disc out", 2, eMediaPicture, gone, true, 0, 2},
        {"video on a disc, disc out", 2, eMediaVideo, gone, true, 1, 2},
        {"video on a disc, disc in", 2, eMediaVideo, present, true, 0, 2},
        {"marked missing", 1, eMediaPicture, present, true, 1, 1},
        {"present and there", 0, eMediaPicture, present, true, 0, 0},
        {"present but gone: marked", 0, eMediaPicture, gone, true, 1, 1},
        {"no path given: not marked", 0, eMediaPicture, gone, false, 1, 0},
        {"name the system refuses: not marked", 0, eMediaPicture, unreadable, true, 1, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFakeShellLibrary library;
        SetShellServices(&library, nullptr);
        library.media[7] = {c.status, c.kind, c.path};
        EXPECT_EQ(IsMediaFileUnavailable(7, c.passPath ? c.path.c_str() : nullptr), c.answer);
        EXPECT_EQ(library.media[7].status, c.statusAfter);
    }
    CFakeShellLibrary library;
    SetShellServices(&library, nullptr);
    EXPECT_EQ(IsMediaFileUnavailable(99, present.c_str()), 1);
    EXPECT_TRUE(library.statusWrites.empty());
    SetShellServices(nullptr, nullptr);
}

// The mark follows the file both ways, never for a media on a disc, never on an uncertain lookup.
TEST(MediaFileStatus, UpdateMissingMark)
{
    CTempFolder folder;
    const std::string present = folder.Put("here.jpg", "x");
    const std::string gone = folder.Path("gone.jpg");
    const std::string unreadable = folder.Path(std::string(300, 'n') + ".jpg");
    struct SCase
    {
        int status;
        std::string path;
        int answer;
        int statusAfter;
    };
    const SCase cases[] = {{1, present, 1, 0}, {1, gone, 0, 1}, {0, gone, 1, 1},
                           {0, present, 0, 0}, {2, gone, 0, 2}, {0, unreadable, 0, 0}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.path.substr(c.path.size() - 8));
        CFakeShellLibrary library;
        SetShellServices(&library, nullptr);
        library.media[1] = {c.status, eMediaPicture, c.path};
        EXPECT_EQ(UpdateMissingMark(1, c.path.c_str()), c.answer);
        EXPECT_EQ(library.media[1].status, c.statusAfter);
    }
    EXPECT_EQ(UpdateMissingMark(1, nullptr), 0);
    SetShellServices(nullptr, nullptr);
}

// Clearing the mark and renewing the information redraw the view only when something changed.
TEST(MediaFileStatus, ClearAndRefresh)
{
    CTempFolder folder;
    const std::string photo = folder.Put("photo.jpg", "not really a picture");
    CFakeShellLibrary library;
    CFakeShellFrame frame;
    SetShellServices(&library, &frame);
    library.media[1] = {1, eMediaPicture, photo};
    ClearMissingMark(1, 1, 0);
    EXPECT_EQ(library.media[1].status, 0);
    EXPECT_EQ(frame.refreshes, 1);
    ClearMissingMark(1, 1, 0);
    EXPECT_EQ(frame.refreshes, 1);

    // The recorded time differs from the file's: renewed once.
    EXPECT_EQ(RefreshMediaFileInfo(1), 1);
    EXPECT_EQ(frame.updates, 1);
    EXPECT_EQ(RefreshMediaFileInfo(42), -1);
    library.media[2] = {0, eMediaPicture, folder.Path("gone.jpg")};
    EXPECT_EQ(RefreshMediaFileInfo(2), -1);
    ClearMissingMark(1, 1, 1);
    EXPECT_EQ(frame.refreshes, 2);
    SetShellServices(nullptr, nullptr);
}
