#include "Main/core/codecs/EmfRender.h"

#include "Main/core/codecs/ImageCodec.h"

#include <emf2svg.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// The record checks of the converter's record library (libUEMF), which the converter itself does
// not run before it draws.
extern "C" int U_emf_record_safe(const char* record);

namespace {

// Metafiles are drawn at this size at most: their frame can claim any size.
constexpr int kMaxSide = 4096;
// Records times pixels a metafile may cost: each record may paint the whole picture, so a file of
// many records is drawn smaller (about a second of drawing; an A4 page at 96 dots per inch keeps
// its size up to some 9,000 records).
constexpr std::int64_t kDrawingBudget = std::int64_t{1} << 33;
constexpr std::size_t kHeaderSize = 88;
constexpr std::uint32_t kHeaderRecord = 1;
constexpr std::uint32_t kEndRecord = 14;

std::uint32_t Le32(const std::uint8_t* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}

std::int32_t LeInt32(const std::uint8_t* p)
{
    return static_cast<std::int32_t>(Le32(p));
}

// Where the records that carry a bitmap keep its four fields (header offset and size, bits offset
// and size); the mask blit has a second bitmap. 0: the record carries none.
std::size_t BitmapFieldsAt(std::uint32_t type, int which)
{
    switch (type) {
    case 76: // bit blit
    case 77: // stretch blit
    case 114: // alpha blend
    case 116: // transparent blit
        return which == 0 ? 84 : 0;
    case 78: // mask blit
        return which == 0 ? 84 : 112;
    case 79: // parallelogram blit
        return which == 0 ? 96 : 0;
    case 80: // bits to the device
    case 81: // stretched bits
        return which == 0 ? 48 : 0;
    case 93: // monochrome brush
    case 94: // pattern brush
        return which == 0 ? 16 : 0;
    default: return 0;
    }
}

// A bitmap inside its record whose pixels its bits pay for (uncompressed) or that stays within the
// side limit (compressed): the converter allocates the claimed pixels before it reads any.
bool BitmapIsPlausible(const std::uint8_t* record, std::size_t recordSize, std::size_t fieldsAt)
{
    if (fieldsAt + 16 > recordSize)
        return false;
    const std::uint64_t infoAt = Le32(record + fieldsAt), infoSize = Le32(record + fieldsAt + 4);
    const std::uint64_t bitsAt = Le32(record + fieldsAt + 8), bitsSize = Le32(record + fieldsAt + 12);
    if (infoSize == 0 && bitsSize == 0)
        return true;
    if (infoSize < 40 || infoAt + infoSize > recordSize || bitsAt + bitsSize > recordSize)
        return false;
    const std::uint8_t* info = record + infoAt;
    const std::int64_t w = LeInt32(info + 4), h = std::llabs(LeInt32(info + 8));
    const unsigned bitCount = info[14] | (info[15] << 8);
    const std::uint32_t compression = Le32(info + 16);
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || bitCount == 0 || bitCount > 32)
        return false;
    if (compression != 0 && compression != 3)
        return true;
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(w) * bitCount + 31) / 32) * 4;
    return rowBytes * static_cast<std::uint64_t>(h) <= bitsSize;
}

// The header's description and pixel format lie inside the header record: the converter reads the
// description up to its terminating zero wherever its offset points, and copies the pixel format
// by the size the header gives.
bool HeaderIsPlausible(const std::uint8_t* data, std::size_t headerSize)
{
    const std::uint64_t descriptionChars = Le32(data + 60), descriptionAt = Le32(data + 64);
    if (descriptionChars != 0 || descriptionAt != 0) {
        if (descriptionAt < kHeaderSize || descriptionAt + 2 * descriptionChars > headerSize)
            return false;
        bool terminated = false;
        for (std::size_t at = static_cast<std::size_t>(descriptionAt); at + 2 <= headerSize && !terminated; at += 2)
            terminated = data[at] == 0 && data[at + 1] == 0;
        if (!terminated)
            return false;
    }
    if (headerSize >= 100) {
        const std::uint64_t formatSize = Le32(data + 88), formatAt = Le32(data + 92);
        if (formatSize != 0 && (formatAt < kHeaderSize || formatAt + formatSize > headerSize))
            return false;
    }
    return true;
}

