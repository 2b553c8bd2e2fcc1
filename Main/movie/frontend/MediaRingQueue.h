#pragma once

// The rings that carry the job's pictures and sound to the encoder: a few slots, filled by the
// producer one at a time and read by the encoder behind it.

#include "Main/movie/video/MpegEncoderEngine.h"

#include <cstdint>
#include <memory>
#include <vector>

class CYUV;

class CMediaRingQueue
{
public:
    explicit CMediaRingQueue(int slots)
        : m_slotCount(slots < 1 ? 1 : slots)
    {
    }
    virtual ~CMediaRingQueue() = default;
    CMediaRingQueue(const CMediaRingQueue&) = delete;
    CMediaRingQueue& operator=(const CMediaRingQueue&) = delete;

    virtual void Reset();
    // Moves the write slot on; answers the slot count.
    int Advance();
    int SlotCount() const { return m_slotCount; }
    int WriteIndex() const { return m_writeIndex; }
    long long BaseFrame() const { return m_base; }

protected:
    int m_slotCount;
    int m_writeIndex = 0;
    long long m_read = 0;
    long long m_base = 0;
};

class CVideoFrameQueue : public CMediaRingQueue, public IEncoderPictureSource
{
public:
    CVideoFrameQueue(int slots, int width, int height);
    // Out of line: the slots' type is complete only where the queue is made.
    ~CVideoFrameQueue() override;

    // slot -1: the write slot.
    CYUV* SlotAt(int slot);
    CYUV* SlotOfFrame(long long frame) const;
    // Copies the picture before the write slot into it (a held picture costs no conversion).
    bool RepeatPrevious();
    const CYUV* PictureOfFrame(int frameIndex) override { return SlotOfFrame(frameIndex); }
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    int m_width, m_height;
    std::vector<std::unique_ptr<CYUV>> m_slots;
};

// Interleaved 16-bit samples in one ring. Writes go in at the exact sample count given (a slot is
// the most one write may bring), so sound kept at a fractional number of samples per frame stays in
// step with the pictures.
class CAudioSampleQueue : public CMediaRingQueue
{
public:
    // Slots of trunc(rate / frameRate) x channels samples, one more sample pair of room each so a
    // frame that carries the fraction still fits.
    CAudioSampleQueue(int slots, int sampleRate, double frameRate, int channels = 2);

    void Reset() override;
    int SamplesPerSlot() const { return m_samplesPerSlot; }
    int Capacity() const { return m_capacity; }
    // Samples written and not yet read.
    int Waiting() const;
    // Room for further samples (one sample is always left free, so full never looks empty).
    int Room() const { return m_capacity - 1 - Waiting(); }
    // Appends count samples (at most a slot and at most the room); false, nothing written, otherwise.
    bool WriteSamples(const int16_t* samples, int count);
    // count contiguous samples at the read position (copied into the scratch buffer when they wrap);
    // null when fewer wait.
    const int16_t* ReadSamples(int count);

private:
    int m_samplesPerSlot;
    int m_capacity;
    int m_writePos = 0;
    int m_readPos = 0;
    std::vector<int16_t> m_samples;
    std::vector<int16_t> m_scratch;
};
