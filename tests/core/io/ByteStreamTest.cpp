#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Every stream writes the same little-endian values and reads them back.
void WriteAndReadBack(CByteStream& out, const std::function<std::unique_ptr<CByteStream>()>& reopen)
{
    EXPECT_EQ(out.WriteU8(0xAB), 1);
    EXPECT_EQ(out.WriteU16(0x0180), 2);
    EXPECT_EQ(out.WriteI32(-2), 4);
    EXPECT_EQ(out.WriteDouble(-0.5), 8);
    EXPECT_EQ(out.Write("tail", 4), 4);
    EXPECT_EQ(out.Tell(), 19);
    std::unique_ptr<CByteStream> in = reopen();
    ASSERT_TRUE(in);
    EXPECT_EQ(in->ReadU8(), 0xAB);
    EXPECT_EQ(in->ReadU16(), 0x0180);
    EXPECT_EQ(in->ReadI32(), -2);
    EXPECT_EQ(in->ReadDouble(), -0.5);
    char tail[8] = {};
    EXPECT_EQ(in->Read(tail, 8), 4);
    EXPECT_STREQ(tail, "tail");
    EXPECT_EQ(in->Seek(1, 0), 1);
    EXPECT_EQ(in->ReadU16(), 0x0180);
    EXPECT_EQ(in->Seek(-4, 2), in->GetSize() - 4);
}

} // namespace

TEST(ByteStream, FileStreamsRoundTrip)
{
    CTempFolder dir;
    std::string path = dir.Path("f.bin");
    {
        CFileStream out(path.c_str(), 1);
        ASSERT_GT(out.GetHandle(), 0);
        WriteAndReadBack(out, [&] { return std::make_unique<CFileStream>(path.c_str(), 0); });
    }
    EXPECT_EQ(CTempFolder::Get(path).substr(0, 3), "\xAB\x80\x01");
    std::string path2 = dir.Path("w.bin");
    {
        CWin32FileStream out(path2.c_str(), 1);
        ASSERT_GE(out.GetHandle(), 0);
        WriteAndReadBack(out, [&] { return std::make_unique<CWin32FileStream>(path2.c_str(), 0); });
    }
    EXPECT_EQ(CTempFolder::Get(path2), CTempFolder::Get(path));
}

// Failed opens keep the invalid handle and everything fails quietly.
TEST(ByteStream, FailedOpensFailQuietly)
{
    CTempFolder dir;
    std::string missing = dir.Path("missing");
    CFileStream file(missing.c_str(), 0);
    EXPECT_EQ(file.GetHandle(), 0);
    char b[4];
    EXPECT_LE(file.Read(b, 4), 0);
    EXPECT_EQ(file.ReadU16(), 0xFFFF);
    EXPECT_EQ(file.ReadDouble(), -1.0);
    EXPECT_LE(file.WriteI32(1), 0);
    EXPECT_EQ(file.Seek(0, 0), -1);

    CWin32FileStream win(missing.c_str(), 0);
    EXPECT_EQ(win.GetHandle(), -1);
    EXPECT_EQ(win.Read(b, 4), 0);
    EXPECT_EQ(win.ReadI32(), -1);
    EXPECT_EQ(win.ReadDouble(), 0.0);
    EXPECT_EQ(win.Write(b, 4), 0);
    EXPECT_EQ(win.Tell(), -1);
    CWin32FileStream other(dir.Put("x", "x").c_str(), 2); // only modes 0 and 1 exist
    EXPECT_EQ(other.GetHandle(), -1);
}

// A typed write the disk refuses reports the short write.
TEST(ByteStream, ShortTypedWritesAreReported)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    CFileStream file(L"/dev/full", 3);
    ASSERT_GT(file.GetHandle(), 0);
    EXPECT_LT(file.WriteU8(1), 1);
    EXPECT_LT(file.WriteU16(1), 2);
    EXPECT_LT(file.WriteI32(1), 4);
    EXPECT_LT(file.WriteDouble(1), 8);
    CWin32FileStream win("/dev/full", 1);
    EXPECT_EQ(win.WriteI32(1), 0);
}

