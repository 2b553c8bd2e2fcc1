#include "Platform/base/AtomicFileWriter.h"
#include "Platform/base/FileLock.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/RuntimeFile.h"
#include "Platform/base/TextCodec.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8CutCases.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

// Copying keeps the content, the time and the permissions; failIfExists protects the target.
TEST(FileSystem, CopyKeepsContentTimeAndMode)
{
    CTempFolder dir;
    std::string from = dir.Put("a.jpg", std::string(200000, 'x') + "end");
    ::chmod(from.c_str(), 0640);
    struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, from.c_str(), times, 0);

    std::string to = dir.Path("b.jpg");
    ASSERT_TRUE(CopyFileTo(from.c_str(), to.c_str(), true));
    EXPECT_EQ(CTempFolder::Get(to), CTempFolder::Get(from));
    struct stat st;
    ASSERT_EQ(::stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    dir.Put("c.jpg", "old");
    EXPECT_FALSE(CopyFileTo(from.c_str(), dir.Path("c.jpg").c_str(), true));
    EXPECT_EQ(CTempFolder::Get(dir.Path("c.jpg")), "old");
    EXPECT_TRUE(CopyFileTo(from.c_str(), dir.Path("c.jpg").c_str(), false));
    EXPECT_EQ(CTempFolder::Get(dir.Path("c.jpg")), CTempFolder::Get(from));

    EXPECT_FALSE(CopyFileTo(dir.Path("missing").c_str(), dir.Path("d").c_str(), false));
    EXPECT_FALSE(CopyFileTo(dir.Path().c_str(), dir.Path("d").c_str(), false)); // a folder
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));
}

// Moving refuses an existing target; replacing works whether or not the target exists.
TEST(FileSystem, MoveAndReplace)
{
    CTempFolder dir;
    std::string a = dir.Put("a", "A");
    std::string b = dir.Put("b", "B");
    EXPECT_FALSE(MoveFileTo(a.c_str(), b.c_str()));
    EXPECT_TRUE(MoveFileTo(a.c_str(), dir.Path("c").c_str()));
    EXPECT_FALSE(PathExists(a.c_str()));
    EXPECT_EQ(CTempFolder::Get(dir.Path("c")), "A");

    EXPECT_TRUE(ReplaceFileWith(b.c_str(), dir.Path("c").c_str()));
    EXPECT_EQ(CTempFolder::Get(b), "A");
    std::string n = dir.Put("n", "N");
    EXPECT_TRUE(ReplaceFileWith(dir.Path("first-save").c_str(), n.c_str()));
    EXPECT_EQ(CTempFolder::Get(dir.Path("first-save")), "N");
    EXPECT_FALSE(ReplaceFileWith(b.c_str(), dir.Path("gone").c_str()));
    EXPECT_EQ(CTempFolder::Get(b), "A");
}

// The read-only attribute is the owner's write permission.
TEST(FileSystem, ReadOnlyAttribute)
{
    CTempFolder dir;
    std::string f = dir.Put("f", "x");
    bool readOnly = true;
    ASSERT_TRUE(IsReadOnly(f.c_str(), &readOnly));
    EXPECT_FALSE(readOnly);
    ASSERT_TRUE(SetReadOnly(f.c_str(), true));
    ASSERT_TRUE(IsReadOnly(f.c_str(), &readOnly));
    EXPECT_TRUE(readOnly);
    ASSERT_TRUE(SetReadOnly(f.c_str(), false));
    ASSERT_TRUE(IsReadOnly(f.c_str(), &readOnly));
    EXPECT_FALSE(readOnly);
    EXPECT_FALSE(IsReadOnly(dir.Path("missing").c_str(), &readOnly));
}

// Write protection asks every write bit, not only the owner's: a file its group may write is not
// protected, though it is read-only by the attribute.
TEST(FileSystem, WriteProtectionAsksEveryWriteBit)
{
    struct Case {
        const char* name;
        mode_t mode;
        bool writeProtected;
    };
    const Case cases[] = {
        {"owner writes", 0644, false}, {"nobody writes", 0444, true}, {"group writes", 0464, false},
        {"others write", 0446, false}, {"owner only", 0200, false},   {"no bits", 0000, true},
    };
    CTempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string f = dir.Put(c.name, "x");
        ASSERT_EQ(::chmod(f.c_str(), c.mode), 0);
        bool writeProtected = !c.writeProtected;
        ASSERT_TRUE(IsWriteProtected(f.c_str(), &writeProtected));
        EXPECT_EQ(writeProtected, c.writeProtected);
        ::chmod(f.c_str(), 0644);
    }
    bool writeProtected = false;
    EXPECT_FALSE(IsWriteProtected(dir.Path("missing").c_str(), &writeProtected));
}

