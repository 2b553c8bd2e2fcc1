/*
 * Renders one storyboard frame by running the media source through close, open, prepare, seek and
 * read in that order, and closes it again whatever came of it.
 */
#include "Main/sequence/editor/StoryFrameRender.h"

#include "Main/core/image/RasterImage.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/player/SequencePlayer.h"

#include <vector>

namespace {
constexpr int kAudioBytes = 40000;
} // namespace

std::unique_ptr<CRasterImage> RenderStoryFrame(CMediaSource& source, std::uint32_t position, int width, int height)
{
    // Without an area the source is left as it is, not even closed.
    if (width <= 0 || height <= 0)
        return nullptr;
    MediaFormat request = PlayerRequest(width, height);
    source.Close();
    std::unique_ptr<CRasterImage> frame;
    // The storyboard's own mode: pictures keep the project's shape.
    constexpr int kStoryboardTiming = 1;
    // A failed step skips the later ones, leaving the frame null.
    if (source.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr) &&
        source.Prepare(0, position, kStoryboardTiming, 0) && source.Seek(position)) {
        frame = CRasterImage::CreateFilled(width, height, 32, nullptr);
        std::vector<std::uint8_t> audio(kAudioBytes);
        int videoBytes = 0, audioBytes = 0, repeat = 0;
        std::uint32_t at = position;
        source.GetSegmentMode();
        // A read that fails or brings no video bytes drops the picture.
        if (!frame || source.ReadFrame(frame.get(), 0, &videoBytes, audio.data(), kAudioBytes, &audioBytes, nullptr,
                                       &at, &repeat, nullptr) < 0 ||
            videoBytes <= 0)
            frame.reset();
    }
    source.Close();
    return frame;
}
