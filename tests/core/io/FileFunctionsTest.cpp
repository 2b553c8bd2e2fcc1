/*
 * Exercises the file functions on real files in a temporary folder, checking both the return
 * values and the bytes left on disk. An open yields a positive handle or 0, and that handle is
 * passed to the read, write, seek and close calls until it is closed. Most tests write through one
 * handle, close it, then reopen the file or fetch its contents to see what was stored. The last
 * tests work on paths instead of handles: clearing a read-only mode, replacing a file and copying
 * one only when the target is absent.
 */
#include "Main/core/io/FileFunctions.h"
#include "Platform/base/TextCodec.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

// Open modes: read needs the file; create truncates; read-write and write keep the contents.
TEST(FileFunctions, OpenModes)
{
    CTempFolder dir;
    std::string path = dir.Path("f");
    EXPECT_EQ(FileOpen(path.c_str(), eFileRead), 0);
    int h = FileOpen(path.c_str(), eFileCreate);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileWrite(h, "abcdef", 6), 6);
    char one;
    EXPECT_EQ(FileRead(h, &one, 1), -1); // write-only
    EXPECT_EQ(FileClose(h), 0);

    h = FileOpen(path.c_str(), eFileWrite);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileLength(h), 6);
    // The handle starts at offset 0 of the kept contents, so this one byte overwrites "a" and
    // leaves "bcdef" in place.
    EXPECT_EQ(FileWrite(h, "X", 1), 1);
    FileClose(h);
    EXPECT_EQ(CTempFolder::Get(path), "Xbcdef");

    h = FileOpen(path.c_str(), eFileReadWrite);
    ASSERT_GT(h, 0);
    // Method 2 counts from the end: 6 - 2 = 4. The read below asks for 4 bytes but only 2 remain,
    // and the zeroed buffer supplies the terminator for the string comparison.
    EXPECT_EQ(FileSeek(h, -2, 2), 4);
    char buf[4] = {};
    EXPECT_EQ(FileRead(h, buf, 4), 2);
    EXPECT_STREQ(buf, "ef");
    EXPECT_EQ(FileTell(h), 6);
    FileClose(h);

    h = FileOpen(path.c_str(), eFileCreate);
    EXPECT_EQ(FileLength(h), 0);
    FileClose(h);

    // Other values are the runtime's own flags: 0x8109 is binary, write, append, create.
    h = FileOpen(path.c_str(), 0x8109);
    ASSERT_GT(h, 0);
    FileWrite(h, "1", 1);
    // In append mode the seek does not decide where the next write lands. It goes to the end,
    // giving "12"; without append the "2" would replace the "1".
    FileSeek(h, 0, 0);
    FileWrite(h, "2", 1);
    FileClose(h);
    EXPECT_EQ(CTempFolder::Get(path), "12");

    std::wstring wide = Utf8ToWide(dir.Path("w\u00e9.txt"));
    h = FileOpenW(wide.c_str(), eFileCreate);
    ASSERT_GT(h, 0);
    FileClose(h);
    EXPECT_TRUE(std::filesystem::exists(dir.Path("w\u00e9.txt")));
    EXPECT_EQ(FileOpenW(nullptr, eFileRead), 0);
}

// Typed reads: little-endian values, and failure values that keep the bytes a short read missed.
TEST(FileFunctions, TypedReadsAndTheirFailureValues)
{
    CTempFolder dir;
    const unsigned char bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB};
    std::string path = dir.Put("t", std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
    int h = FileOpen(path.c_str(), eFileRead);
    ASSERT_GT(h, 0);
    EXPECT_EQ(FileReadU16(h), 0x1234);
    EXPECT_EQ(FileReadI32(h), 0x12345678);
    // The two reads above used 2 + 4 of the 7 bytes, so only 0xAB is left; it becomes the low
    // byte.
    EXPECT_EQ(FileReadU16(h), 0xFFAB); // one byte read, 0xFF above it
    EXPECT_EQ(FileReadU8(h), 0xFF);
    EXPECT_EQ(FileReadU16(h), 0xFFFF);
    EXPECT_EQ(FileReadI32(h), -1);
    EXPECT_EQ(FileReadDouble(h), -1.0);
    EXPECT_EQ(FileRead(h, nullptr, 0), 0);
    FileClose(h);

    h = FileOpen(dir.Path("d").c_str(), eFileCreate);
    double value = 3.25;
    FileWrite(h, &value, 8);
    FileClose(h);
    h = FileOpen(dir.Path("d").c_str(), eFileRead);
    EXPECT_EQ(FileReadDouble(h), 3.25);
    FileClose(h);

    EXPECT_EQ(FileReadU8(0), 0xFF);
    EXPECT_EQ(FileReadI32(-3), -1);
    EXPECT_EQ(FileRead(0, nullptr, 1), -1);
    EXPECT_EQ(FileWrite(0, "x", 1), -1);
    EXPECT_EQ(FileClose(0), 0);
    // A handle of 0 or below comes back unchanged from close, so 0 here is not proof that a file
    // was closed.
    EXPECT_EQ(FileClose(-5), -5);
}

