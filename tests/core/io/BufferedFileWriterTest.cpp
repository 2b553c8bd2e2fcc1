#include "Main/core/io/BufferedFileWriter.h"
#include "Main/core/util/MyError.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

// A 16-byte buffer keeps 12 bytes; 4 more make 16, which is not below 16, so both go out.
TEST(BufferedFileWriter, BuffersBelowItsSize)
{
    CTempFolder dir;
    std::string path = dir.Path("out.bin");
    CBufferedFileWriter writer(path.c_str(), 16);
    EXPECT_EQ(writer.Write(12, "abcdefghijkl"), 12);
    EXPECT_EQ(CTempFolder::Get(path), "");
    EXPECT_EQ(writer.Write(4, "mnop"), 4);
    EXPECT_EQ(CTempFolder::Get(path), "abcdefghijklmnop");
    EXPECT_EQ(writer.WriteU32BE(0x01020304), 4);
    EXPECT_EQ(CTempFolder::Get(path).size(), 16u);
    EXPECT_EQ(writer.Close(), 1);
    EXPECT_EQ(CTempFolder::Get(path), std::string("abcdefghijklmnop\1\2\3\4"));
}

// Producers write into the window and account with Skip; a full buffer goes to the file.
TEST(BufferedFileWriter, WindowAndSkip)
{
    CTempFolder dir;
    std::string path = dir.Path("w.bin");
    CBufferedFileWriter writer(path.c_str(), 8);
    std::uint8_t* window = nullptr;
    int room = 0;
    ASSERT_EQ(writer.GetWindow(&window, &room), 1);
    EXPECT_EQ(room, 8);
    std::memcpy(window, "12345", 5);
    writer.Skip(5);
    ASSERT_EQ(writer.GetWindow(&window, &room), 1);
    EXPECT_EQ(room, 3);
    std::memcpy(window, "678", 3);
    writer.Skip(3);
    EXPECT_EQ(CTempFolder::Get(path), "12345678");
    writer.Skip(100); // more than the room cannot have been written
    EXPECT_EQ(CTempFolder::Get(path), "1234567812345678");
    EXPECT_EQ(writer.Close(), 1);
}

// After Close the next write reopens and appends; without a buffer writes go straight out.
TEST(BufferedFileWriter, ReopensAfterCloseAndWritesDirectly)
{
    CTempFolder dir;
    std::string path = dir.Path("r.bin");
    {
        CBufferedFileWriter writer(path.c_str(), 64);
        writer.Write(3, "one");
        EXPECT_EQ(writer.Close(), 1);
        writer.Write(3, "two");
        writer.WriteU32BE(0x41424344);
        EXPECT_EQ(writer.Close(), 1);
    }
    EXPECT_EQ(CTempFolder::Get(path), "onetwoABCD");
    {
        CBufferedFileWriter direct(path.c_str(), 0);
        EXPECT_EQ(CTempFolder::Get(path), "");
        EXPECT_EQ(direct.GetWindow(nullptr, nullptr), 0);
        EXPECT_EQ(direct.Write(2, "hi"), 2);
        EXPECT_EQ(direct.WriteU32BE(0x30313233), 4);
        EXPECT_EQ(CTempFolder::Get(path), "hi0123");
        EXPECT_EQ(direct.Close(), 1);
    }
    {
        // Forgetting Close does not lose the buffered bytes.
        CBufferedFileWriter forgetful(path.c_str(), 64);
        forgetful.Write(4, "last");
    }
    EXPECT_EQ(CTempFolder::Get(path), "last");
}

// A file that cannot be created raises EMyOpenFileError with the path.
TEST(BufferedFileWriter, RaisesWhenTheFileCannotBeCreated)
{
    CTempFolder dir;
    std::string path = dir.Path("missing/out.bin");
    try {
        CBufferedFileWriter writer(path.c_str(), 16);
        FAIL() << "no exception";
    } catch (const EMyError& e) {
        EXPECT_EQ(std::string(e.Text()), "can not open the file :  " + path);
    }
}

// A write the disk refuses is reported: by the write's result and by Close.
TEST(BufferedFileWriter, ReportsAShortWrite)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CBufferedFileWriter writer("/dev/full", 8);
    EXPECT_EQ(writer.Write(4, "abcd"), 4); // buffered
    EXPECT_EQ(writer.Close(), 0);
    CBufferedFileWriter direct("/dev/full", 0);
    EXPECT_LT(direct.Write(4, "abcd"), 4);
    EXPECT_EQ(direct.Close(), 0);
    CBufferedFileWriter flushing("/dev/full", 8);
    EXPECT_EQ(flushing.Write(4, "abcd"), 4);
    EXPECT_EQ(flushing.Write(8, "abcdefgh"), -1);
}

// A write lost while the file could not be reopened keeps every later Close at 0: the file misses
// those bytes even when the next reopening succeeds.
TEST(BufferedFileWriter, AFailureBeforeAReopeningStaysReported)
{
    CTempFolder dir;
    const std::string folder = dir.Path("out"), away = dir.Path("away");
    std::filesystem::create_directory(folder);
    const std::string path = folder + "/r.bin";
    CBufferedFileWriter writer(path.c_str(), 64);
    EXPECT_EQ(writer.Write(3, "one"), 3);
    EXPECT_EQ(writer.Close(), 1);
    std::filesystem::rename(folder, away);
    EXPECT_EQ(writer.Write(3, "two"), -1);
    std::filesystem::rename(away, folder);
    EXPECT_EQ(writer.Write(5, "three"), 5);
    EXPECT_EQ(writer.Close(), 0);
    EXPECT_EQ(writer.GetError(), ENOENT);
    EXPECT_EQ(CTempFolder::Get(path), "onethree");
}
