#include "Main/library/items/FrameVideoItem.h"

#include "Platform/media/MediaTypes.h"

#include <climits>
#include <cstdint>
#include <numeric>

CFrameVideoItem::CFrameVideoItem(const char* path, int rangeStart, int rangeLength)
    : CMpegVideoItem(path, rangeStart, rangeLength)
{
}

int CFrameVideoItem::Prepare(int segmentMode, std::uint32_t position, int timing, int flags)
{
    if (segmentMode == 1)
        return 0;
    // From the position asked for, as the MPEG item does: a clip that a movie's picture meets a
    // little after its start (a transition or photo ending between two pictures) would otherwise
    // run that much late, its sound with it.
    return CMpegVideoItem::Prepare(segmentMode, position, timing, flags);
}

std::uint32_t CFrameVideoItem::GetFrameInterval()
{
    const int rate = m_sourceFormat.frameRate < 1 ? 25 : static_cast<int>(m_sourceFormat.frameRate);
    return static_cast<std::uint32_t>(1000 / rate);
}

int CFrameVideoItem::GetAspectRatio(int* x, int* y)
{
    if (!x || !y)
        return -2;
    *x = 0;
    *y = 0;
    return 1;
}

void CFrameVideoItem::GetDisplayAspect(int* a, int* b) const
{
    // The frame's size with its samples' shape: a DV frame of 720 x 576 is shown at 4:3 or 16:9.
    *a = m_sourceFormat.width;
    *b = m_sourceFormat.height;
    if (m_sampleAspectX != m_sampleAspectY && *a > 0 && *b > 0) {
        long long across = static_cast<long long>(*a) * m_sampleAspectX, down = static_cast<long long>(*b) * m_sampleAspectY;
        const long long common = std::gcd(across, down);
        across /= common, down /= common;
        while (across > INT32_MAX || down > INT32_MAX)
            across /= 2, down /= 2;
        *a = static_cast<int>(across);
        *b = static_cast<int>(down);
    }
}

void CFrameVideoItem::SetSampleAspect(int x, int y)
{
    m_sampleAspectX = x > 0 && y > 0 ? x : 1;
    m_sampleAspectY = x > 0 && y > 0 ? y : 1;
}

void CFrameVideoItem::SetFileFormat(int width, int height, double frameRate, int sourceKind, const WAVEFORMATEX& wave)
{
    constexpr int kNotMpeg = 3;
    constexpr int kSoundFile = 3;
    m_sourceFormat = MediaFormat{};
    m_sourceFormat.width = width;
    m_sourceFormat.height = height;
    m_sourceFormat.frameRate = frameRate;
    m_sourceFormat.imageKind = 0;
    m_sourceFormat.sourceKind = sourceKind;
    m_sourceFormat.streamKind = kNotMpeg;
    m_sourceFormat.tvStandard = eTvNone;
    m_sourceFormat.audioKind = kSoundFile;
    m_sourceFormat.channels = wave.nChannels;
    m_sourceFormat.sampleRate = static_cast<std::int32_t>(wave.nSamplesPerSec);
    m_sourceFormat.bits = wave.wBitsPerSample;
}
