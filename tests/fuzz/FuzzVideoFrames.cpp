// A video file of any bytes through the frame reader the thumbnails and the players use: the
// frames, whatever size the headers and the codec claim, land inside the picture they are read
// into, both as 32-bit pixels and as planar YUV 4:2:2, and the frame grabber's whole path of a
// thumbnail (open, the first frame scaled into a small picture, close) survives the file.

#include "Main/core/image/RasterImage.h"
#include "Main/media/readers/VideoFrameGrabber.h"
#include "Platform/media/MultiMediaStream.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace {

constexpr int kGuardBytes = 256;
constexpr std::uint8_t kGuard = 0xA5;
// Larger frames are skipped so that the target stays fast; their sizes are the decoder's to refuse.
constexpr std::int64_t kMaxArea = 1 << 20;

// Planes of exactly the bytes the frame's pitches give, each followed by guard bytes.
struct SGuardedPlanes
{
    std::vector<std::uint8_t> bytes[3];
    std::size_t sizes[3] = {};

    void Make(SVideoFrameBuffer* surface)
    {
        const bool yuv = surface->format == SVideoFrameBuffer::eFormat::Yuv422Planar;
        const int planes = yuv ? 3 : 1;
        for (int i = 0; i < planes; ++i) {
            surface->pitches[i] = !yuv ? surface->width * 4 : i == 0 ? surface->width : (surface->width + 1) / 2;
            sizes[i] = static_cast<std::size_t>(surface->pitches[i]) * surface->height;
            bytes[i].assign(sizes[i] + kGuardBytes, kGuard);
            surface->planes[i] = bytes[i].data();
        }
    }
    bool Intact() const
    {
        for (int i = 0; i < 3; ++i)
            if (!bytes[i].empty() &&
                std::any_of(bytes[i].begin() + static_cast<std::ptrdiff_t>(sizes[i]), bytes[i].end(),
                            [](std::uint8_t b) { return b != kGuard; }))
                return false;
        return true;
    }
};

void ReadFramesGuarded(const std::string& path, SVideoFrameBuffer::eFormat format)
{
    std::unique_ptr<IAMMultiMediaStream> stream = CreateMultiMediaStream();
    if (FAILED(stream->Initialize(STREAMTYPE_READ, 0)) || FAILED(stream->AddMediaStream(MSPID_PrimaryVideo, 0)) ||
        FAILED(stream->OpenFile(path.c_str(), 0)))
        return;
    IDirectDrawMediaStream* video = stream->GetDirectDrawMediaStream();
    SVideoFrameBuffer surface;
    surface.format = format;
    if (!video || FAILED(video->GetFormat(&surface.width, &surface.height)))
        return;
    Check(surface.width > 0 && surface.height > 0);
    if (static_cast<std::int64_t>(surface.width) * surface.height > kMaxArea)
        return;
    SGuardedPlanes planes;
    planes.Make(&surface);
    std::unique_ptr<IDirectDrawStreamSample> sample;
    if (FAILED(video->CreateSample(surface, 0, &sample)) || FAILED(stream->SetState(STREAMSTATE_RUN)))
        return;
    for (int i = 0; i < 8 && sample->Update(0, nullptr) == S_OK; ++i)
        Check(planes.Intact());
    Check(planes.Intact());
}

} // namespace

int FuzzVideoFile(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    const std::string path = FreshFolder("video") + "/input.avi";
    WriteFile(path, data, size);
    ReadFramesGuarded(path, SVideoFrameBuffer::eFormat::Bgrx32);
    ReadFramesGuarded(path, SVideoFrameBuffer::eFormat::Yuv422Planar);

    CVideoFrameGrabber grabber;
    if (grabber.Open(path.c_str(), nullptr) == S_OK) {
        std::int32_t width = 0, height = 0;
        grabber.GetFrameSize(&width, &height);
        Check(width > 0 && height > 0);
        std::int32_t w = 160, h = 120;
        grabber.FitFrameSize(&w, &h, true);
        CRasterImage thumbnail(w, h, grabber.GetFrameBitCount());
        if (thumbnail.pixels)
            grabber.GrabNextFrame(&thumbnail);
        grabber.Close();
    }
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzVideoFile(data, size);
}
#endif