// Patterns: "*" and "?", ASCII case ignored, "." and ".." never found.
TEST(FileSystem, FindsByPattern)
{
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*", "a", true},       {"*.jpg", "X.JPG", true}, {"*.jpg", "x.jpeg", false},
        {"a?c", "abc", true},   {"a?c", "ac", false},      {"*a*b*", "xxaxxbxx", true},
        {"*a*b", "ab_a", false}, {"", "", true},          {"**", "", true},
        {"a*", "b", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
        EXPECT_EQ(MatchFilePattern(c.pattern, c.name), c.match);
    }

    CTempFolder dir;
    dir.Put("one.jpg", "1");
    dir.Put("TWO.JPG", "22");
    dir.Put("three.png", "333");
    std::filesystem::create_directory(dir.Path("sub.jpg"));
    CFileFinder finder;
    std::set<std::string> found;
    for (bool ok = finder.First(dir.Path("*.jpg").c_str()); ok; ok = finder.Next())
        found.insert(finder.Name() + (finder.IsFolder() ? "/" : ":" + std::to_string(finder.Size())));
    EXPECT_EQ(found, (std::set<std::string>{"one.jpg:1", "TWO.JPG:2", "sub.jpg/"}));

    EXPECT_TRUE(finder.First(dir.Path("three.png").c_str()));
    EXPECT_EQ(finder.Path(), dir.Path("three.png"));
    EXPECT_FALSE(finder.Next());
    EXPECT_FALSE(finder.First(dir.Path("none.png").c_str()));
    EXPECT_FALSE(finder.First(dir.Path("missing/*").c_str()));
    EXPECT_FALSE(finder.First(dir.Path("..").c_str()));
}

// Atomic writes leave either the old or the new content and no temporary file.
TEST(FileSystem, WriteFileAtomically)
{
    CTempFolder dir;
    std::string path = dir.Path("x");
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), "new"));
    EXPECT_EQ(CTempFolder::Get(path), "new");
    ASSERT_TRUE(WriteFileAtomically(path.c_str(), ""));
    EXPECT_EQ(CTempFolder::Get(path), "");
    EXPECT_FALSE(WriteFileAtomically(dir.Path("no/x").c_str(), "y"));
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"x"});
    std::string content;
    EXPECT_TRUE(ReadWholeFile(path.c_str(), content, 10));
    dir.Put("big", std::string(11, 'b'));
    EXPECT_FALSE(ReadWholeFile(dir.Path("big").c_str(), content, 10));
    // The start of a file: the count or the whole file, whichever is shorter; the limit is the
    // whole file's.
    dir.Put("ten", "0123456789");
    EXPECT_TRUE(ReadFileStart(dir.Path("ten").c_str(), content, 10, 4));
    EXPECT_EQ(content, "0123");
    EXPECT_TRUE(ReadFileStart(dir.Path("ten").c_str(), content, 10, 40));
    EXPECT_EQ(content, "0123456789");
    EXPECT_FALSE(ReadFileStart(dir.Path("big").c_str(), content, 10, 4));
    EXPECT_FALSE(ReadFileStart(dir.Path("none").c_str(), content, 10, 4));
}

// A file written piece by piece replaces the old one only at Commit, with the old one's
// permissions; a writer given up, or one whose folder is missing, leaves the old file and no
// temporary file.
TEST(FileSystem, AtomicFileWriterReplacesOnlyAtCommit)
{
    CTempFolder dir;
    const std::string path = dir.Put("t.bin", "old");
    ::chmod(path.c_str(), 0640);
    {
        CAtomicFileWriter file(path.c_str());
        ASSERT_TRUE(file.Good());
        EXPECT_TRUE(file.Write("never"));
    }
    EXPECT_EQ(CTempFolder::Get(path), "old");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.bin"});

    // Pieces past the write-back step, and an empty one.
    std::string whole;
    {
        CAtomicFileWriter file(path.c_str());
        for (int i = 0; i < 9; ++i) {
            const std::string piece(std::size_t{700000} + static_cast<std::size_t>(i), static_cast<char>('a' + i));
            ASSERT_TRUE(file.Write(piece));
            whole += piece;
        }
        ASSERT_TRUE(file.Write(""));
        EXPECT_EQ(CTempFolder::Get(path), "old");
        ASSERT_TRUE(file.Commit());
        EXPECT_FALSE(file.Commit()) << "committed once";
    }
    EXPECT_TRUE(CTempFolder::Get(path) == whole);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.bin"});

    CAtomicFileWriter missing(dir.Path("no/x").c_str());
    EXPECT_FALSE(missing.Good());
    EXPECT_FALSE(missing.Write("y"));
    EXPECT_FALSE(missing.Commit());
}

