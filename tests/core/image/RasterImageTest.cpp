/*
 * Checks in-memory pictures from the ground up: how a row is laid out, who owns the pixel block,
 * how views reach into a parent, and how copies move pixels between them. Tests build small
 * pictures whose sizes can be worked out by hand, fill them with a position-dependent pattern or a
 * flat colour, then compare raw bytes. Three numbers recur: stride is the row rounded to 4 bytes,
 * pitch is the step from one row to the next, and size is the byte count. Each test makes its own
 * pictures, so the tests share no state and can run in any order.
 */
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/ImageView.h"
#include "Main/core/image/RasterImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool Aligned16(const void* p)
{
    // An address is a multiple of 16 exactly when its low four bits are zero, which the mask 15
    // picks out.
    return (reinterpret_cast<std::uintptr_t>(p) & 15) == 0;
}

// Fills every byte of a picture's block with a pattern that differs per position.
void Pattern(CRasterImage& image, int seed)
{
    // Runs over size, so row padding is filled too. As 31 is odd, any 256 consecutive bytes all
    // differ; after that the pattern repeats. A picture of size 0 is left alone.
    for (int i = 0; i < image.size; ++i)
        image.pixels[i] = static_cast<std::uint8_t>(i * 31 + seed);
}

} // namespace

// Row layout: stride rounds the row to 4 bytes, 16-byte rows round the pitch to 16, and every row
// of an owned block starts aligned.
TEST(RasterImage, Layout)
{
    struct Case {
        const char* name;
        int width, height, bpp;
        bool rows16;
        int stride, pitch, size;
        bool palette;
    };
    // Expected numbers follow from rounding twice. Width 1 at 24 bits has 3 pixel bytes, so stride
    // is 4; with 16-byte rows pitch becomes 16, and three rows give size 48. Size counts pitch,
    // not stride.
    const Case cases[] = {
        {"24-bit 100x10", 100, 10, 24, false, 300, 300, 3000, false},
        {"24-bit 100x10, 16-byte rows", 100, 10, 24, true, 300, 304, 3040, false},
        {"8-bit 100x10", 100, 10, 8, false, 100, 100, 1000, true},
        {"8-bit 100x10, 16-byte rows", 100, 10, 8, true, 100, 112, 1120, true},
        {"24-bit width 1", 1, 3, 24, false, 4, 4, 12, false},
        {"24-bit width 1, 16-byte rows", 1, 3, 24, true, 4, 16, 48, false},
        {"32-bit", 5, 2, 32, false, 20, 20, 40, false},
        {"16-bit odd width", 3, 2, 16, false, 8, 8, 16, false},
        {"empty", 0, 0, 24, false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRasterImage image(c.width, c.height, c.bpp, c.rows16);
        EXPECT_EQ(image.kind, eImageRaster);
        EXPECT_FALSE(image.isView);
        EXPECT_FALSE(image.IsYuvImage());
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.stride, c.stride);
        EXPECT_EQ(image.pitch, c.pitch);
        EXPECT_EQ(image.size, c.size);
        // Holds for the 0 x 0 case as well: an empty picture is a valid one with a block, which
        // sets it apart from a refused size, where pixels is null.
        ASSERT_NE(image.pixels, nullptr);
        EXPECT_EQ(image.ownsPixels, 1);
        EXPECT_EQ(image.palette != nullptr, c.palette);
        if (image.palette) {
            EXPECT_TRUE(Aligned16(image.palette));
            // Writes the palette's full 1024 bytes, 256 entries of 4, so a shorter allocation
            // would show up under a sanitizer.
            std::memset(image.palette, 0, 1024);
        }
        // Rows after the first are checked just for 16-byte rows. With a pitch of 300, row 1
        // starts 300 bytes in, which is 12 past a multiple of 16.
        for (int y = 0; y < image.height; ++y)
            EXPECT_TRUE(!c.rows16 || Aligned16(image.pixels + y * image.pitch));
        EXPECT_TRUE(Aligned16(image.pixels));
        // The pattern goes in first so that Clear has nonzero bytes to remove; the comparison then
        // covers the whole block, padding included.
        Pattern(image, 1);
        image.Clear();
        EXPECT_EQ(std::vector<std::uint8_t>(image.pixels, image.pixels + image.size),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(image.size), 0));
    }
}

