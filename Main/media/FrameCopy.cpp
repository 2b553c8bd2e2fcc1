/*
 * Copies a frame into a destination of equal width and height and reports whether it did. Planar
 * frames are handed to CYUV's own copy, while 32-bit frames are locked and copied row by row.
 */
#include "Main/media/FrameCopy.h"

#include "Main/core/ImageBase.h"
#include "Main/core/Yuv.h"

#include <cstring>

bool CopyFrameInto(CImageBase* destination, CImageBase* frame)
{
    if (!destination || !frame || destination->width != frame->width || destination->height != frame->height)
        return false;
    if (frame->kind == eImageYuv)
    {
        // Only the frame's kind has been tested, so the cast also turns away a destination that is
        // not planar.
        auto* yuv = dynamic_cast<CYUV*>(destination);
        const auto* source = dynamic_cast<CYUV*>(frame);
        return yuv && source && yuv->format == source->format && yuv->CopyFrom(frame);
    }
    if ((destination->kind != eImageRaster && destination->kind != eImageSurface) || frame->bpp != 32
        || (destination->bpp != 24 && destination->bpp != 32))
        return false;
    uint8_t* to = nullptr;
    uint8_t* from = nullptr;
    if (FAILED(destination->Lock(&to)) || !to)
    {
        destination->Unlock();
        return false;
    }
    if (FAILED(frame->Lock(&from)) || !from)
    {
        frame->Unlock();
        destination->Unlock();
        return false;
    }
    const int32_t step = destination->bpp / 8;
    for (int32_t y = 0; y < frame->height; ++y)
    {
        // Each picture steps by its own pitch, as row lengths in bytes can differ.
        const uint8_t* s = from + static_cast<size_t>(y) * frame->pitch;
        uint8_t* d = to + static_cast<size_t>(y) * destination->pitch;
        if (step == 4)
        {
            std::memcpy(d, s, static_cast<size_t>(frame->width) * 4);
            continue;
        }
        for (int32_t x = 0; x < frame->width; ++x)
        {
            // The fourth source byte is dropped: pixel 2 moves from bytes 8-10 to bytes 6-8.
            d[x * 3] = s[x * 4];
            d[x * 3 + 1] = s[x * 4 + 1];
            d[x * 3 + 2] = s[x * 4 + 2];
        }
    }
    frame->Unlock();
    destination->Unlock();
    return true;
}
