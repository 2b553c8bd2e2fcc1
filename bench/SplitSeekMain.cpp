// The storyboard's split as one process: a video put on a storyboard, opened as the editor's player
// opens it with its first frame shown, split at a time, and the player put on the second piece,
// whose first frame is decoded at the video's own size. For process-against-process timing with
// `ffmpeg -ss T -i F -frames:v 1 -f null -` (bench/split_seek.sh). The video's length and size are
// given, as the storyboard has them from the library. With a time of 0 the process stops once the
// first frame is shown: the start-up the script takes out of the figure, as ffmpeg's at 0 (the file
// opened and its first frame decoded) is taken out of ffmpeg's.
//   bench_split_seek VIDEO TIME_MS LENGTH_MS WIDTH HEIGHT

#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: bench_split_seek VIDEO TIME_MS LENGTH_MS WIDTH HEIGHT\n");
        return 2;
    }
    auto clip = std::make_unique<CItemClip>(argv[1], 0, -1);
    if (!clip->IsValid()) {
        std::fprintf(stderr, "%s: not a video this program reads\n", argv[1]);
        return 1;
    }
    clip->length = static_cast<std::uint32_t>(std::atoi(argv[3]));
    const int width = std::atoi(argv[4]), height = std::atoi(argv[5]);
    const std::uint32_t at = static_cast<std::uint32_t>(std::atoi(argv[2]));
    CStoryTimeline timeline;
    timeline.InsertClip(std::move(clip), 0);
    MediaFormat request;
    request.width = width;
    request.height = height;
    request.frameRate = 25;
    request.streamKind = -1;
    request.tvStandard = eTvPal;
    request.channels = 2;
    request.sampleRate = 44100;
    request.bits = 16;
    request.audioKind = 2;
    // As the editor's player: the storyboard open for preview with its first frame shown, put at
    // the time, split there, then on the second piece, whose first frame is read.
    if (timeline.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr) != 1 ||
        timeline.Prepare(0, 0, 0, 0) != 1)
        return 1;
    CRasterImage frame(width, height, 32);
    timeline.GetSegmentMode();
    int bytes = 0;
    if (!frame.pixels ||
        timeline.ReadFrame(&frame, 0, &bytes, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return 1;
    if (at == 0) {
        timeline.Close();
        return 0;
    }
    timeline.Seek(at);
    if (timeline.SplitCurrentClip() != 1) {
        std::fprintf(stderr, "no split at %u ms\n", at);
        return 1;
    }
    const std::uint32_t start = timeline.GetClip(kMainTrack, 1)->start;
    if (timeline.Seek(start) != 1)
        return 1;
    if (timeline.ReadFrame(&frame, 0, &bytes, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr) != 0)
        return 1;
    timeline.Close();
    return 0;
}
