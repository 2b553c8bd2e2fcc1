#include "Main/movie/frontend/MediaRingQueue.h"

#include "Main/core/image/Yuv.h"

#include <algorithm>
#include <cmath>
#include <cstring>

void CMediaRingQueue::Reset()
{
    m_writeIndex = 0;
    m_read = 0;
    m_base = 0;
}

int CMediaRingQueue::Advance()
{
    if (++m_writeIndex >= m_slotCount)
    {
        m_writeIndex = 0;
        m_base += m_slotCount;
    }
    return m_slotCount;
}

CVideoFrameQueue::~CVideoFrameQueue() = default;

CVideoFrameQueue::CVideoFrameQueue(int slots, int width, int height)
    : CMediaRingQueue(slots)
    , m_width(width)
    , m_height(height)
{
    for (int i = 0; i < m_slotCount; ++i)
        m_slots.push_back(std::make_unique<CYUV>(width, height, eYuv420));
}

CYUV* CVideoFrameQueue::SlotAt(int slot)
{
    const int at = slot < 0 ? m_writeIndex : slot % m_slotCount;
    return m_slots[static_cast<size_t>(at)].get();
}

CYUV* CVideoFrameQueue::SlotOfFrame(long long frame) const
{
    if (frame < 0)
        return nullptr;
    return m_slots[static_cast<size_t>(frame % m_slotCount)].get();
}

bool CVideoFrameQueue::RepeatPrevious()
{
    const int previous = m_writeIndex == 0 ? m_slotCount - 1 : m_writeIndex - 1;
    return m_slots[static_cast<size_t>(m_writeIndex)]->CopyFrom(m_slots[static_cast<size_t>(previous)].get());
}

CAudioSampleQueue::CAudioSampleQueue(int slots, int sampleRate, double frameRate, int channels)
    : CMediaRingQueue(slots)
{
    const int perFrame = frameRate > 0 ? static_cast<int>(sampleRate / frameRate) : sampleRate;
    m_samplesPerSlot = (perFrame + 1) * channels;
    m_capacity = m_slotCount * m_samplesPerSlot;
    m_samples.assign(static_cast<size_t>(m_capacity), 0);
}

void CAudioSampleQueue::Reset()
{
    CMediaRingQueue::Reset();
    m_writePos = 0;
    m_readPos = 0;
}

int CAudioSampleQueue::Waiting() const
{
    const int n = m_writePos - m_readPos;
    return n < 0 ? n + m_capacity : n;
}

bool CAudioSampleQueue::WriteSamples(const int16_t* samples, int count)
{
    if (count < 0 || count > m_samplesPerSlot || count > Room())
        return false;
    const int first = std::min(count, m_capacity - m_writePos);
    std::memcpy(m_samples.data() + m_writePos, samples, static_cast<size_t>(first) * 2);
    std::memcpy(m_samples.data(), samples + first, static_cast<size_t>(count - first) * 2);
    m_writePos = (m_writePos + count) % m_capacity;
    Advance();
    return true;
}

const int16_t* CAudioSampleQueue::ReadSamples(int count)
{
    if (count < 0 || count > Waiting())
        return nullptr;
    const int16_t* result = m_samples.data() + m_readPos;
    const int tail = m_capacity - m_readPos;
    if (count > tail)
    {
        if (static_cast<int>(m_scratch.size()) < count)
            m_scratch.resize(static_cast<size_t>(count));
        std::memcpy(m_scratch.data(), m_samples.data() + m_readPos, static_cast<size_t>(tail) * 2);
        std::memcpy(m_scratch.data() + tail, m_samples.data(), static_cast<size_t>(count - tail) * 2);
        result = m_scratch.data();
    }
    m_readPos = (m_readPos + count) % m_capacity;
    ++m_read;
    return result;
}
