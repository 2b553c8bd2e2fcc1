/*
 * Checks where the program finds and creates its per-user, temporary and module folders, and that
 * registry values are stored in the user folder. Tests built on the fixture run with a home inside
 * a test folder and no XDG variables, so they neither read nor write the real user's settings. The
 * other tests use the environment as it is. The environment belongs to the whole process, so the
 * fixture saves it before each of its tests and restores it afterwards.
 */
#include "Platform/base/Folders.h"
#include "Platform/base/Registry.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

namespace {

// Points HOME and the XDG variables into a test folder for one test.
class FoldersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All four values are copied before the first change, since setenv may invalidate what
        // getenv returned. An empty optional records a variable that was not set, which differs
        // from one set to an empty text.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("HOME", m_dir.Path("home").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("XDG_CACHE_HOME");
        std::filesystem::create_directories(m_dir.Path("home/.config"));
    }
    void TearDown() override
    {
        for (auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

    // Lives until after TearDown, so HOME no longer points here when the folder object is
    // destroyed.
    CTempFolder m_dir;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace

// The base directories: the variables when absolute, else the home defaults.
TEST_F(FoldersTest, BaseDirectories)
{
    std::string home = m_dir.Path("home");
    EXPECT_EQ(GetDataFolder(), home + "/.local/share/Dravisk");
    EXPECT_EQ(GetUserFolder(), home + "/.config/Dravisk");
    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    ::setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
    // The same call gave the home default above, so the variable must be read on each call and not
    // remembered from the first.
    EXPECT_EQ(GetDataFolder(), "/srv/data/Dravisk");
    EXPECT_EQ(GetUserFolder(), home + "/.config/Dravisk");
    std::string out;
    ASSERT_TRUE(GetShellFolder(eShellBurnStaging, out, false));
    EXPECT_EQ(out, home + "/.cache/Dravisk/Burn");
    // True asks for the folder to be made as well; nothing in this test has created .cache before.
    ASSERT_TRUE(GetShellFolder(eShellBurnStaging, out, true));
    EXPECT_TRUE(std::filesystem::is_directory(out));
}

// The user folders come from user-dirs.dirs; missing or invalid entries mean the home folder.
TEST_F(FoldersTest, UserDirectories)
{
    std::string home = m_dir.Path("home");
    // $HOME is expanded only inside quotes, and the trailing slash of "/data/docs/" is dropped.
    m_dir.Put("home/.config/user-dirs.dirs",
              "# written by xdg-user-dirs-update\n"
              "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"
              "XDG_DOCUMENTS_DIR=\"/data/docs/\"\n"
              "XDG_MUSIC_DIR=\"~/Music\"\n"
              "XDG_VIDEOS_DIR=$HOME/Videos\n");
    struct Case {
        eShellFolder kind;
        std::string expected;
    };
    const Case cases[] = {
        {eShellPictures, home + "/Bilder"},
        {eShellDocuments, "/data/docs"},
        {eShellMusic, home}, // "~" is not valid there
        {eShellVideos, home}, // unquoted
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        std::string out;
        // An invalid entry still succeeds, with the home folder as its answer; only the unknown
        // kind 99 below fails.
        ASSERT_TRUE(GetShellFolder(c.kind, out, false));
        EXPECT_EQ(out, c.expected);
    }
    std::string out;
    // Creation is asked for only here, because this folder lies inside the test home while
    // /data/docs does not.
    ASSERT_TRUE(GetShellFolder(eShellPictures, out, true));
    EXPECT_TRUE(std::filesystem::is_directory(home + "/Bilder"));
    EXPECT_FALSE(GetShellFolder(static_cast<eShellFolder>(99), out, false));
}

// The temporary folder is private and the same on every call.
TEST(Folders, TempFolderIsPrivateAndStable)
{
    std::string temp = GetTempFolder();
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(GetTempFolder(), temp);
    struct stat st;
    ASSERT_EQ(::stat(temp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A module's folder: the executable for null or the program's own code; a library's own folder
// for an address inside it.
TEST(Folders, ModuleFolder)
{
    std::string exe = GetExecutableFolder();
    ASSERT_FALSE(exe.empty());
    EXPECT_EQ(GetModuleFolder(nullptr), exe);
    // Holds only while the platform code is linked into the test program itself; the malloc check
    // likewise needs a shared C library.
    EXPECT_EQ(GetModuleFolder(reinterpret_cast<const void*>(&GetModuleFolder)), exe);
    std::string libc = GetModuleFolder(reinterpret_cast<const void*>(&std::malloc));
    EXPECT_FALSE(libc.empty());
    EXPECT_NE(libc, exe);
    EXPECT_TRUE(std::filesystem::exists(libc));
}

// Folder chains: every missing parent is made.
TEST(Folders, CreateFolderChain)
{
    CTempFolder dir;
    // Doubled and trailing slashes add no level: a/b//c/ makes a/b/c.
    EXPECT_TRUE(CreateFolderChain(dir.Path("a/b//c/")));
    EXPECT_TRUE(std::filesystem::is_directory(dir.Path("a/b/c")));
    dir.Put("file", "x");
    // A regular file cannot serve as a parent.
    EXPECT_FALSE(CreateFolderChain(dir.Path("file/sub")));
    EXPECT_FALSE(CreateFolderChain(""));
}

// Registry values live in the per-user folder, keyed without case, and keep their text exactly.
TEST_F(FoldersTest, RegistryValuesLiveInTheUserFolder)
{
    EXPECT_TRUE(RegistrySetString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", "  /home/a b.bmp "));
    EXPECT_TRUE(RegistrySetString(HKEY_CURRENT_USER, "Software\\Dravisk", nullptr, "default"));
    std::string text;
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "control panel\\DESKTOP", "wallpaper", text));
    EXPECT_EQ(text, "  /home/a b.bmp ");
    // A null name and an empty name mean the same default value of the key.
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Software\\Dravisk", "", text));
    EXPECT_EQ(text, "default");
    EXPECT_TRUE(RegistrySetString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", ""));
    // A stored empty text counts as found, unlike the missing name below.
    ASSERT_TRUE(RegistryGetString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Wallpaper", text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(RegistryGetString(HKEY_LOCAL_MACHINE, "Control Panel\\Desktop", "Wallpaper", text));
    EXPECT_FALSE(RegistryGetString(HKEY_CURRENT_USER, "Control Panel\\Desktop", "Missing", text));
    EXPECT_FALSE(RegistrySetString(HKEY_CURRENT_USER, "Key", "Name", "two\nlines"));
    EXPECT_FALSE(RegistrySetString(static_cast<HKEY>(7), "Key", "Name", "x"));
    EXPECT_TRUE(std::filesystem::exists(m_dir.Path("home/.config/Dravisk/registry.ini")));
}