// Counted strings in both directions, including null, empty, the longest and corrupt ones.
TEST(FileFunctions, CountedStrings)
{
    CTempFolder dir;
    std::string path = dir.Path("s");
    int h = FileOpen(path.c_str(), eFileCreate);
    // Null is stored as a bare two-byte count of 0. Other texts store a count that includes the
    // NUL: "abc" gives count 4 and 2 + 3 + 1 = 6 bytes, while "" gives count 1 and 3 bytes. That
    // is how null and empty stay distinct when read back.
    EXPECT_EQ(FileWriteString(h, nullptr), 2);
    EXPECT_EQ(FileWriteString(h, "abc"), 6);
    EXPECT_EQ(FileWriteString(h, ""), 3);
    // 65,533 bytes is the longest text: its count 0xFFFE is the last one that is not the
    // failure value 0xFFFF.
    std::string longest(65533, 'L');
    EXPECT_EQ(FileWriteString(h, longest.c_str()), 65536);
    std::string tooLong(70000, 'T');
    // The text is cut to 65,533 bytes rather than refused: 2 + 65,533 + 1 = 65,536 bytes written,
    // the same as for the longest text.
    EXPECT_EQ(FileWriteString(h, tooLong.c_str()), 65536);
    FileClose(h);
    std::string bytes = CTempFolder::Get(path);
    EXPECT_EQ(bytes.substr(0, 8), std::string("\0\0\4\0abc\0", 8));

    h = FileOpen(path.c_str(), eFileRead);
    EXPECT_EQ(FileReadString(h), nullptr);
    char* text = FileReadString(h);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    // The returned string is a malloc block owned by the caller, so each non-null result must go
    // to free.
    std::free(text);
    text = FileReadString(h);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    std::free(text);
    // The first pass reads the longest text, the second the truncated one; both have the same
    // length.
    for (int i = 0; i < 2; ++i) {
        text = FileReadString(h);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::strlen(text), 65533u);
        std::free(text);
    }
    EXPECT_EQ(FileReadString(h), nullptr); // end of file
    FileClose(h);

    struct Case {
        const char* name;
        std::string bytes;
        const char* expected; // null: no string
    };
    // Counts are little-endian and include the NUL. With count 5 and "abcde", the fifth byte gives
    // way to the terminator, leaving "abcd". Count 0x10 promises 16 bytes where 3 exist, so no
    // string results. The first literal is split because "abc" would otherwise be taken as more
    // hex digits of the \xFF escape.
    const Case cases[] = {
        {"count 0xFFFF", std::string("\xFF\xFF" "abc", 5), nullptr},
        {"count 5 with its NUL", std::string("\5\0abcd\0", 7), "abcd"},
        {"missing NUL is supplied", std::string("\5\0abcde", 7), "abcd"},
        {"count beyond the end", std::string("\x10\0abc", 5), nullptr},
        {"one byte of count", std::string("\5", 1), nullptr},
        {"empty file", std::string(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string p = dir.Put("case", c.bytes);
        int hc = FileOpen(p.c_str(), eFileRead);
        char* s = FileReadString(hc);
        if (c.expected) {
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s, c.expected);
        } else {
            EXPECT_EQ(s, nullptr);
        }
        // Also reached with null in the failing cases, which free accepts.
        std::free(s);
        FileClose(hc);
    }
}

