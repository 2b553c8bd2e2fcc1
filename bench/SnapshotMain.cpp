// A snapshot as the video tools take it, as one process: the video's frame at a time decoded and
// written as a JPEG file into a folder, for process-against-process timing with ffmpeg
// (bench/video_snapshot.sh). With "keyframe" instead of a folder, the seek, the frame and the
// 96 x 96 thumbnail of the key frame command are timed in the process and printed in ms.
//   bench_snapshot VIDEO TIME_MS OUTPUT_FOLDER
//   bench_snapshot VIDEO TIME_MS keyframe

#include "Main/core/image/ImageBase.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/sequence/videotools/VideoEditOps.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: bench_snapshot VIDEO TIME_MS OUTPUT_FOLDER|keyframe\n");
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<CMediaItem> item = CreateMediaItem(argv[1], 0, 0);
    auto* video = dynamic_cast<CMpegVideoItem*>(item.get());
    if (!video) {
        std::fprintf(stderr, "%s: not a video this program reads\n", argv[1]);
        return 1;
    }
    // The frame at the video's own size, which the seek learns from the stream: the import's
    // first-frame thumbnail and length are no part of a snapshot.
    video->fileInfo.pictureOffset = std::atoi(argv[2]);
    std::unique_ptr<CImageBase> frame = video->LoadPicture(-1, -1, 32, nullptr);
    if (!frame) {
        std::fprintf(stderr, "%s: no frame at %s ms\n", argv[1], argv[2]);
        return 1;
    }
    if (std::string(argv[3]) == "keyframe") {
        if (!ApplyKeyFrame(video, frame.get(), static_cast<std::uint32_t>(std::atoi(argv[2]))))
            return 1;
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("%.1f\n", ms);
        return 0;
    }
    SSnapshotSettings settings;
    settings.savePath = argv[3];
    SYSTEMTIME now{};
    now.wYear = 2026;
    now.wMonth = 1;
    now.wDay = 1;
    const std::string written = WriteSnapshot(frame.get(), settings, now);
    if (written.empty())
        return 1;
    std::printf("%s\n", written.c_str());
    return 0;
}
