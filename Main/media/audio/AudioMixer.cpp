/*
 * Sums the queued blocks sample by sample into one little-endian 16-bit block. AddInput stores
 * only pointers and sizes and tracks the longest block, which sets the output length; Mix then
 * walks all inputs in step. Shorter blocks simply stop contributing.
 */
#include "Main/media/audio/AudioMixer.h"

#include <algorithm>
#include <cstring>

CAudioMixer::CAudioMixer()
{
    Reset();
}

void CAudioMixer::Reset()
{
    m_inputCount = 0;
    m_inputs.fill(SInput{});
    m_bitsPerSample = 16;
    m_channels = 2;
    m_outputBytes = 0;
    m_minSample = -32767;
    m_maxSample = 32767;
}

bool CAudioMixer::AddInput(const void* data, int32_t bytes, int32_t volume, int32_t bits, int32_t channels)
{
    if (m_inputCount >= static_cast<int32_t>(m_inputs.size()) || bits != m_bitsPerSample
        || channels != m_channels || !data || bytes <= 0)
        return false;
    m_inputs[static_cast<size_t>(m_inputCount++)] = {static_cast<const uint8_t*>(data), bytes, std::max(volume, 0)};
    m_outputBytes = std::max(m_outputBytes, bytes);
    return true;
}

bool CAudioMixer::Mix(void* destination, int32_t* outBytes)
{
    if (m_inputCount == 0 || !destination || !outBytes)
        return false;
    auto* out = static_cast<uint8_t*>(destination);
    if (m_inputCount == 1 && m_inputs[0].volume == 100)
    {
        SInput& only = m_inputs[0];
        // This path skips the clamp, so a sample of -32768 survives here, and an odd last byte is
        // copied too.
        std::memmove(out, only.data, static_cast<size_t>(only.bytesLeft));
        *outBytes = only.bytesLeft;
        only.data += only.bytesLeft;
        only.bytesLeft = 0;
        return true;
    }
    const int32_t samples = m_outputBytes / 2;
    for (int32_t n = 0; n < samples; ++n)
    {
        // Wide enough for four full-scale terms at any volume, so one clamp at the end suffices.
        int64_t sum = 0;
        for (int32_t k = 0; k < m_inputCount; ++k)
        {
            SInput& in = m_inputs[static_cast<size_t>(k)];
            // A used-up input adds silence, and a lone last byte is never read as half a sample.
            if (in.bytesLeft < 2)
                continue;
            const auto x = static_cast<int16_t>(static_cast<uint16_t>(in.data[0] | (in.data[1] << 8)));
            // Each term is truncated toward zero before it is added: -3 at volume 50 gives -1.
            sum += static_cast<int64_t>(x) * in.volume / 100;
            in.data += 2;
            in.bytesLeft -= 2;
        }
        // Two inputs of 30000 and 10000 at volume 100 sum to 40000 and come out as 32767.
        const auto v = static_cast<int32_t>(std::clamp<int64_t>(sum, m_minSample, m_maxSample));
        out[2 * n] = static_cast<uint8_t>(v & 0xFF);
        out[2 * n + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
    }
    *outBytes = samples * 2;
    return true;
}