// Absurd sizes and depths are refused: no pixels, a zero geometry, Lock hands out null, and the
// factories answer null instead of a picture that cannot be used.
TEST(RasterImage, RefusesAbsurdSizes)
{
    struct Case {
        const char* name;
        int width, height, bpp;
    };
    // The case just above the limit is 46341 x 46341 = 2,147,488,281 bytes, 4,634 more than a
    // signed 32-bit int can hold, so a size computed in plain int would overflow before it could
    // be compared.
    const Case cases[] = {
        {"negative width", -1, 10, 24},
        {"negative height", 10, -5, 24},
        {"width above the bound", kMaxImageDimension + 1, 1, 8},
        {"block above 2 GiB", 65535, 65535, 32},
        {"block just above 2 GiB", 46341, 46341, 8},
        {"unknown depth", 10, 10, 12},
        {"zero depth", 10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRasterImage image(c.width, c.height, c.bpp);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.palette, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.size, 0);
        // Starts as a non-null address so that the null seen afterwards must have been written by
        // Lock. Lock still answers S_OK here, so a caller has to test the pointer and not just the
        // result.
        std::uint8_t* bits = reinterpret_cast<std::uint8_t*>(&image);
        EXPECT_EQ(image.Lock(&bits), S_OK);
        EXPECT_EQ(bits, nullptr);
        // Has no expectation of its own: the step passes if Clear copes with null pixels.
        image.Clear();
        EXPECT_EQ(CreateImage(c.width, c.height, c.bpp, nullptr, false, true), nullptr);
        EXPECT_EQ(CRasterImage::CreateFilled(c.width, c.height, c.bpp, nullptr), nullptr);
        // The buffer is a valid pointer, so AttachBuffer has to refuse because of the geometry and
        // not because of a missing block.
        std::uint8_t buffer[16];
        EXPECT_EQ(CRasterImage::AttachBuffer(c.width, c.height, c.bpp, buffer), nullptr);
    }
    EXPECT_EQ(CRasterImage(10, 10, 24).Lock(nullptr), E_FAIL);
}

