/*
 * Checks that images written as byte records come back unchanged, through a file handle and
 * through a stream, and that broken records give null. A record is a 10-byte header (width, height
 * and bits per pixel in 16 bits each, then a 32-bit byte count, low bytes first) followed by the
 * rows; a zero 16-bit number alone stands for a null image. The helpers build patterned images and
 * hand-made headers, so the reader also meets bytes the writer did not produce. Reading and
 * writing a stream share one position, which has to be rewound in between.
 */
#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::unique_ptr<CRasterImage> Patterned(int w, int h, int bpp, bool rows16 = false)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp, rows16);
    for (int i = 0; i < p->size; ++i)
        p->pixels[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return p;
}

// Equal rows, compared over the stride only.
bool SameRows(const CImageBase& a, CImageBase& b, std::uint8_t* aPixels)
{
    std::uint8_t* bPixels = nullptr;
    b.Lock(&bPixels);
    bool same = a.width == b.width && a.height == b.height && a.bpp == b.bpp;
    // Both sides step by their own pitch, so images with different row spacing can still match.
    // With unequal sizes the loop is skipped, and b is not read past its rows.
    for (int y = 0; same && y < a.height; ++y)
        same = std::memcmp(aPixels + y * a.pitch, bPixels + y * b.pitch, static_cast<size_t>(a.stride)) == 0;
    b.Unlock();
    return same;
}

std::string Le16(unsigned v)
{
    // The cast keeps 16 bits in all, so callers stay within 0 ... 65535: 9999 is 0x270F and gives
    // the bytes 0F 27.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string Le32(std::uint32_t v)
{
    return Le16(v & 0xFFFF) + Le16(v >> 16);
}

std::string Header(unsigned w, unsigned h, unsigned bpp, std::uint32_t n)
{
    return Le16(w) + Le16(h) + Le16(bpp) + Le32(n);
}

} // namespace

// Records round-trip through a file handle and a stream, with the null record between them.
TEST(ImageRecord, RoundTrips)
{
    CTempFolder dir;
    std::string path = dir.Path("records.bin");
    auto a = Patterned(5, 3, 24); // stride 16
    auto b = Patterned(2, 2, 16);
    auto c = Patterned(3, 4, 32, true); // 16-byte rows: stored at its 4-byte stride
    int h = FileOpen(path.c_str(), eFileCreate);
    // Rows are padded to 4 bytes: 5 pixels of 3 bytes make 15, stored as 16, and three rows give
    // 48.
    EXPECT_EQ(WriteImageRecord(a.get(), h), 10 + 48);
    EXPECT_EQ(WriteImageRecord(nullptr, h), 2);
    EXPECT_EQ(WriteImageRecord(b.get(), h), 10 + 8);
    EXPECT_EQ(WriteImageRecord(c.get(), h), 10 + 48);
    FileClose(h);
    std::string bytes = CTempFolder::Get(path);
    EXPECT_EQ(bytes.substr(0, 10), Header(5, 3, 24, 48));

    h = FileOpen(path.c_str(), eFileRead);
    auto ra = ReadImageRecord(h);
    ASSERT_TRUE(ra);
    EXPECT_TRUE(SameRows(*a, *ra, a->pixels));
    EXPECT_EQ(ReadImageRecord(h), nullptr);
    // Null comes back both for a null record and at the end of the file, so the position is
    // checked: 58 bytes of the first record plus 2.
    EXPECT_EQ(FileTell(h), 58 + 2);
    auto rb = ReadImageRecord(h);
    ASSERT_TRUE(rb);
    EXPECT_TRUE(SameRows(*b, *rb, b->pixels));
    auto rc = ReadImageRecord(h);
    ASSERT_TRUE(rc);
    EXPECT_EQ(rc->pitch, 12);
    EXPECT_TRUE(SameRows(*c, *rc, c->pixels));
    EXPECT_EQ(ReadImageRecord(h), nullptr); // end of file
    FileClose(h);

    CMemoryStream memory(nullptr, 0);
    EXPECT_EQ(WriteImageRecordToStream(a.get(), &memory), 58);
    memory.Seek(0, 0);
    auto rm = ReadImageRecordFromStream(&memory);
    ASSERT_TRUE(rm);
    EXPECT_TRUE(SameRows(*a, *rm, a->pixels));
}

// A view is stored as the rectangle it shows.
TEST(ImageRecord, WritesAViewRowByRow)
{
    auto parent = Patterned(10, 6, 24);
    RECT r{2, 1, 7, 4};
    CImageView view(parent.get(), &r);
    CMemoryStream memory(nullptr, 0);
    // The rectangle leaves 7 - 2 = 5 columns and 4 - 1 = 3 rows, so the record is as large as that
    // of a separate 5 x 3 image.
    EXPECT_EQ(WriteImageRecordToStream(&view, &memory), 10 + 3 * 16);
    memory.Seek(0, 0);
    auto back = ReadImageRecordFromStream(&memory);
    ASSERT_TRUE(back);
    std::uint8_t* viewPixels = nullptr;
    view.Lock(&viewPixels);
    EXPECT_TRUE(SameRows(view, *back, viewPixels));
}