// Positions beyond 4 GiB are 64-bit throughout.
TEST(FileFunctions, SixtyFourBitPositions)
{
    CTempFolder dir;
    int h = FileOpen(dir.Path("big").c_str(), eFileReadWrite);
    // This is 4,294,967,306; cut to 32 bits it would be 10, so a narrowed offset shows up in the
    // comparisons below.
    const std::int64_t far = (std::int64_t(1) << 32) + 10;
    EXPECT_EQ(FileSeek(h, far, 0), far);
    EXPECT_EQ(FileWrite(h, "x", 1), 1); // sparse: no disk space used
    EXPECT_EQ(FileLength(h), far + 1);
    EXPECT_EQ(FileTell(h), far + 1);
    // The write left the position at far + 1, so one step back from the current position lands on
    // the "x" again.
    EXPECT_EQ(FileSeek(h, -1, 1), far);
    EXPECT_EQ(FileReadU8(h), 'x');
    EXPECT_EQ(FileSeek(h, -1, 0), -1);
    FileClose(h);
}

// Clearing the read-only attribute.
TEST(FileFunctions, ClearReadOnly)
{
    CTempFolder dir;
    std::string path = dir.Put("ro", "x");
    // A file that is already writable counts as success too.
    EXPECT_EQ(ClearReadOnly(path.c_str()), 1);
    ::chmod(path.c_str(), 0444);
    EXPECT_EQ(ClearReadOnly(path.c_str()), 1);
    struct stat st;
    ::stat(path.c_str(), &st);
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    EXPECT_EQ(ClearReadOnly(nullptr), 0);
    EXPECT_EQ(ClearReadOnly(dir.Path("missing").c_str()), 0);
}

// Replacing a file: over an old (even read-only) one, and as a first save.
TEST(FileFunctions, ReplaceFileSafely)
{
    CTempFolder dir;
    std::string target = dir.Put("photo.jpg", "old");
    ::chmod(target.c_str(), 0444);
    EXPECT_EQ(ReplaceFileSafely(target.c_str(), dir.Put("new.tmp", "new").c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(target), "new");
    std::string first = dir.Path("first.jpg");
    EXPECT_EQ(ReplaceFileSafely(first.c_str(), dir.Put("n2.tmp", "first").c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(first), "first");
    // A missing replacement must fail without touching the target, which still holds "new"
    // afterwards.
    EXPECT_EQ(ReplaceFileSafely(target.c_str(), dir.Path("missing.tmp").c_str()), 0);
    EXPECT_EQ(CTempFolder::Get(target), "new");
    EXPECT_EQ(ReplaceFileSafely(nullptr, target.c_str()), 0);
    // Neither new.tmp nor n2.tmp remains: a successful replacement consumes its source file.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"first.jpg", "photo.jpg"}));
}

// A one-time copy fills an empty place only; an existing file is kept, a missing source fails.
TEST(FileFunctions, CopyFileIfMissing)
{
    CTempFolder dir;
    SCopyOnceRecord record{dir.Path("target.cfg"), ""};
    std::string source = dir.Put("source.cfg", "seed");
    // A null source or a null record means there is nothing to copy, and that is answered with 1,
    // not as a failure.
    EXPECT_EQ(CopyFileIfMissing(&record, nullptr), 1);
    EXPECT_EQ(CopyFileIfMissing(nullptr, source.c_str()), 1);
    EXPECT_EQ(CopyFileIfMissing(&record, source.c_str()), 1);
    // The call also stores the source path in the record, whose source began empty.
    EXPECT_EQ(record.source, source);
    EXPECT_EQ(CTempFolder::Get(record.target), "seed");
    dir.Put("target.cfg", "mine");
    EXPECT_EQ(CopyFileIfMissing(&record, source.c_str()), 1);
    EXPECT_EQ(CTempFolder::Get(record.target), "mine") << "an existing file is kept";
    SCopyOnceRecord other{dir.Path("other.cfg"), ""};
    EXPECT_EQ(CopyFileIfMissing(&other, dir.Path("missing.cfg").c_str()), 0);
}
