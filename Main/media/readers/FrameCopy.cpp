/*
 * Copies planar YUV frames as they are and leaves every other kind to ConvertImage.
 */
#include "Main/media/readers/FrameCopy.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"

bool CopyFrameInto(CImageBase* destination, CImageBase* frame)
{
    if (!destination || !frame)
        return false;
    if (frame->kind == eImageYuv)
    {
        auto* yuv = dynamic_cast<CYUV*>(destination);
        const auto* source = dynamic_cast<CYUV*>(frame);
        // A destination that is not planar casts to null and is refused, as is a 352x288 picture
        // for a 352x240 frame.
        return yuv && source && yuv->format == source->format && yuv->width == source->width
               && yuv->height == source->height && yuv->CopyFrom(frame);
    }
    return ConvertImage(destination, nullptr, frame, nullptr) == 1;
}
