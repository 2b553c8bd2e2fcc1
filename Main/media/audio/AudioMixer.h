#pragma once
// Adds up to four 16-bit stereo blocks, each at its own volume.

#include <array>
#include <cstdint>

// Reset for every output block, AddInput the blocks, Mix once. Mix consumes the inputs (their
// pointers and counts advance), so a second Mix without Reset yields only what is left.
// The caller keeps every input block alive until Mix returns. Nothing allocates.
class CAudioMixer
{
public:
    CAudioMixer();
    void Reset();

    // False when four inputs are there already, bits is not 16, channels is not 2, data is null
    // or bytes is not positive. A negative volume counts as 0; volumes above 100 amplify.
    bool AddInput(const void* data, int32_t bytes, int32_t volume, int32_t bits, int32_t channels);

    // Writes as many bytes as the longest input had (rounded down to whole samples) and gives
    // their count. One input at volume 100 is copied unchanged; otherwise every output sample is
    // the sum of the inputs' scaled samples, clamped once to -32767..32767, so the result does
    // not depend on the order of the inputs. False without inputs or with a null argument.
    bool Mix(void* destination, int32_t* outBytes);

private:
    struct SInput
    {
        const uint8_t* data = nullptr;
        int32_t bytesLeft = 0;
        int32_t volume = 100;
    };

    int32_t m_inputCount = 0;
    std::array<SInput, 4> m_inputs;
    int32_t m_bitsPerSample = 16;
    int32_t m_channels = 2;
    int32_t m_outputBytes = 0;
    int32_t m_minSample = -32767;
    int32_t m_maxSample = 32767;
};