// Every record chains inside the file up to the end record, each of whole 32-bit words, and every
// offset and count inside a record stays inside it, as the converter's own record library judges.
// Counts the records between the header and the end.
bool RecordsArePlausible(const std::uint8_t* data, std::size_t size, std::int64_t& drawing)
{
    drawing = 0;
    std::size_t at = 0;
    while (size - at >= 8) {
        const std::uint32_t type = Le32(data + at);
        const std::uint64_t length = Le32(data + at + 4);
        if (length < 8 || length % 4 != 0 || length > size - at)
            return false;
        if ((at == 0) != (type == kHeaderRecord))
            return false;
        if (at == 0 && !HeaderIsPlausible(data, static_cast<std::size_t>(length)))
            return false;
        if (!U_emf_record_safe(reinterpret_cast<const char*>(data + at)))
            return false;
        for (int which = 0; which < 2; ++which)
            if (const std::size_t fields = BitmapFieldsAt(type, which);
                fields && !BitmapIsPlausible(data + at, static_cast<std::size_t>(length), fields))
                return false;
        if (type == kEndRecord)
            return true;
        drawing += at == 0 ? 0 : 1;
        at += static_cast<std::size_t>(length);
    }
    return false;
}

// The frame (hundredths of a millimetre) at 96 dots per inch; the bounds (device pixels) when the
// frame is empty.
bool PictureSize(const std::uint8_t* data, int& width, int& height)
{
    const std::int64_t fw = std::int64_t{LeInt32(data + 32)} - LeInt32(data + 24) + 1;
    const std::int64_t fh = std::int64_t{LeInt32(data + 36)} - LeInt32(data + 28) + 1;
    std::int64_t w = 0, h = 0;
    if (fw > 1 && fh > 1) {
        w = std::llround(static_cast<double>(fw) * 96.0 / 2540.0);
        h = std::llround(static_cast<double>(fh) * 96.0 / 2540.0);
    } else {
        w = std::int64_t{LeInt32(data + 16)} - LeInt32(data + 8) + 1;
        h = std::int64_t{LeInt32(data + 20)} - LeInt32(data + 12) + 1;
    }
    if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

struct SFree
{
    void operator()(char* p) const { std::free(p); }
};
struct SUnref
{
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
struct SSurfaceDestroy
{
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct SCairoDestroy
{
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};

} // namespace

bool IsEmfHeader(const std::uint8_t* data, std::size_t size)
{
    return size >= kHeaderSize && Le32(data) == kHeaderRecord && std::memcmp(data + 40, " EMF", 4) == 0;
}

bool RenderEmf(const std::uint8_t* data, std::size_t size, std::int64_t maxPixels, int& width, int& height,
               std::vector<std::uint8_t>& bgra)
{
    std::int64_t records = 0;
    if (!data || !IsEmfHeader(data, size) || Le32(data + 4) < kHeaderSize || !RecordsArePlausible(data, size, records))
        return false;
    int w = 0, h = 0;
    if (!PictureSize(data, w, h) || !IsAcceptedImageSize(w, h) || std::int64_t{w} * h > maxPixels)
        return false;
    if (const std::int64_t affordable = kDrawingBudget / std::max<std::int64_t>(records, 1);
        std::int64_t{w} * h > affordable) {
        const double shrink = std::sqrt(static_cast<double>(affordable) / (static_cast<double>(w) * h));
        w = std::max(1, static_cast<int>(w * shrink));
        h = std::max(1, static_cast<int>(h * shrink));
    }

    // The converter reads the bytes only; its interface is not const. The EMF+ records of a dual
    // file are left aside: their plain records draw the same picture. Without a name space prefix
    // the converter keeps no copy of it (which it would never free).
    std::vector<char> bytes(data, data + size);
    generatorOptions options{};
    options.nameSpace = nullptr;
    options.svgDelimiter = true;
    options.emfplus = false;
    char* svgText = nullptr;
    std::size_t svgSize = 0;
    const int converted = emf2svg(bytes.data(), bytes.size(), &svgText, &svgSize, &options);
    const std::unique_ptr<char, SFree> svg(svgText);
    if (!converted || !svg || svgSize == 0)
        return false;

    const std::unique_ptr<RsvgHandle, SUnref> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg.get()), svgSize, nullptr));
    if (!handle)
        return false;
    const std::unique_ptr<cairo_surface_t, SSurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return false;
    {
        const std::unique_ptr<cairo_t, SCairoDestroy> cr(cairo_create(surface.get()));
        cairo_set_source_rgb(cr.get(), 1, 1, 1);
        cairo_paint(cr.get());
        const RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
        if (!rsvg_handle_render_document(handle.get(), cr.get(), &viewport, nullptr))
            return false;
    }
    cairo_surface_flush(surface.get());
    // Painted over opaque white, every pixel is opaque: cairo's premultiplied words are the colours.
    const std::uint8_t* rows = cairo_image_surface_get_data(surface.get());
    const int stride = cairo_image_surface_get_stride(surface.get());
    bgra.resize(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        std::memcpy(&bgra[static_cast<std::size_t>(y) * w * 4], rows + static_cast<std::ptrdiff_t>(y) * stride,
                    static_cast<std::size_t>(w) * 4);
    width = w;
    height = h;
    return true;
}
