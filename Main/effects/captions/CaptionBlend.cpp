#include "Main/effects/captions/CaptionBlend.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/util/CpuInfo.h"

#include <cstdint>

#include "Main/effects/captions/CaptionBlendSse2.h"

namespace {

void BlendRowPlain(std::uint8_t* d, const std::uint8_t* s, int pixels, int step, int weight)
{
    const int w = weight & 0xFFFFFF;
    for (int i = 0; i < pixels; ++i, d += step, s += step)
        for (int b = 0; b < 3; ++b)
            d[b] = static_cast<std::uint8_t>(d[b] + ((w * (s[b] - d[b])) >> 16));
}


} // namespace

void BlendImage(CImageBase* destination, CImageBase* source, int weight)
{
    if (!destination || !source || weight <= 0 || destination->bpp != source->bpp ||
        (destination->bpp != 24 && destination->bpp != 32) || source->width < destination->width ||
        source->height < destination->height || destination->width <= 0 || destination->height <= 0)
        return;
    if (weight >= 0xFFFF) {
        if (CopyImagePixels(destination, source))
            return;
        weight = 0x10000; // pictures of different sizes: the plain kernel copies as well
    }
    std::uint8_t* d = nullptr;
    std::uint8_t* s = nullptr;
    if (destination->Lock(&d) != S_OK || !d)
        return;
    if (source->Lock(&s) != S_OK || !s) {
        destination->Unlock();
        return;
    }
    const int width = destination->width, height = destination->height, step = destination->bpp / 8;
#if TAVELOR_HAVE_SSE2_KERNELS
    if (CCpuInfo().level == eCpuSse2 && step == 4 && width % 4 == 0 && weight < 0x10000) {
        if (destination->pitch == width * 4 && source->pitch == width * 4)
            BlendRunSse2(d, s, width * height, weight);
        else
            for (int y = 0; y < height; ++y)
                BlendRunSse2(d + static_cast<std::ptrdiff_t>(y) * destination->pitch,
                             s + static_cast<std::ptrdiff_t>(y) * source->pitch, width, weight);
        source->Unlock();
        destination->Unlock();
        return;
    }
#endif
    for (int y = 0; y < height; ++y)
        BlendRowPlain(d + static_cast<std::ptrdiff_t>(y) * destination->pitch,
                      s + static_cast<std::ptrdiff_t>(y) * source->pitch, width, step, weight);
    source->Unlock();
    destination->Unlock();
}
