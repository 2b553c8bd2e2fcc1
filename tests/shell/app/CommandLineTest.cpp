#include "Main/shell/app/CommandLine.h"
#include "tests/shell/frame/RecordingTarget.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>


// Each form of the command line leads to its one action; the switches match in any case while
// the paths keep theirs.
TEST(CommandLine, FormsTable)
{
    struct SCase
    {
        const char* name;
        const char* line;
        int answer;
        const char* actions;
    };
    const SCase cases[] = {
        {"drive", "-i \"/media/usb\"", 1, "drive:/media/usb"},
        {"drive switch in upper case, path with blank", "-I \"/media/USB Stick\"", 1, "drive:/media/USB Stick"},
        {"disc", "-i \"/media/cdrom/DCIM\"", 1, "disc:/media/cdrom/DCIM"},
        {"neither drive nor disc falls to the file list", "-i \"/home/Me/Pics\"", 0, "files:/home/Me/Pics"},
        {"-i after the fourth character is no switch", "abcd -i \"/media/usb\"", 0, "files:/media/usb"},
        {"-i without its closing quote", "-i \"/media/usb", 0, ""},
        {"quoted database", "\"/home/Me/My Library/Media.HMD\"", 1, "hmd:/home/Me/My Library/Media.HMD"},
        {"unquoted database keeps its blanks", "/home/Me/My Library/Media.hmd", 1, "hmd:/home/Me/My Library/Media.hmd"},
        {"a word before the database", "open /home/Me/Media.hmd", 1, "hmd:/home/Me/Media.hmd"},
        {"database wins over project", "\"/p/Story.hws\" \"/d/Media.hmd\"", 1, "hmd:/d/Media.hmd"},
        {"project", "-Language 1 \"/p/My Story.HWS\"", 1, "hws:/p/My Story.HWS"},
        {"embedding", "-Embedding \"/x/A b.JPG\" \"/x/C.png\"", 0, "files:/x/A b.JPG|/x/C.png"},
        {"embedding in lower case, unquoted", "-embedding /x/Photo.jpg /x/Two.PNG", 0, "files:/x/Photo.jpg|/x/Two.PNG"},
        {"language then files", "-Language 1 \"/x/My Pic.JPG\"", 0, "files:/x/My Pic.JPG"},
        {"language without files", "-Language 1", 0, ""},
        {"language in lower case", "-language 0 /x/Upper/IMG_0001.JPG", 0, "files:/x/Upper/IMG_0001.JPG"},
        {"plain list, short words dropped", "/x/a.jpg ab /x/B.PNG", 0, "files:/x/a.jpg|/x/B.PNG"},
        {"quoted list with blanks and upper case", "\"/Home/My Photos/IMG 1.JPG\" \"/Home/B.jpeg\"", 0,
         "files:/Home/My Photos/IMG 1.JPG|/Home/B.jpeg"},
        {"empty", "", 0, ""},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingTarget target;
        target.kinds = {{"/media/usb", 4}, {"/media/USB Stick", 4}, {"/media/cdrom/DCIM", 5}};
        EXPECT_EQ(ProcessCommandLine(c.line, target), c.answer);
        EXPECT_EQ(target.actions, c.actions);
    }
}

// The path search walks back from the extension to a quote, to a "/" after a blank, or to the
// start, and keeps the line's case.
TEST(CommandLine, FindFileArgument)
{
    std::string out;
    EXPECT_EQ(FindFileArgument("x \"/A B/Lib.HMD\" y", ".hmd", out), 1);
    EXPECT_EQ(out, "/A B/Lib.HMD");
    EXPECT_EQ(FindFileArgument("/A B/Lib.hmd", ".hmd", out), 1);
    EXPECT_EQ(out, "/A B/Lib.hmd");
    EXPECT_EQ(FindFileArgument("Lib.hmd", ".HMD", out), 1);
    EXPECT_EQ(out, "Lib.hmd");
    EXPECT_EQ(FindFileArgument("/a/b.jpg", ".hmd", out), 0);
}

// Only a name that ends in the extension is a library or a project: folders named "trip.hmd-photos"
// or "x.hws", or ending so, are files to import, and a later path that does end so is still found.
TEST(CommandLine, ExtensionMustEndAFileName)
{
    CTempFolder temp;
    const std::string library = temp.Path("trip.hmd");
    std::filesystem::create_directories(library);
    struct SCase
    {
        std::string line;
        const char* extension;
        const char* found; // null: none
    };
    const SCase cases[] = {
        {"\"/home/u/trip.hmd-photos\"", ".hmd", nullptr},
        {"\"/home/u/a.hws.d/x.jpg\"", ".hws", nullptr},
        {"\"/home/u/trip.hmd-photos/\" \"/home/u/Lib.hmd\"", ".hmd", "/home/u/Lib.hmd"},
        {"\"" + library + "\"", ".hmd", nullptr},
        {"/home/u/Story.HWS -x", ".hws", "/home/u/Story.HWS"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.line);
        std::string out;
        EXPECT_EQ(FindFileArgument(c.line.c_str(), c.extension, out), c.found ? 1 : 0);
        if (c.found) {
            EXPECT_EQ(out, c.found);
        }
    }
    // The whole command line of such a folder imports it.
    CRecordingTarget target;
    const char* argv[] = {"tavelor", "/home/u/trip.hmd-photos", library.c_str()};
    ProcessCommandLine(JoinCommandLine(3, argv).c_str(), target);
    EXPECT_EQ(target.actions, "files:/home/u/trip.hmd-photos|" + library);
}

// The arguments become one line in the form the parsing reads: paths absolute and quoted, the
// switches and the language number as they are, and an argument with a quote left out.
TEST(CommandLine, JoinCommandLine)
{
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    const char* argv[] = {"tavelor", "-Language", "1", "rel/My Photo.JPG", "/abs/./b.png", "bad\"name.jpg",
                          "-i", "/media/usb", "Uninstall"};
    std::string line = JoinCommandLine(static_cast<int>(std::size(argv)), argv);
    EXPECT_EQ(line, std::string("-Language 1 \"") + cwd + "/rel/My Photo.JPG\" \"/abs/b.png\" -i \"/media/usb\" Uninstall");
    EXPECT_EQ(JoinCommandLine(1, argv), "");

    CRecordingTarget target;
    const char* files[] = {"tavelor", "/x/Short.jpg", "/x/With Blank.PNG"};
    ProcessCommandLine(JoinCommandLine(3, files).c_str(), target);
    EXPECT_EQ(target.actions, "files:/x/Short.jpg|/x/With Blank.PNG");
}

// Only the top folder of a mounted removable drive counts; floppy letters and ordinary folders
// never do.
TEST(CommandLine, IsRemovableDrive)
{
    EXPECT_EQ(IsRemovableDrive("A:\\"), 0);
    EXPECT_EQ(IsRemovableDrive("/"), 0);
    EXPECT_EQ(IsRemovableDrive("/tmp"), 0);
    EXPECT_EQ(IsRemovableDrive(""), 0);
    EXPECT_EQ(IsRemovableDrive(nullptr), 0);
}
