/*
 * Parses the bytes into a separate timeline and swaps it into the storyboard only on success. A
 * failed parse must leave the storyboard's count and duration alone and give an error text.
 */
#include "tests/sequence/fuzz/StoryProjectFuzz.h"

#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/project/StoryProjectFile.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"

#include <memory>
#include <string>

int FuzzStoryProject(const std::uint8_t* data, std::size_t size)
{
    // The explicit size keeps zero bytes inside the input.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // The user's storyboard: two title cards.
    CStoryTimeline timeline;
    for (int k = 0; k < 2; ++k) {
        auto text = std::make_unique<CTextClip>();
        text->length = 3000;
        timeline.InsertClip(std::move(text), k);
    }
    CStoryTimeline parsed;
    SProjectLoadResult result;
    if (ParseStoryProject(bytes, parsed, &result)) {
        timeline.SwapContent(parsed);
        return 0;
    }
    // Two cards of 3000 each make 6000.
    return timeline.GetClipCount() == 2 && timeline.GetDuration() == 6000 && !result.error.empty() ? 0 : 1;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // libFuzzer does not treat a returned 1 as a crash, so trap.
    if (FuzzStoryProject(data, size) != 0)
        __builtin_trap();
    return 0;
}
#endif
