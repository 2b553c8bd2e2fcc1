#include "Main/import/model/DefaultFolders.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

// The first start's folders from a fake home: which user-dirs.dirs entries count, how "$HOME" is
// read, which folders are turned off or missing, and the fallback without the file.
TEST(DefaultFolders, FromUserDirsInAFakeHome)
{
    struct Case {
        const char* name;
        std::optional<std::string> userDirs; // no file when absent
        std::vector<std::string> folders; // made under the home ("" is the home itself)
        std::vector<std::string> expected; // under the home; "/abs..." stays as it is
    };
    const Case cases[] = {
        {"no file: the usual names that exist", std::nullopt, {"Pictures", "Music", "Downloads"}, {"Pictures", "Music"}},
        {"no file and none of them: the home", std::nullopt, {"Work"}, {""}},
        {"file naming nothing that exists: nothing", "# empty\n", {"Work"}, {}},
        {"relative $HOME paths, all four, in kind order",
         "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\nXDG_MUSIC_DIR=\"$HOME/Tunes\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Films/\"\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n",
         {"Docs", "Tunes", "Films", "Bilder"},
         {"Bilder", "Films", "Tunes", "Docs"}},
        {"unquoted, \"~\" and relative values are invalid; a missing entry is its usual name",
         "XDG_PICTURES_DIR=$HOME/Bilder\nXDG_VIDEOS_DIR=\"~/Films\"\nXDG_MUSIC_DIR=\"Tunes\"\n"
         "  XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\r\n",
         {"Bilder", "Films", "Tunes", "Docs", "Pictures", "Videos", "Music"},
         {"Pictures", "Videos", "Music", "Docs"}},
        {"pointing at the home itself turns a folder off",
         "XDG_PICTURES_DIR=\"$HOME/\"\nXDG_VIDEOS_DIR=\"$HOME\"\nXDG_MUSIC_DIR=\"$HOME/Music\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n",
         {"Pictures", "Videos", "Music"},
         {"Music"}},
        {"$HOMEX is not $HOME; the last valid entry counts",
         "XDG_PICTURES_DIR=\"$HOMEX/P\"\nXDG_MUSIC_DIR=\"$HOME/A\"\nXDG_MUSIC_DIR=\"$HOME/B\"\n"
         "XDG_VIDEOS_DIR=\"$HOME/Missing\"\nXDG_DOCUMENTS_DIR=\"$HOME/Missing\"\n",
         {"Pictures", "A", "B", "Videos", "Documents"},
         {"Pictures", "B"}},
        {"one folder for several kinds, and one inside another, is taken once",
         "XDG_PICTURES_DIR=\"$HOME/Media/Photos\"\nXDG_VIDEOS_DIR=\"$HOME/Media\"\n"
         "XDG_MUSIC_DIR=\"$HOME/Media\"\nXDG_DOCUMENTS_DIR=\"$HOME/Media/Photos\"\n",
         {"Media/Photos"},
         {"Media"}},
        {"a sibling with a longer name is not inside",
         "XDG_PICTURES_DIR=\"$HOME/Med\"\nXDG_VIDEOS_DIR=\"$HOME/Media\"\nXDG_MUSIC_DIR=\"$HOME/\"\n"
         "XDG_DOCUMENTS_DIR=\"$HOME/\"\n",
         {"Med", "Media"},
         {"Med", "Media"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        const std::string home = dir.Path("home");
        std::filesystem::create_directories(home);
        for (const std::string& folder : c.folders)
            std::filesystem::create_directories(home + "/" + folder);
        const std::string file = dir.Path("user-dirs.dirs");
        if (c.userDirs)
            dir.Put("user-dirs.dirs", *c.userDirs);
        std::vector<std::string> expected;
        for (const std::string& folder : c.expected)
            expected.push_back(folder.empty() ? home : home + "/" + folder);
        EXPECT_EQ(DefaultMediaFolders(home, file), expected);
        EXPECT_EQ(DefaultMediaFolders(home + "/", file), expected) << "a home with a trailing slash";
    }

    // An absolute entry outside the home is taken as it is; no home, no folders.
    CTempFolder dir;
    const std::string outside = dir.Path("data/photos");
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(dir.Path("home"));
    dir.Put("user-dirs.dirs", "XDG_PICTURES_DIR=\"" + outside + "/\"\n");
    EXPECT_EQ(DefaultMediaFolders(dir.Path("home"), dir.Path("user-dirs.dirs")), std::vector<std::string>{outside});
    EXPECT_TRUE(DefaultMediaFolders("", dir.Path("user-dirs.dirs")).empty());
}

} // namespace
