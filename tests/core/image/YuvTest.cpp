/*
 * Checks the planar picture CYUV: where its three planes lie in one buffer, how the row cursor
 * walks them, and how clearing, refusal and copying behave. Every test builds its own pictures, so
 * none depends on another's order or leftovers. Expected values are written out as numbers or
 * built in the test, then compared with the public fields and plane pointers. Whole planes are
 * compared as byte vectors, padding included.
 */
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/Yuv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Copies n bytes into a vector so that EXPECT_EQ compares contents rather than addresses; p must
// have n readable bytes.
std::vector<std::uint8_t> Bytes(const std::uint8_t* p, std::size_t n)
{
    return std::vector<std::uint8_t>(p, p + n);
}

} // namespace

// Plane geometry for every format, odd sizes included: chroma rounds up in subsampled directions and
// its pitch is its width.
TEST(Yuv, Geometry)
{
    struct Case {
        const char* name;
        int width, height;
        eYuvFormat format;
        // uSize and uPitch serve for the V plane too, as both chroma planes are expected to have
        // the same shape.
        int bpp, ySize, uSize, uPitch, chromaHeight;
    };
    // Plane sizes are pitch times rows, rounded up to a multiple of 16. For 33x17 in 4:2:0, luma
    // is 33 x 17 = 561, giving 576, and chroma is 17 x 9 = 153, giving 160. Grey reports 8 bits
    // per pixel yet still carries 4:2:0-sized chroma planes.
    const Case cases[] = {
        {"grey 7x5", 7, 5, eYuvGrey, 8, 48, 16, 4, 3},
        {"4:2:0 7x5", 7, 5, eYuv420, 12, 48, 16, 4, 3},
        {"4:2:0 16x16", 16, 16, eYuv420, 12, 256, 64, 8, 8},
        {"4:2:0 33x17", 33, 17, eYuv420, 12, 576, 160, 17, 9},
        {"4:2:2 7x5", 7, 5, eYuv422, 16, 48, 32, 4, 5},
        {"4:2:2 16x2", 16, 2, eYuv422, 16, 32, 16, 8, 2},
        {"4:4:4 7x5", 7, 5, eYuv444, 24, 48, 48, 7, 5},
        {"4:2:0 1x1", 1, 1, eYuv420, 12, 16, 16, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CYUV yuv(c.width, c.height, c.format);
        // Must be an ASSERT, since the checks below read through the buffer; a failure ends the
        // whole test, not just this case.
        ASSERT_NE(yuv.buffer, nullptr);
        EXPECT_EQ(yuv.kind, eImageYuv);
        EXPECT_TRUE(yuv.IsYuvImage());
        EXPECT_EQ(yuv.bpp, c.bpp);
        EXPECT_EQ(yuv.stride, c.width);
        EXPECT_EQ(yuv.pitch, c.width);
        EXPECT_EQ(yuv.yPitch, c.width);
        EXPECT_EQ(yuv.ySize, c.ySize);
        EXPECT_EQ(yuv.uSize, c.uSize);
        EXPECT_EQ(yuv.vSize, c.uSize);
        EXPECT_EQ(yuv.uPitch, c.uPitch);
        EXPECT_EQ(yuv.vPitch, c.uPitch);
        EXPECT_EQ(yuv.ChromaWidth(), c.uPitch);
        EXPECT_EQ(yuv.ChromaHeight(), c.chromaHeight);
        EXPECT_EQ(yuv.size, c.ySize + 2 * c.uSize);
        // With the buffer on a 16-byte boundary and plane sizes in multiples of 16, the U and V
        // planes start on such boundaries too.
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(yuv.buffer) & 15, 0u);
        EXPECT_EQ(yuv.UPlane(), yuv.buffer + c.ySize);
        EXPECT_EQ(yuv.VPlane(), yuv.buffer + c.ySize + c.uSize);
        EXPECT_EQ(yuv.yRow, yuv.buffer);
        EXPECT_EQ(yuv.uRow, yuv.UPlane());
        EXPECT_EQ(yuv.row, 0);
        if (c.format == eYuvGrey) {
            // V follows U directly, so one run of 2 * uSize bytes covers both planes.
            EXPECT_EQ(Bytes(yuv.UPlane(), 2 * c.uSize), std::vector<std::uint8_t>(2 * c.uSize, 128));
        }
    }
}