// Growth of a memory stream: the step, the sizes, the seek from the capacity.
TEST(ByteStream, MemoryStreamGrowth)
{
    CMemoryStream big(nullptr, 40960);
    EXPECT_EQ(big.Seek(40900, 0), 40900);
    std::string data(100, 'd');
    EXPECT_EQ(big.Write(data.data(), 100), 100);
    EXPECT_EQ(big.GetSize(), 40960 + 8 + 100);

    CMemoryStream four(nullptr, 4);
    EXPECT_EQ(four.WriteU8(1), 1); // 0 >= 4 - 8: grows by growth 3 + 8
    EXPECT_EQ(four.GetSize(), 4 + 3 + 8);

    CMemoryStream empty(nullptr, 0);
    EXPECT_EQ(empty.Write("abc", 3), 3);
    EXPECT_EQ(empty.GetSize(), 3);
    CMemoryStream emptyTyped(nullptr, 0);
    EXPECT_EQ(emptyTyped.WriteU16(7), 2);
    EXPECT_EQ(emptyTyped.GetSize(), 8);
    EXPECT_EQ(emptyTyped.Seek(0, 2), 8); // from the capacity, not the written end
    void* block = nullptr;
    EXPECT_EQ(empty.GetBuffer(&block), 3);
    EXPECT_EQ(std::memcmp(block, "abc", 3), 0);
}

// Reading a memory stream: little-endian values, the end checked, a caller's block used in place.
TEST(ByteStream, MemoryStreamReads)
{
    unsigned char* block = static_cast<unsigned char*>(std::malloc(3));
    block[0] = 0x80;
    block[1] = 0x01;
    block[2] = 0x7F;
    {
        CMemoryStream in(block, 3);
        EXPECT_EQ(in.ReadU16(), 0x0180);
        EXPECT_EQ(in.ReadU16(), 0xFF7F); // one byte left
        EXPECT_EQ(in.ReadU8(), 0xFF);
        EXPECT_EQ(in.ReadI32(), -1);
        EXPECT_EQ(in.ReadDouble(), -1.0);
        EXPECT_EQ(in.Tell(), 3);
        EXPECT_EQ(in.Seek(0, 1), 3);
        EXPECT_EQ(in.Seek(-5, 1), -1);
        EXPECT_EQ(in.Tell(), 3);
        EXPECT_EQ(in.Seek(0, 9), 3);
    }
    EXPECT_EQ(block[0], 0x80); // not freed by the stream
    std::free(block);
}

// After a seek past the end: reads find nothing, writes grow to cover the position.
TEST(ByteStream, MemoryStreamPastItsEnd)
{
    CMemoryStream s(nullptr, 16);
    EXPECT_EQ(s.Seek(1000, 0), 1000);
    char b[4];
    EXPECT_EQ(s.Read(b, 4), 0);
    EXPECT_EQ(s.ReadI32(), -1);
    EXPECT_EQ(s.Tell(), 1000);
    EXPECT_EQ(s.Write("xy", 2), 2);
    EXPECT_GE(s.GetSize(), 1002);
    EXPECT_EQ(s.Seek(5000, 0), 5000);
    EXPECT_EQ(s.WriteDouble(2.0), 8);
    EXPECT_GE(s.GetSize(), 5008);
    EXPECT_EQ(s.Seek(1000, 0), 1000);
    EXPECT_EQ(s.Read(b, 2), 2);
    EXPECT_EQ(std::memcmp(b, "xy", 2), 0);
    EXPECT_EQ(s.Seek(std::int64_t(1) << 40, 0), -1);
    EXPECT_EQ(s.Seek(2147483647, 0), -1);
    EXPECT_EQ(s.Seek(2147483000, 0), 2147483000);
    EXPECT_EQ(s.Write(b, 1000), 0); // would pass 2 GiB
}

