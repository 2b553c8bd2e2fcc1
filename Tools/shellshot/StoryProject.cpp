// Writes a storyboard project of the pictures named, five seconds each with a dissolve between
// them, for the screenshot of a project opened from the command line; or of count titles, the
// biggest project the program takes, for the hostile-files benchmark.
//   storyproject out.hws picture.jpg [picture.jpg ...]
//   storyproject out.hws -text count

#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: storyproject out.hws picture.jpg [picture.jpg ...] | -text count\n");
        return 2;
    }
    CStoryTimeline timeline;
    if (argc == 4 && std::string(argv[2]) == "-text") {
        const int count = std::atoi(argv[3]);
        for (int i = 0; i < count; ++i) {
            auto clip = std::make_unique<CTextClip>();
            clip->length = 3000;
            timeline.InsertClip(std::move(clip), i);
        }
        argc = 2;
    }
    for (int i = 2; i < argc; ++i) {
        auto clip = std::make_unique<CImageClip>(argv[i]);
        clip->length = 5000;
        timeline.InsertClip(std::move(clip), i - 2);
    }
    for (int i = 1; i < argc - 2; ++i)
        timeline.InsertTransitionClip(1, i, 1000);
    timeline.UpdateLength();
    std::string error;
    if (!SaveStoryProject(timeline, argv[1], &error)) {
        std::fprintf(stderr, "storyproject: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
