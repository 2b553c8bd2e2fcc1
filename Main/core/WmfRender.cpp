#include "Main/core/WmfRender.h"

#include "Main/core/ImageCodec.h"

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

} // namespace

bool RenderWmfToPng(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& png)
{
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