// Walking every row with the cursor and writing whole chroma rows stays inside each plane and
// reaches its last row, whatever the size (odd sizes used to run past the planes).
TEST(Yuv, RowCursorCoversThePlanes)
{
    for (eYuvFormat format : {eYuvGrey, eYuv420, eYuv422, eYuv444}) {
        for (int width : {1, 2, 7, 16}) {
            for (int height : {1, 2, 5, 6}) {
                SCOPED_TRACE(testing::Message() << "format " << format << ", " << width << "x" << height);
                CYUV yuv(width, height, format);
                ASSERT_NE(yuv.buffer, nullptr);
                const int cw = yuv.ChromaWidth();
                std::uint8_t* lastU = nullptr;
                int rows = 0;
                do {
                    // These bounds are asserted before the writes, so a cursor that strays ends
                    // the test instead of corrupting memory.
                    ASSERT_GE(yuv.uRow, yuv.UPlane());
                    ASSERT_LE(yuv.uRow + cw, yuv.UPlane() + yuv.uSize);
                    ASSERT_LE(yuv.vRow + cw, yuv.VPlane() + yuv.vSize);
                    ASSERT_LE(yuv.yRow + width, yuv.buffer + yuv.ySize);
                    std::memset(yuv.yRow, 1, width);
                    std::memset(yuv.uRow, 2, cw);
                    std::memset(yuv.vRow, 3, cw);
                    // Taken before NextRow moves on, so after the loop it still holds the chroma
                    // row used with the last luma row.
                    lastU = yuv.uRow;
                    ++rows;
                } while (yuv.NextRow());
                EXPECT_EQ(rows, height);
                // At height 5 in 4:2:0 there are 3 chroma rows, and luma row 4 must land on the
                // last of them, index 2.
                EXPECT_EQ(lastU, yuv.UPlane() + (yuv.ChromaHeight() - 1) * cw);
            }
        }
    }
}

// 4:2:0 chroma moves after odd rows only; 4:2:2 after every row.
TEST(Yuv, NextRowStepsChroma)
{
    CYUV yuv420(8, 6, eYuv420);
    std::vector<long> steps;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t* before = yuv420.uRow;
        std::uint8_t* vBefore = yuv420.vRow;
        EXPECT_TRUE(yuv420.NextRow());
        steps.push_back(yuv420.uRow - before);
        EXPECT_EQ(yuv420.vRow - vBefore, steps.back());
    }
    // Width 8 gives a chroma pitch of 4. Going from row 0 to 1 keeps the chroma row, 1 to 2
    // advances it by 4 bytes, and the pattern repeats.
    EXPECT_EQ(steps, (std::vector<long>{0, 4, 0, 4}));
    EXPECT_EQ(yuv420.row, 4);

    CYUV yuv422(8, 3, eYuv422);
    std::uint8_t* u = yuv422.uRow;
    EXPECT_TRUE(yuv422.NextRow());
    EXPECT_EQ(yuv422.uRow - u, 4);
    EXPECT_TRUE(yuv422.NextRow());
    // Two steps reach the last of the three rows; the third reports the end, after which
    // ResetPlanes must bring the cursor back to the start.
    EXPECT_FALSE(yuv422.NextRow());
    yuv422.ResetPlanes();
    EXPECT_EQ(yuv422.uRow, u);
    EXPECT_EQ(yuv422.row, 0);
}

