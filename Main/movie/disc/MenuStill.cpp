#include "Main/movie/disc/MenuStill.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/frontend/MpegEncoder.h"
#include "Main/movie/output/MovieFormats.h"
#include "Platform/base/FileSystem.h"

#include <cstdint>
#include <memory>
#include <vector>

bool WriteMenuStill(CImageBase* picture, eMpegPreset disc, eTvSystem tvSystem, const std::string& path)
{
    MediaFormat format;
    if (!picture || !MovieFormatOf(disc, tvSystem, &format))
        return false;
    std::unique_ptr<CImageBase> scaled;
    CImageBase* source = picture;
    if (picture->width != format.width || picture->height != format.height) {
        auto fitted = std::make_unique<CRasterImage>(format.width, format.height, 32);
        if (!fitted->pixels || !ConvertImageFitted(fitted.get(), picture, false, -1))
            return false;
        scaled = std::move(fitted);
        source = scaled.get();
    }
    bool written = false;
    try {
        CBufferedFileWriter sink(path.c_str(), 1 << 16);
        const CMpegEncodeParams params(disc, format.width, format.height, format.tvStandard, format.sampleRate);
        CVideoFrameQueue video(4, format.width, format.height);
        CAudioSampleQueue audio(4, format.sampleRate, format.frameRate > 0 ? format.frameRate : 25.0, 2);
        CMpegEncoder encoder(params, &video, &audio, &sink);
        // The multiplexer starts only with both streams: one picture's time of silence goes along.
        const double rate = format.frameRate > 0 ? format.frameRate : 25.0;
        std::vector<std::uint8_t> silence(static_cast<std::size_t>(format.sampleRate / rate) * 4, 0);
        if (ConvertFrameToYuv(video.SlotAt(-1), source)) {
            video.Advance();
            written = encoder.PushAudio(silence.data(), static_cast<int>(silence.size()), 0) == 0 &&
                      encoder.EncodeStep(1, 0) == 0 && encoder.Finish() == 1;
        }
    } catch (...) {
        written = false;
    }
    if (!written)
        DeleteFileAt(path.c_str());
    return written;
}