// The buffered reader gives the file's bytes whatever the mix of small reads, large reads and
// seeks inside and outside its buffer; typed reads at the end answer their failure values; it
// writes nothing.
TEST(ByteStream, BufferedReadStream)
{
    CTempFolder dir;
    std::string bytes;
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7 + i / 256);
    std::string path = dir.Put("r.bin", bytes);
    CBufferedReadStream in(path.c_str(), 16);
    ASSERT_GT(in.GetHandle(), 0);
    EXPECT_EQ(in.GetSize(), 1000);
    std::string got(1000, '\0');
    int at = 0;
    for (int n : {1, 3, 15, 16, 17, 40, 2})
        at += in.Read(got.data() + at, n);
    EXPECT_EQ(in.Tell(), at);
    EXPECT_EQ(got.substr(0, static_cast<std::size_t>(at)), bytes.substr(0, static_cast<std::size_t>(at)));
    EXPECT_EQ(in.Seek(-5, 1), at - 5) << "inside the buffer";
    EXPECT_EQ(in.ReadU8(), static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at - 5)]));
    EXPECT_EQ(in.Seek(900, 0), 900) << "outside the buffer";
    std::uint16_t u16;
    std::memcpy(&u16, bytes.data() + 900, 2);
    EXPECT_EQ(in.ReadU16(), u16);
    EXPECT_EQ(in.Seek(-4, 2), 996);
    std::int32_t i32;
    std::memcpy(&i32, bytes.data() + 996, 4);
    EXPECT_EQ(in.ReadI32(), i32);
    EXPECT_EQ(in.ReadI32(), -1);
    EXPECT_EQ(in.ReadU16(), 0xFFFF);
    EXPECT_EQ(in.Seek(0, 0), 0);
    EXPECT_EQ(in.Read(got.data(), 1000), 1000) << "a large read goes past the buffer";
    EXPECT_EQ(got, bytes);
    EXPECT_EQ(in.Read(got.data(), 10), 0);
    EXPECT_EQ(in.Seek(998, 0), 998);
    EXPECT_EQ(in.ReadI32(), static_cast<std::int32_t>(0xFFFF0000u | static_cast<std::uint8_t>(bytes[998]) |
                                                      static_cast<std::uint8_t>(bytes[999]) << 8));
    EXPECT_EQ(in.Seek(-1, 0), -1);
    EXPECT_EQ(in.Write("x", 1), 0);
    EXPECT_EQ(CTempFolder::Get(path), bytes);

    CBufferedReadStream missing(dir.Path("none").c_str());
    EXPECT_EQ(missing.GetHandle(), 0);
    EXPECT_EQ(missing.Read(got.data(), 4), 0);
    EXPECT_EQ(missing.ReadU8(), 0xFF);
}

// The buffered reader answers what the file stream answers over a seeded run of seeks and reads:
// inside the window, across its edge, larger than it, past the end and before the start.
TEST(ByteStream, SmallBufferedReadsAfterSeeksMatchTheFile)
{
    CTempFolder dir;
    const std::string path = dir.Path("pages.bin");
    std::mt19937 random(20261213u);
    std::vector<unsigned char> bytes(5000);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    {
        CFileStream out(path.c_str(), eFileCreate);
        ASSERT_EQ(out.Write(bytes.data(), static_cast<int>(bytes.size())), 5000);
    }
    CFileStream file(path.c_str(), eFileRead);
    CBufferedReadStream buffered(path.c_str(), 512);
    EXPECT_EQ(buffered.GetSize(), 5000);
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        const int what = static_cast<int>(random() % 8);
        if (what < 2) {
            const int method = static_cast<int>(random() % 3);
            const std::int64_t offset = static_cast<std::int64_t>(random() % 6000) - (method == 0 ? 200 : 3000);
            ASSERT_EQ(buffered.Seek(offset, method), file.Seek(offset, method));
        } else if (what == 2) {
            ASSERT_EQ(buffered.ReadU16(), file.ReadU16());
            ASSERT_EQ(buffered.ReadI32(), file.ReadI32());
        } else {
            const int count = what == 3 ? static_cast<int>(random() % 1200) : static_cast<int>(random() % 140);
            std::vector<unsigned char> a(static_cast<std::size_t>(count) + 1, 0), b(a);
            ASSERT_EQ(buffered.Read(a.data(), count), file.Read(b.data(), count));
            ASSERT_EQ(a, b);
        }
        ASSERT_EQ(buffered.Tell(), file.Tell());
    }
    // Read-only, and a file that is not there reads nothing.
    EXPECT_EQ(buffered.Write("x", 1), 0);
    CBufferedReadStream missing(dir.Path("none.bin").c_str(), 512);
    char c = 0;
    EXPECT_EQ(missing.Read(&c, 1), 0);
    EXPECT_EQ(missing.GetHandle(), 0);
    EXPECT_EQ(missing.Seek(0, 0), -1);
}