// Clearing zeroes chroma too, except for grey pictures, whose chroma stays neutral.
TEST(Yuv, Clear)
{
    CYUV colour(5, 3, eYuv420);
    std::memset(colour.buffer, 77, colour.size);
    colour.Clear();
    EXPECT_EQ(Bytes(colour.buffer, colour.size), std::vector<std::uint8_t>(colour.size, 0));

    CYUV grey(5, 3, eYuvGrey);
    // Only luma is overwritten here; the chroma already holds 128 from construction and must still
    // hold it after Clear.
    std::memset(grey.buffer, 77, grey.ySize);
    grey.Clear();
    EXPECT_EQ(Bytes(grey.buffer, grey.ySize), std::vector<std::uint8_t>(grey.ySize, 0));
    EXPECT_EQ(Bytes(grey.UPlane(), 2 * grey.uSize), std::vector<std::uint8_t>(2 * grey.uSize, 128));

    std::memset(colour.UPlane(), 9, 2 * colour.uSize);
    colour.FillChroma();
    EXPECT_EQ(Bytes(colour.UPlane(), 2 * colour.uSize), std::vector<std::uint8_t>(2 * colour.uSize, 128));
}

// Unknown formats and absurd sizes give no block and a zero geometry; the cursor stays harmless.
TEST(Yuv, RefusesBadFormatsAndSizes)
{
    struct Case {
        const char* name;
        // The format is a plain int so the table can hold values that name no format; it is cast
        // at the constructor call.
        int width, height, format;
    };
    const Case cases[] = {
        {"format 4", 8, 8, 4},
        {"format 0", 8, 8, 0},
        {"negative width", -8, 8, eYuv420},
        {"too large", 65535, 65535, eYuv444},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CYUV yuv(c.width, c.height, static_cast<eYuvFormat>(c.format));
        EXPECT_EQ(yuv.buffer, nullptr);
        EXPECT_EQ(yuv.size, 0);
        EXPECT_EQ(yuv.width, 0);
        EXPECT_EQ(yuv.UPlane(), nullptr);
        EXPECT_FALSE(yuv.NextRow());
        // Clear and FillChroma have no result to check: they only have to return without touching
        // the null buffer.
        yuv.Clear();
        yuv.FillChroma();
        EXPECT_EQ(CloneImage(&yuv), nullptr);
    }
}

// Copies and clones of planar pictures hold the same bytes; a smaller source is refused.
TEST(Yuv, CopyAndClone)
{
    CYUV source(9, 7, eYuv420);
    // The 9x7 picture takes 64 + 2 x 32 = 128 bytes. Multiples of 13 modulo 256 do not repeat
    // within 256 steps, so each byte differs and a shifted or swapped plane would show.
    for (int i = 0; i < source.size; ++i)
        source.buffer[i] = static_cast<std::uint8_t>(i * 13);
    auto clone = CloneImage(&source);
    ASSERT_NE(clone, nullptr);
    // The clone comes back through a base-class pointer; the cast proves it is still a CYUV. The
    // clone variable keeps ownership, so copy must not outlive it.
    auto* copy = dynamic_cast<CYUV*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->format, eYuv420);
    EXPECT_EQ(Bytes(copy->buffer, copy->size), Bytes(source.buffer, source.size));

    CYUV target(9, 7, eYuv420);
    EXPECT_EQ(CopyImagePixels(&target, &source), 1);
    EXPECT_EQ(Bytes(target.buffer, target.size), Bytes(source.buffer, source.size));

    // Two rows fewer make 48 + 2 x 16 = 80 bytes, less than the target's 128. The refusal must
    // come before any write, as the unchanged target shows below.
    CYUV smaller(9, 5, eYuv420);
    EXPECT_FALSE(target.CopyFrom(&smaller));
    EXPECT_EQ(CopyImagePixels(&target, &smaller), 0);
    EXPECT_EQ(Bytes(target.buffer, target.size), Bytes(source.buffer, source.size));
    EXPECT_FALSE(target.CopyFrom(nullptr));
}
