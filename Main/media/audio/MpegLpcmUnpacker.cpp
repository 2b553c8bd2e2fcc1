#include "Main/media/audio/MpegLpcmUnpacker.h"

#include <cstdlib>
#include <limits>

namespace {

int GroupBytes(int bits, int channels)
{
    return bits == 24 ? 6 * channels : bits == 20 ? 5 * channels : 2 * channels;
}

// Groups needed before the samples are asked where the groups begin: a few milliseconds.
constexpr size_t kMinGroupsToChoose = 32;

} // namespace

void CMpegLpcmUnpacker::Reset()
{
    m_carry.clear();
    m_started = false;
    m_confirmed = false;
}

int CMpegLpcmUnpacker::ChooseGroupStart(std::span<const uint8_t> data, int bits, int channels)
{
    if (bits == 16)
        return 0; // every byte pair is a sample
    const int groupBytes = GroupBytes(bits, channels);
    const int words = 2 * channels; // the top 16 bits of the group's samples, then their low bits
    if (data.size() < static_cast<size_t>(groupBytes) * (kMinGroupsToChoose + 1))
        return -1;
    const size_t groups = (data.size() - static_cast<size_t>(groupBytes - 1)) / static_cast<size_t>(groupBytes);
    int64_t best = std::numeric_limits<int64_t>::max(), second = best;
    int bestStart = -1, zeroLowStarts = 0, zeroLowStart = -1;
    for (int start = 0; start < groupBytes; ++start) {
        int64_t roughness = 0;
        bool lowZero = true, topZero = true;
        int previous[2] = {};
        for (size_t g = 0; g < groups; ++g) {
            const uint8_t* group = data.data() + start + g * static_cast<size_t>(groupBytes);
            for (int k = 0; k < words; ++k) {
                const int value = static_cast<int16_t>((group[2 * k] << 8) | group[2 * k + 1]);
                const int channel = k % channels;
                if (g > 0 || k >= channels)
                    roughness += std::abs(value - previous[channel]);
                previous[channel] = value;
                topZero = topZero && value == 0;
            }
            for (int k = 2 * words; k < groupBytes; ++k)
                lowZero = lowZero && group[k] == 0;
        }
        if (lowZero && !topZero) {
            ++zeroLowStarts;
            zeroLowStart = start;
        }
        if (roughness < best) {
            second = best;
            best = roughness;
            bestStart = start;
        } else if (roughness < second) {
            second = roughness;
        }
    }
    // 16-bit audio stored deeper: only the true start finds all low bits zero.
    if (zeroLowStarts == 1)
        return zeroLowStart;
    // Elsewhere low bits land among the top ones and read as noise. Audio is far smoother than that
    // except near silence or when it is noise itself; then the choice waits.
    const int64_t samples = static_cast<int64_t>(groups) * words;
    return second >= 2 * best + samples ? bestStart : -1;
}

void CMpegLpcmUnpacker::Unpack(std::span<const uint8_t> payload, int bits, int channels, int firstUnit,
                               std::vector<int16_t>* out)
{
    if (bits != m_bits || channels != m_channels) {
        // Another format: nothing carried belongs to it.
        Reset();
        m_bits = bits;
        m_channels = channels;
    }
    const int groupBytes = GroupBytes(bits, channels);
    if (!m_started) {
        m_started = true;
        m_confirmed = bits == 16;
        // Audio frames hold whole groups, so a group begins where the first one does.
        size_t skip = 0;
        if (!m_confirmed && firstUnit >= 4 && static_cast<size_t>(firstUnit - 4) < payload.size())
            skip = static_cast<size_t>(firstUnit - 4) % static_cast<size_t>(groupBytes);
        payload = payload.subspan(skip);
    }
    m_carry.insert(m_carry.end(), payload.begin(), payload.end());
    if (!m_confirmed) {
        const int start = ChooseGroupStart(m_carry, bits, channels);
        if (start >= 0) {
            m_carry.erase(m_carry.begin(), m_carry.begin() + start);
            m_confirmed = true;
        }
    }
    const int groupSamples = bits == 16 ? channels : 2 * channels;
    const size_t groups = m_carry.size() / static_cast<size_t>(groupBytes);
    const size_t first = out->size();
    out->resize(first + groups * static_cast<size_t>(groupSamples));
    int16_t* samples = out->data() + first;
    for (size_t g = 0; g < groups; ++g) {
        const uint8_t* group = m_carry.data() + g * static_cast<size_t>(groupBytes);
        for (int k = 0; k < groupSamples; ++k)
            *samples++ = static_cast<int16_t>((group[2 * k] << 8) | group[2 * k + 1]);
    }
    m_carry.erase(m_carry.begin(), m_carry.begin() + static_cast<ptrdiff_t>(groups * static_cast<size_t>(groupBytes)));
}
