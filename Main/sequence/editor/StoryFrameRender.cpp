#include "Main/sequence/editor/StoryFrameRender.h"

#include "Main/core/image/RasterImage.h"
#include "Main/media/readers/MediaSource.h"

#include <vector>

namespace {
constexpr int kAudioBytes = 40000;
} // namespace

std::unique_ptr<CRasterImage> RenderStoryFrame(CMediaSource& source, std::uint32_t position, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    MediaFormat request{};
    request.width = width;
    request.height = height;
    request.frameRate = 25.0;
    request.imageKind = 0;
    request.sourceKind = 0;
    request.streamKind = -1;
    request.tvStandard = 1;
    request.channels = 2;
    request.sampleRate = 48000;
    request.bits = 16;
    request.audioKind = 2;
    source.Close();
    std::unique_ptr<CRasterImage> frame;
    // The storyboard's own mode: pictures keep the project's shape.
    constexpr int kStoryboardTiming = 1;
    if (source.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr) &&
        source.Prepare(0, position, kStoryboardTiming, 0) && source.Seek(position)) {
        frame = CRasterImage::CreateFilled(width, height, 32, nullptr);
        std::vector<std::uint8_t> audio(kAudioBytes);
        int videoBytes = 0, audioBytes = 0, repeat = 0;
        std::uint32_t at = position;
        source.GetSegmentMode();
        if (!frame || source.ReadFrame(frame.get(), 0, &videoBytes, audio.data(), kAudioBytes, &audioBytes, nullptr,
                                       &at, &repeat, nullptr) < 0 ||
            videoBytes <= 0)
            frame.reset();
    }
    source.Close();
    return frame;
}
