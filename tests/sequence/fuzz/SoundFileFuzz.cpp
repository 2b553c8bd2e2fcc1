/*
 * Writes the fuzz input to a fresh input.wav, opens it as a clip and reads up to 200 blocks as
 * 44.1 kHz 16-bit stereo. Input that Prepare rejects ends the run with 0.
 */
#include "tests/sequence/fuzz/SoundFileFuzz.h"

#include "Main/sequence/model/clips/AudioFileClip.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <vector>

int FuzzSoundFileClip(const std::uint8_t* data, std::size_t size)
{
    const std::string path = FreshFolder("sound") + "/input.wav";
    WriteFile(path, data, size);
    CAudioFileClip clip(path.c_str());
    MediaFormat request;
    request.frameRate = 25;
    request.sampleRate = 44100;
    request.channels = 2;
    request.bits = 16;
    // Open must return 1 whatever the bytes are; only Prepare may turn the input down.
    Check(clip.Open(eOpenPreview, &request, 0, 0xFFFFFFFFu, nullptr, nullptr) == 1);
    if (!clip.Prepare(0, 0, 0, 0))
        return 0;
    constexpr int kGuard = 64;
    // A buffer just short of the widened block is refused untouched; one that fits takes it.
    const int capacity = clip.GetBlockBytes() * 4;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(capacity) + kGuard, 0xA5);
    int bytes = -1;
    // Three bytes cannot hold one stereo sample of 2 x 2 = 4 bytes.
    if (clip.ReadFrame(nullptr, 0, nullptr, buffer.data(), 3, &bytes, nullptr, nullptr, nullptr, nullptr) >= 0)
        Check(bytes <= 3);
    for (int block = 0; block < 200; ++block) {
        std::fill(buffer.begin() + capacity, buffer.end(), 0xA5);
        // With -1 here, a successful read that never sets the count fails the check below.
        bytes = -1;
        if (clip.ReadFrame(nullptr, 0, nullptr, buffer.data(), capacity, &bytes, nullptr, nullptr, nullptr,
                           nullptr) < 0)
            break;
        Check(bytes >= 0 && bytes <= capacity && bytes % 4 == 0);
        Check(std::all_of(buffer.begin() + capacity, buffer.end(), [](std::uint8_t b) { return b == 0xA5; }));
    }
    clip.Close();
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzSoundFileClip(data, size);
}
#endif