// The writer refuses exactly what the reader refuses, and writes nothing for it.
TEST(ImageRecord, WriterRefusesWhatTheReaderRefuses)
{
    struct Case {
        const char* name;
        int w, h, bpp;
        int written;
    };
    // A side of 10000 is refused in either direction, while 9999 wide still passes: 29997 bytes,
    // padded to 30000.
    const Case cases[] = {
        {"9999 wide", 9999, 1, 24, 10 + 30000},
        {"10000 wide", 10000, 1, 24, 0},
        {"10000 high", 1, 10000, 24, 0},
        {"8 bits", 4, 4, 8, 0},
        {"16 bits", 4, 4, 16, 10 + 32},
        {"32 bits", 4, 4, 32, 10 + 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = Patterned(c.w, c.h, c.bpp);
        CMemoryStream memory(nullptr, 0);
        EXPECT_EQ(WriteImageRecordToStream(p.get(), &memory), c.written);
        EXPECT_EQ(memory.Tell(), c.written);
        if (c.written) {
            memory.Seek(0, 0);
            EXPECT_TRUE(ReadImageRecordFromStream(&memory));
        }
    }
    CYUV yuv(4, 4, eYuv444);
    CMemoryStream memory(nullptr, 0);
    EXPECT_EQ(WriteImageRecordToStream(&yuv, &memory), 0);
    EXPECT_EQ(WriteImageRecordToStream(nullptr, nullptr), 0);
}

// Bad records: the documented null, never a crash; a refused record that is all there is
// skipped so the next one reads.
TEST(ImageRecord, BadRecords)
{
    const std::string good = Header(1, 1, 24, 4) + std::string("\1\2\3\0", 4);
    struct Case {
        const char* name;
        std::string bytes;
        bool nextReads; // the good record appended behind reads
    };
    // A 2 x 2 image at 24 bits needs 2 * 8 = 16 bytes, so 12 (unpadded rows) and 20 are both
    // refused. When a refused count reaches beyond the data, reading goes on right behind the
    // header, where the good record starts.
    const Case cases[] = {
        {"null record", Le16(0), true},
        {"8 bits per pixel", Header(2, 2, 8, 8) + std::string(8, 'x'), true},
        {"33 bits per pixel", Header(1, 1, 33, 8) + std::string(8, 'x'), true},
        {"width 10000", Header(10000, 1, 24, 30000) + std::string(30000, 'x'), true},
        {"height 0", Header(3, 0, 24, 0), true},
        {"count too small", Header(2, 2, 24, 12) + std::string(12, 'x'), true},
        {"count too large", Header(2, 2, 24, 20) + std::string(20, 'x'), true},
        {"16-byte rows", Header(1, 2, 24, 32) + std::string(32, 'x'), true},
        {"refused, count beyond the file", Header(9999, 9999, 32, 0xFFFFFFFFu), true},
        {"pixels cut short", Header(100, 100, 32, 40000) + std::string(100, 'x'), false},
        {"header cut short", Le16(5) + Le16(5), false},
        {"one byte", std::string("\7", 1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shortened cases take their missing header bytes from the good record: 5, 5 is
        // completed with 1 bit per pixel, which is refused, and the 8 bytes left are too few for
        // another header.
        std::string bytes = c.bytes + good;
        CMemoryStream memory(nullptr, 0);
        memory.Write(bytes.data(), static_cast<int>(bytes.size()));
        // The block's capacity is the stream's size: cut it to the bytes.
        void* block = nullptr;
        memory.GetBuffer(&block);
        CMemoryStream in(block, static_cast<int>(bytes.size()));
        EXPECT_EQ(ReadImageRecordFromStream(&in), nullptr);
        auto next = ReadImageRecordFromStream(&in);
        EXPECT_EQ(next != nullptr, c.nextReads);
    }

    CTempFolder dir;
    std::string path = dir.Put("bad.bin", Header(2, 2, 8, 8) + std::string(8, 'x') + good);
    int h = FileOpen(path.c_str(), eFileRead);
    EXPECT_EQ(ReadImageRecord(h), nullptr);
    EXPECT_TRUE(ReadImageRecord(h));
    FileClose(h);
    EXPECT_EQ(ReadImageRecord(0), nullptr);
    EXPECT_EQ(ReadImageRecordFromStream(nullptr), nullptr);
}

// Whole files that are no records at all: empty, random, claiming more than they hold. Reading
// them record after record ends, and never crashes.
TEST(ImageRecord, FilesThatAreNoRecords)
{
    std::string random;
    std::uint32_t seed = 99;
    for (int i = 0; i < 8192; ++i) {
        // The fixed seed gives the same bytes in each run. The top byte is used because the low
        // bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        random += static_cast<char>(seed >> 24);
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"random", random},
        {"oversized count", Header(9999, 9999, 32, 9999u * 9999u * 4u) + std::string(64, 'x')},
        {"many null records", std::string(1000, '\0')},
    };
    CTempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.Put("no-records.bin", c.bytes);
        int h = FileOpen(path.c_str(), eFileRead);
        ASSERT_GT(h, 0);
        int reads = 0;
        std::int64_t before = -1;
        // A null result does not mean the end, so the loop watches the position and stops when a
        // read no longer moves it. 1000 zero bytes make 500 null records, well below the cap of
        // 10000.
        while (FileTell(h) != before && FileTell(h) < static_cast<std::int64_t>(c.bytes.size()) && reads < 10000) {
            before = FileTell(h);
            ReadImageRecord(h);
            ++reads;
        }
        EXPECT_LT(reads, 10000);
        FileClose(h);
    }
}
