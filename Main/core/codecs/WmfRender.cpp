#include "Main/core/codecs/WmfRender.h"

#include "Main/core/codecs/ImageCodec.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Metafiles are drawn at this size at most: their frame is in logical units and can claim any size.
constexpr unsigned kMaxSide = 4096;

int AppendToVector(void* context, char* buffer, int length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    if (length > 0)
        out->insert(out->end(), buffer, buffer + length);
    return length;
}

struct SWmfSession
{
    wmfAPI* api = nullptr;
    bool open = false;
    ~SWmfSession()
    {
        if (open)
            wmf_mem_close(api);
        if (api)
            wmf_api_destroy(api);
    }
};

constexpr std::size_t kPlaceableSize = 22;
// The desktop shows a placeable metafile at this many pixels an inch of its frame.
constexpr unsigned kScreenDpi = 96;
// A metafile without a placeable header gives no inch: the library's own size is taken.
constexpr double kUnplacedDpi = 72.0;

bool IsPlaceable(const std::uint8_t* data, std::size_t size)
{
    return size >= kPlaceableSize && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A;
}

// The size the placeable header gives, as the desktop's readers take it: the frame (in metafile
// units, either corner first) over the units an inch, at 96 pixels an inch, rounded. False for a
// frame of no inch or one that rounds to no pixel.
bool PlaceableSize(const std::uint8_t* data, unsigned* width, unsigned* height)
{
    const auto word = [&](std::size_t at) { return static_cast<std::int16_t>(data[at] | data[at + 1] << 8); };
    const unsigned inch = static_cast<unsigned>(data[14] | data[15] << 8);
    if (inch == 0)
        return false;
    const auto pixels = [&](int from, int to) {
        const std::int64_t units = std::abs(std::int64_t{to} - from);
        return static_cast<unsigned>((units * kScreenDpi + inch / 2) / inch);
    };
    *width = pixels(word(6), word(10));
    *height = pixels(word(8), word(12));
    return *width > 0 && *height > 0;
}

// What the picture shows of a placeable metafile: its whole frame, where the records draw or not,
// and anything they draw outside it. The library's box is in points (1/72 inch) from the window's
// origin, which writers put at the frame's corner.
wmfD_Rect ShownBox(const std::uint8_t* data, wmfD_Rect drawn)
{
    const auto word = [&](std::size_t at) { return static_cast<std::int16_t>(data[at] | data[at + 1] << 8); };
    const double points = 72.0 / static_cast<unsigned>(data[14] | data[15] << 8);
    const double width = std::abs(word(10) - word(6)) * points, height = std::abs(word(12) - word(8)) * points;
    wmfD_Rect shown = drawn;
    shown.TL.x = std::min(drawn.TL.x, 0.0f);
    shown.TL.y = std::min(drawn.TL.y, 0.0f);
    shown.BR.x = std::max(drawn.BR.x, static_cast<float>(width));
    shown.BR.y = std::max(drawn.BR.y, static_cast<float>(height));
    return shown;
}

// The library sizes its record buffer by the header's largest-record field before it checks any
// record: a record larger than the file is damage, refused before the library sees it.
bool HeaderIsPlausible(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeaderSize = 18;
    const std::size_t at = IsPlaceable(data, size) ? kPlaceableSize : 0;
    if (size < at + kHeaderSize)
        return false;
    const std::uint8_t* h = data + at;
    const unsigned headerWords = h[2] | (h[3] << 8);
    const std::uint64_t maxRecordWords = h[12] | (h[13] << 8) | (h[14] << 16) | (std::uint64_t{h[15]} << 24);
    return headerWords == 9 && maxRecordWords * 2 <= size - at;
}

} // namespace

bool RenderWmfToPng(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& png)
{
    if (!HeaderIsPlausible(data, size))
        return false;
    SWmfSession session;
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    if (wmf_api_create(&session.api, WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL, &options) != wmf_E_None)
        return false;
    if (!(WMF_GD_GetData(session.api)->flags & WMF_GD_SUPPORTS_PNG))
        return false;
    // The library reads the bytes only; its interface is not const.
    if (wmf_mem_open(session.api, const_cast<unsigned char*>(data), static_cast<long>(size)) != wmf_E_None)
        return false;
    session.open = true;
    wmfD_Rect box{};
    if (wmf_scan(session.api, 0, &box) != wmf_E_None)
        return false;
    unsigned width = 0, height = 0;
    if (IsPlaceable(data, size) ? !PlaceableSize(data, &width, &height)
                                : wmf_display_size(session.api, &width, &height, kUnplacedDpi, kUnplacedDpi) != wmf_E_None)
        return false;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || !IsAcceptedImageSize(width, height))
        return false;
    wmf_gd_t* device = WMF_GD_GetData(session.api);
    device->type = wmf_gd_png;
    // The library's box holds only where the records draw.
    device->bbox = IsPlaceable(data, size) ? ShownBox(data, box) : box;
    device->width = width;
    device->height = height;
    // With its own buffer the device hands the PNG to the sink instead of a file.
    device->flags &= ~WMF_GD_OUTPUT_FILE;
    device->flags |= WMF_GD_OUTPUT_MEMORY | WMF_GD_OWN_BUFFER;
    device->file = nullptr;
    device->sink.context = &png;
    device->sink.function = AppendToVector;
    if (wmf_play(session.api, 0, &box) != wmf_E_None)
        return false;
    return !png.empty();
}