// A prepared file waits, flushed, beside the target and takes its place only at Commit (also
// without the folder's flush); one given up after Prepare leaves no temporary file.
TEST(FileSystem, AtomicFileWriterPreparedWaitsForCommit)
{
    CTempFolder dir;
    const std::string path = dir.Put("t.bin", "old");
    {
        CAtomicFileWriter file(path.c_str());
        ASSERT_TRUE(file.Write("new"));
        ASSERT_TRUE(file.Prepare());
        EXPECT_EQ(CTempFolder::Get(path), "old");
        EXPECT_EQ(dir.Names().size(), 2u);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.bin"});
    CAtomicFileWriter file(path.c_str());
    ASSERT_TRUE(file.Write("new"));
    ASSERT_TRUE(file.Prepare());
    ASSERT_TRUE(file.Prepare());
    EXPECT_FALSE(file.Write("more")) << "a prepared file takes nothing more";
    ASSERT_TRUE(file.Commit(false));
    EXPECT_EQ(CTempFolder::Get(path), "new");
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"t.bin"});
}

// A lock tells whether its file is still the one at its path: not once it was deleted, or its
// folder moved away and made again with a lock file of its own, and not when none is held.
TEST(FileLock, StillAtPathUntilItsFileIsGone)
{
    const struct
    {
        const char* name;
        int change; // 0 none, 1 the file deleted, 2 the folder moved and made again, 3 unlocked
        bool still;
    } cases[] = {{"held", 0, true}, {"deleted", 1, false}, {"folder made again", 2, false}, {"unlocked", 3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        const std::string folder = dir.Path("lib");
        ASSERT_TRUE(CreateFolder(folder.c_str()));
        const std::string path = folder + "/Library.lock";
        CFileLock lock;
        ASSERT_TRUE(lock.Lock(path));
        if (c.change == 1) {
            ASSERT_EQ(::unlink(path.c_str()), 0);
        }
        if (c.change == 2) {
            ASSERT_EQ(::rename(folder.c_str(), dir.Path("moved").c_str()), 0);
            ASSERT_TRUE(CreateFolder(folder.c_str()));
            CFileLock other;
            EXPECT_TRUE(other.Lock(path)) << "the new folder's lock is free";
        }
        if (c.change == 3)
            lock.Unlock();
        EXPECT_EQ(lock.StillAtPath(), c.still);
    }
}

// Only a regular file is read whole, and nothing else holds the caller: a fifo no one writes, a
// device that never ends, a folder, a link to either. The read runs in a child that an alarm
// ends, so a reader that blocks fails instead of hanging the suite.
TEST(FileSystem, ReadWholeFileRefusesAllButRegularFiles)
{
    CTempFolder dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.Path("zero").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.Path("folder").c_str(), 0700), 0);
    dir.Put("plain", "abc");
    ASSERT_EQ(::symlink(dir.Path("plain").c_str(), dir.Path("link").c_str()), 0);
    const struct
    {
        const char* name;
        bool read;
    } cases[] = {{"fifo", false}, {"zero", false}, {"folder", false}, {"missing", false}, {"plain", true}, {"link", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path(c.name);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::alarm(20);
            std::string content;
            const bool read = ReadWholeFile(path.c_str(), content, 1 << 20);
            ::_exit(read ? (content == "abc" ? 1 : 2) : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the read did not end";
        EXPECT_EQ(WEXITSTATUS(status), c.read ? 1 : 0);
    }
}

// New files never take a name that exists: a unique name of the prefix and extension, private to
// its owner; an exclusive creation refuses any entry of the name, a dangling link included.
TEST(FileSystem, NewFilesNeverTakeAnExistingName)
{
    CTempFolder dir;
    std::set<std::string> made;
    for (int k = 0; k < 3; ++k) {
        std::string path;
        ASSERT_TRUE(CreateUniqueFile(dir.Path().c_str(), "menu", ".jpg", &path));
        made.insert(path);
        const std::string name = path.substr(dir.Path().size() + 1);
        EXPECT_EQ(name.size(), 14u) << name;
        EXPECT_EQ(name.substr(0, 4), "menu") << name;
        EXPECT_EQ(name.substr(10), ".jpg") << name;
        struct stat st;
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
    }
    EXPECT_EQ(made.size(), 3u);
    std::string none = "stale";
    EXPECT_FALSE(CreateUniqueFile(dir.Path("missing").c_str(), "burn", ".mpg", &none));
    EXPECT_TRUE(none.empty());

    const std::string fresh = dir.Path("fresh");
    EXPECT_TRUE(CreateNewFile(fresh.c_str()));
    EXPECT_FALSE(CreateNewFile(fresh.c_str()));
    ASSERT_EQ(::symlink(dir.Path("target").c_str(), dir.Path("link").c_str()), 0);
    EXPECT_FALSE(CreateNewFile(dir.Path("link").c_str()));
    EXPECT_FALSE(PathExists(dir.Path("target").c_str()));
    EXPECT_FALSE(CreateNewFile(dir.Path("missing/file").c_str()));
}

// A settings file that is a link: to a regular file the file is replaced and the link stays; to a
// fifo (standing in for /dev/zero, which the superuser could otherwise replace) only the link is.
TEST(FileSystem, AtomicWritesNeverReplaceADeviceBehindALink)
{
    CTempFolder dir;
    dir.Put("real.cfg", "old");
    ASSERT_EQ(::symlink(dir.Path("real.cfg").c_str(), dir.Path("Main.cfg").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir.Path("Main.cfg").c_str(), "new"));
    struct stat st;
    ASSERT_EQ(::lstat(dir.Path("Main.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(CTempFolder::Get(dir.Path("real.cfg")), "new");

    ASSERT_EQ(::mkfifo(dir.Path("device").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(dir.Path("device").c_str(), dir.Path("Other.cfg").c_str()), 0);
    ASSERT_TRUE(WriteFileAtomically(dir.Path("Other.cfg").c_str(), "settings"));
    ASSERT_EQ(::lstat(dir.Path("device").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the fifo was replaced";
    ASSERT_EQ(::lstat(dir.Path("Other.cfg").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(CTempFolder::Get(dir.Path("Other.cfg")), "settings");
}

// Whether this user may write a file.
TEST(FileSystem, CanWriteFile)
{
    CTempFolder dir;
    const std::string f = dir.Put("f.jpg", "x");
    EXPECT_TRUE(CanWriteFile(f.c_str()));
    EXPECT_FALSE(CanWriteFile(dir.Path("missing.jpg").c_str()));
    EXPECT_FALSE(CanWriteFile(""));
    ASSERT_EQ(::chmod(f.c_str(), 0444), 0);
    // The superuser may write every file of a writable file system.
    EXPECT_EQ(CanWriteFile(f.c_str()), ::geteuid() == 0);
}

// Runtime flags map to the open modes; handles are never 0.
TEST(RuntimeFile, FlagsReadsAndWrites)
{
    CTempFolder dir;
    std::string path = dir.Path("r");
    EXPECT_EQ(RuntimeOpen(path.c_str(), kRtReadOnly, 0), -1);
    int h = RuntimeOpen(path.c_str(), kRtBinary | kRtCreate | kRtExclusive | kRtReadWrite, 0666);
    ASSERT_GT(h, 0);
    EXPECT_EQ(RuntimeOpen(path.c_str(), kRtCreate | kRtExclusive | kRtWriteOnly, 0666), -1);
    EXPECT_EQ(RuntimeWrite(h, "hello", 5), 5);
    EXPECT_EQ(RuntimeLength(h), 5);
    EXPECT_EQ(RuntimeSeek(h, 1, 0), 1);
    char buf[8] = {};
    EXPECT_EQ(RuntimeRead(h, buf, 8), 4);
    EXPECT_STREQ(buf, "ello");
    EXPECT_EQ(RuntimeRead(h, buf, 8), 0);
    EXPECT_EQ(RuntimeSeek(h, 0, 7), -1);
    EXPECT_EQ(RuntimeSeek(h, int64_t(5) << 32, 0), int64_t(5) << 32); // sparse, past 4 GiB
    EXPECT_EQ(RuntimeClose(h), 0);
    EXPECT_EQ(RuntimeRead(-1, buf, 1), -1);
    EXPECT_EQ(RuntimeWrite(-1, buf, 1), -1);

    int a = RuntimeOpen(path.c_str(), kRtWriteOnly | kRtAppend, 0);
    ASSERT_GT(a, 0);
    EXPECT_EQ(RuntimeWrite(a, "!", 1), 1);
    RuntimeClose(a);
    int t = RuntimeOpen(path.c_str(), kRtWriteOnly | kRtTruncate, 0);
    EXPECT_EQ(RuntimeLength(t), 0);
    RuntimeClose(t);
}

// Handle 0 means failure to the callers, so a closed standard input is never handed out.
TEST(RuntimeFile, NeverAnswersHandleZero)
{
    CTempFolder dir;
    std::string path = dir.Put("z", "z");
    int saved = ::dup(0);
    ::close(0);
    int h = RuntimeOpen(path.c_str(), kRtReadOnly, 0);
    EXPECT_GT(h, 0);
    RuntimeClose(h);
    ::dup2(saved, 0);
    ::close(saved);
}

// UTF-8 and wide text convert both ways; malformed input is replaced, not trusted.
TEST(TextCodec, ConvertsAndReplacesMalformedText)
{
    EXPECT_EQ(Utf8ToWide("Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7"), L"Fotos \u00E9t\u00E9 \U0001F4F7");
    EXPECT_EQ(WideToUtf8(L"Fotos \u00E9t\u00E9 \U0001F4F7"), "Fotos \xC3\xA9t\xC3\xA9 \xF0\x9F\x93\xB7");
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring wide;
    };
    const Case cases[] = {
        {"lone continuation", "\x80", L"\uFFFD"},
        {"truncated sequence", "a\xE2\x82", L"a\uFFFD\uFFFD"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"above the range", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Utf8ToWide(c.bytes), c.wide);
    }
    EXPECT_EQ(WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(Utf8ToWide(static_cast<const char*>(nullptr)), L"");
    EXPECT_EQ(WideToUtf8(static_cast<const wchar_t*>(nullptr)), "");
}

// Legacy 8-bit text becomes UTF-8; well-formed UTF-8 is told apart from it.
TEST(TextCodec, Windows1252AndUtf8Checks)
{
    EXPECT_EQ(Windows1252ToUtf8("Caf\xE9 \x80 \x93x\x94 \x81"), "Caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D \xEF\xBF\xBD");
    EXPECT_EQ(Windows1252ToUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("Caf\xC3\xA9 \xE6\xB5\xB7 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("Caf\xE9"));
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));         // overlong
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(IsValidUtf8("\xE6\xB5"));         // cut short
}

// A cut to a byte limit ends at the last whole character within it: never inside one.
TEST(TextCodec, CutKeepsWholeCharactersWithinTheLimit)
{
    for (const SUtf8CutCase& c : Utf8CutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutUtf8(c.text, 255), c.kept);
    }
    EXPECT_EQ(CutUtf8("\xE2\x82\xAC", 0), "");
    EXPECT_EQ(CutUtf8("\xE2\x82\xAC", 2), "");
    EXPECT_EQ(CutUtf8("", 255), "");
}

// The work folders of runs that ended (a kill during a burn or an export) go with their files at
// the next start; a running process's folder and other names stay.
TEST(Folders, EndedProcessFoldersAreRemoved)
{
    CTempFolder temp;
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string ended = temp.Path("run-" + std::to_string(child));
    const std::string running = temp.Path("run-" + std::to_string(::getppid()));
    for (const std::string& folder : {ended, running, temp.Path("run-x1"), temp.Path("keep")})
        ASSERT_TRUE(std::filesystem::create_directories(folder + "/vcd1"));
    std::ofstream(ended + "/burn123456.mpg") << std::string(4096, 'x');
    std::ofstream(temp.Path("run-7")) << "a file, not a folder";

    EXPECT_EQ(RemoveEndedProcessFolders(temp.Path("").c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(ended));
    for (const std::string& kept : {running, temp.Path("run-x1"), temp.Path("keep"), temp.Path("run-7")})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;

    const std::string own = GetProcessTempFolder();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own, GetTempFolder() + "/run-" + std::to_string(::getpid()));
    EXPECT_EQ(RemoveEndedProcessFolders(temp.Path("").c_str()), 0);
}
