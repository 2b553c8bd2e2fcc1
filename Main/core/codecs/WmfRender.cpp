#include "Main/core/codecs/WmfRender.h"

#include "Main/core/codecs/ImageCodec.h"

#include <libwmf/api.h>
#include <libwmf/gd.h>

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

// The library sizes its record buffer by the header's largest-record field before it checks any
// record: a record larger than the file is damage, refused before the library sees it.
bool HeaderIsPlausible(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kPlaceableSize = 22;
    constexpr std::size_t kHeaderSize = 18;
    std::size_t at = 0;
    if (size >= 4 && data[0] == 0xD7 && data[1] == 0xCD && data[2] == 0xC6 && data[3] == 0x9A)
        at = kPlaceableSize;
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
    if (wmf_display_size(session.api, &width, &height, 72, 72) != wmf_E_None || width == 0 || height == 0 ||
        width > kMaxSide || height > kMaxSide || !IsAcceptedImageSize(width, height))
        return false;
    wmf_gd_t* device = WMF_GD_GetData(session.api);
    device->type = wmf_gd_png;
    device->bbox = box;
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