// A filled picture holds the colour at 24 and 32 bits and zero below 24 bits or for black / none.
TEST(RasterImage, CreateFilled)
{
    const SRgbColor red{255, 0, 0};
    const SRgbColor black{0, 0, 0};
    struct Case {
        const char* name;
        int bpp;
        const SRgbColor* colour;
        std::vector<std::uint8_t> pixel;
    };
    // Pixel bytes are listed in memory order, blue, green, red, so red ends in 0xFF at 24 bits. At
    // 32 bits the fourth byte stays 0.
    const Case cases[] = {
        {"no colour", 24, nullptr, {0, 0, 0}},
        {"black", 32, &black, {0, 0, 0, 0}},
        {"red at 16 bits", 16, &red, {0, 0}},
        {"red at 8 bits", 8, &red, {0}},
        {"red at 24 bits", 24, &red, {0x00, 0x00, 0xFF}},
        {"red at 32 bits", 32, &red, {0x00, 0x00, 0xFF, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = CRasterImage::CreateFilled(5, 3, c.bpp, c.colour);
        ASSERT_NE(image, nullptr);
        // The expected vector's length doubles as the bytes per pixel.
        const std::size_t bytes = c.pixel.size();
        for (int y = 0; y < image->height; ++y) {
            const std::uint8_t* row = image->pixels + y * image->pitch;
            for (int x = 0; x < image->width; ++x)
                ASSERT_EQ(std::vector<std::uint8_t>(row + x * bytes, row + (x + 1) * bytes), c.pixel) << x << "," << y;
            // Checks what lies between the last pixel and the stride. Five pixels at 24 bits take
            // 15 bytes of a 16-byte stride, leaving one padding byte; at 32 bits there is none.
            for (int i = static_cast<int>(bytes) * image->width; i < image->stride; ++i)
                ASSERT_EQ(row[i], 0) << "padding byte " << i;
        }
        if (c.bpp == 8) {
            ASSERT_NE(image->palette, nullptr);
            EXPECT_EQ(std::vector<std::uint8_t>(image->palette, image->palette + 1024), std::vector<std::uint8_t>(1024, 0));
        }
    }
    // The first colour argument lands highest, so on a little-endian machine the last one is
    // stored first. At 64 bits each channel gets 16 bits: 1 << 32 | 2 << 16 | 3.
    EXPECT_EQ(PackFillColor(1, 2, 3, 24), 0x010203u);
    EXPECT_EQ(PackFillColor(1, 2, 3, 16), 0u);
    EXPECT_EQ(PackFillColor(1, 2, 3, 64), 0x0000000100020003ull);
}

// An attached picture reaches the caller's pixels with 4-byte rows and never frees them.
TEST(RasterImage, AttachBuffer)
{
    // Two pixels at 24 bits take 6 bytes, rounded to 8, so two rows need exactly 16.
    std::uint8_t buffer[2 * 8] = {};
    {
        // The picture dies at the end of this inner scope while the stack buffer lives on, so a
        // destructor that tried to free the caller's memory would be caught there.
        auto image = CRasterImage::AttachBuffer(2, 2, 24, buffer);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->stride, 8);
        EXPECT_EQ(image->pitch, 8);
        EXPECT_EQ(image->size, 16);
        EXPECT_EQ(image->palette, nullptr);
        EXPECT_EQ(image->ownsPixels, 0);
        std::uint8_t source[16];
        for (int i = 0; i < 16; ++i)
            source[i] = static_cast<std::uint8_t>(i + 1);
        // SetPixels copies the whole size, padding too, as the 16-byte comparison below shows. The
        // null call after it must leave those bytes as they are.
        image->SetPixels(source);
        image->SetPixels(nullptr);
        EXPECT_EQ(std::memcmp(buffer, source, 16), 0);
    }
    // An attached 8-bit picture has no palette, unlike an owned one, so code that takes either
    // kind must check for null.
    EXPECT_EQ(CRasterImage::AttachBuffer(8, 1, 8, buffer)->palette, nullptr);
    EXPECT_EQ(CRasterImage::AttachBuffer(2, 2, 24, nullptr), nullptr);
}

// The buffer interface answers its own id and IUnknown, counts references, and the last Release
// deletes the picture (the sanitizer reports a leak or a double delete otherwise).
TEST(RasterImage, BufferInterfaceCountsReferences)
{
    // Held by a raw pointer because the last Release deletes the object; a smart pointer here
    // would delete it a second time.
    auto* image = new CRasterImage(4, 3, 32, true);
    IImageBuffer* buffer = nullptr;
    ASSERT_EQ(image->QueryInterface(IID_IImageBuffer, reinterpret_cast<void**>(&buffer)), S_OK);
    ASSERT_EQ(buffer, static_cast<IImageBuffer*>(image));
    // The successful query accounts for this 1: a new picture starts with a count of 0.
    EXPECT_EQ(image->refCount.load(), 1);
    void* unknown = nullptr;
    EXPECT_EQ(buffer->QueryInterface(IID_IUnknown, &unknown), S_OK);
    EXPECT_EQ(unknown, static_cast<void*>(buffer));
    // Preset to a non-null address to prove that a refused query writes null.
    void* other = &unknown;
    const IID someOther = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(buffer->QueryInterface(someOther, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);

    std::int32_t w = 0, h = 0, bits = 0, stride = 0, pitch = 0;
    EXPECT_EQ(buffer->GetSize(&w, &h), S_OK);
    EXPECT_EQ(buffer->GetBpp(&bits), S_OK);
    EXPECT_EQ(buffer->GetStride(&stride), S_OK);
    EXPECT_EQ(buffer->GetPitch(&pitch), S_OK);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(bits, 32);
    EXPECT_EQ(stride, 16);
    EXPECT_EQ(pitch, 16);
    std::uint8_t* pixels = nullptr;
    EXPECT_EQ(buffer->Lock(&pixels), S_OK);
    EXPECT_EQ(pixels, image->pixels);
    buffer->Unlock();

    // Two successful queries made the count 2 and the refused one added nothing, so AddRef gives
    // 3. Three releases bring it to 0, after which image, buffer and unknown all dangle.
    EXPECT_EQ(buffer->AddRef(), 3u);
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(buffer->Release(), 1u);
    EXPECT_EQ(buffer->Release(), 0u);
}

// A view derives its fields from the rectangle and reaches the parent's pixels at its offset.
TEST(ImageView, FieldsAndPixelAddress)
{
    CRasterImage parent(100, 30, 24);
    const RECT area{10, 5, 50, 25};
    CImageView view(&parent, &area);
    EXPECT_TRUE(view.isView);
    EXPECT_EQ(view.kind, eImageRaster);
    EXPECT_EQ(view.width, 40);
    EXPECT_EQ(view.height, 20);
    // 5 rows of 300 bytes plus 10 pixels of 3 bytes make 1530.
    EXPECT_EQ(view.offset, 1530);
    EXPECT_EQ(view.stride, 120);
    EXPECT_EQ(view.pitch, 300);
    // A view's size is stride times height, 120 x 20, although its rows lie 300 bytes apart in the
    // parent. Step through rows with pitch, and don't treat size as the span covered.
    EXPECT_EQ(view.size, 2400);
    std::uint8_t* bits = nullptr;
    ASSERT_EQ(view.Lock(&bits), S_OK);
    EXPECT_EQ(bits, parent.pixels + 1530);
    view.Unlock();

    CImageView whole(&parent, nullptr);
    EXPECT_EQ(whole.width, parent.width);
    EXPECT_EQ(whole.height, parent.height);
    EXPECT_EQ(whole.size, parent.size);
    EXPECT_EQ(whole.offset, 0);
}

// A view fails to lock when its parent has no pixels or its rectangle leaves the parent, so it
// never hands out a pointer outside the parent's block.
TEST(ImageView, LockFailsOutsideTheParent)
{
    CRasterImage parent(100, 10, 24);
    struct Case {
        const char* name;
        RECT area;
    };
    // The last case is 2^32 - 1 wide, which doesn't fit in 32 bits, so a bounds check can't rely
    // on a plain int subtraction of the edges.
    const Case cases[] = {
        {"below the bottom", {10, 5, 50, 25}},
        {"left of the picture", {-1, 0, 5, 5}},
        {"right and left swapped", {20, 0, 10, 5}},
        {"past the right edge", {90, 0, 101, 5}},
        {"far away", {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageView view(&parent, &c.area);
        std::uint8_t* bits = parent.pixels;
        EXPECT_EQ(view.Lock(&bits), E_FAIL);
        EXPECT_EQ(bits, nullptr);
    }
    // The worked example keeps its derived fields even though it leaves this parent.
    const RECT area{10, 5, 50, 25};
    // The constructor derives the fields without holding them against the parent's bounds; the
    // refusal comes from Lock.
    CImageView example(&parent, &area);
    EXPECT_EQ(example.offset, 1530);
    EXPECT_EQ(example.size, 2400);

    // A refused picture's own Lock answers S_OK with null, but a view of it must answer E_FAIL.
    CRasterImage empty(-1, 1, 24);
    CImageView ofEmpty(&empty, nullptr);
    std::uint8_t* bits = nullptr;
    EXPECT_EQ(ofEmpty.Lock(&bits), E_FAIL);
    // Right and bottom are exclusive, so an empty rectangle at the parent's far corner still
    // counts as inside and locks.
    const RECT edge{100, 10, 100, 10};
    CImageView emptyView(&parent, &edge);
    EXPECT_EQ(emptyView.Lock(&bits), S_OK);
}

// Copying into a view writes the view's pixels and not the parent's pixels beside it.
TEST(ImageCopy, CopyIntoViewKeepsNeighbours)
{
    CRasterImage parent(4, 2, 24);
    Pattern(parent, 3);
    std::vector<std::uint8_t> before(parent.pixels, parent.pixels + parent.size);
    const SRgbColor colour{255, 0, 0};
    // Each red row is 3 pixel bytes plus 1 of padding. Copying the padding as well would overwrite
    // byte 6 of the parent's row, which belongs to the next pixel.
    auto red = CRasterImage::CreateFilled(1, 2, 24, &colour);
    ASSERT_NE(red, nullptr);
    const RECT column{1, 0, 2, 2};
    CImageView view(&parent, &column);
    ASSERT_EQ(CopyRasterPixels(&view, red.get()), 1);
    for (int y = 0; y < 2; ++y) {
        for (int i = 0; i < parent.stride; ++i) {
            std::uint8_t want = before[y * parent.pitch + i];
            // Column 1 occupies bytes 3 to 5 of each row, and red is the last of the three.
            if (i >= 3 && i < 6)
                want = i == 5 ? 0xFF : 0;
            ASSERT_EQ(parent.pixels[y * parent.pitch + i], want) << "row " << y << " byte " << i;
        }
    }
}

// Clones are independent copies with the same size and depth, 4-byte rows, from pictures and views.
TEST(ImageCopy, CloneRasterAndView)
{
    CRasterImage source(7, 3, 24, true);
    Pattern(source, 9);
    auto clone = CloneImage(&source);
    ASSERT_NE(clone, nullptr);
    auto* copy = dynamic_cast<CRasterImage*>(clone.get());
    ASSERT_NE(copy, nullptr);
    // The source has a pitch of 32 (21 bytes rounded to 24, then to 16-byte rows); the clone drops
    // back to 24, so rows are compared one by one over their 21 pixel bytes.
    EXPECT_EQ(copy->pitch, 24);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(std::memcmp(copy->pixels + y * copy->pitch, source.pixels + y * source.pitch, 21), 0) << y;
    EXPECT_NE(copy->pixels, source.pixels);

    const RECT area{2, 1, 6, 3};
    CImageView view(&source, &area);
    auto viewClone = CloneImage(&view);
    ASSERT_NE(viewClone, nullptr);
    auto* viewCopy = static_cast<CRasterImage*>(viewClone.get());
    EXPECT_EQ(viewCopy->width, 4);
    EXPECT_EQ(viewCopy->height, 2);
    EXPECT_FALSE(viewCopy->isView);
    // Row y of the clone is row y + 1 of the source, starting 2 pixels or 6 bytes in and running
    // for 4 pixels or 12 bytes.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(viewCopy->pixels + y * viewCopy->pitch, source.pixels + (y + 1) * source.pitch + 6, 12), 0);

    EXPECT_EQ(CloneImage(nullptr), nullptr);
    CRasterImage failed(-3, 3, 24);
    EXPECT_EQ(CloneImage(&failed), nullptr);
}

// Copies between pictures that do not match, or without pixels, answer 0 and write nothing.
TEST(ImageCopy, MismatchedCopiesAnswerZero)
{
    CRasterImage destination(4, 4, 24);
    Pattern(destination, 5);
    // One snapshot serves all the refused copies: if any of them wrote even part of a row, the
    // comparison after them fails.
    std::vector<std::uint8_t> before(destination.pixels, destination.pixels + destination.size);
    CRasterImage deeper(4, 4, 32);
    CRasterImage smaller(3, 4, 24);
    CRasterImage shorter(4, 3, 24);
    CRasterImage failed(1, -1, 24);
    EXPECT_EQ(CopyRasterPixels(&destination, &deeper), 0);
    EXPECT_EQ(CopyRasterPixels(&destination, &smaller), 0);
    EXPECT_EQ(CopyImagePixels(&destination, &shorter), 0);
    EXPECT_EQ(CopyImagePixels(&destination, &failed), 0);
    EXPECT_EQ(CopyImagePixels(&failed, &destination), 0);
    EXPECT_EQ(CopyImagePixels(nullptr, &destination), 0);
    EXPECT_EQ(std::vector<std::uint8_t>(destination.pixels, destination.pixels + destination.size), before);

    // Same size and depth but a pitch of 16 against 12. Pitch is no part of the match, so the copy
    // has to go row by row with each picture's own step.
    CRasterImage same(4, 4, 24, true);
    Pattern(same, 11);
    EXPECT_EQ(CopyImagePixels(&destination, &same), 1);
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(destination.pixels + y * destination.pitch, same.pixels + y * same.pitch, 12), 0);
}

// Pictures made without a display live in memory, with 16-byte rows on request.
TEST(ImageCopy, CreateImageInMemory)
{
    auto image = CreateImage(10, 4, 24, nullptr, false, true);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->kind, eImageRaster);
    // 10 pixels take 30 bytes, and 32 is already a multiple of 16.
    EXPECT_EQ(image->pitch, 32);
    auto plain = CreateImage(10, 4, 8, nullptr, false, false);
    ASSERT_NE(plain, nullptr);
    // 10 bytes round to 12 with 4-byte rows; 16-byte rows would have given 16.
    EXPECT_EQ(plain->pitch, 12);
}
