#pragma once

// The transition clip on track 3: it blends the frame of the clip before it (side A) into the
// frame of the clip after it (side B); without a clip before it is a fade in from black, without
// one after it a fade out to black.

#include "Main/sequence/model/clips/Clip.h"

#include <memory>

class CImageBase;
class CTransition;

class CTransitionClip : public CClip
{
public:
    // The transition of the type (0 ... 58).
    explicit CTransitionClip(int type);
    ~CTransitionClip() override;

    int GetType() const { return m_type; }
    void SetSides(CClip* before, CClip* after, std::uint32_t ms);
    void SetImages(CImageBase* a, CImageBase* b);
    CClip* GetPrev() const { return prev; }
    CClip* GetNext() const { return next; }
    std::uint32_t GetElapsed() const { return m_elapsed; }

    int Seek(std::uint32_t t) override;
    std::uint32_t GetFrameInterval() override { return 0; }
    int GetSampleRate() override { return 44100; }
    // Refuses mode 1; opens and prepares the clip after it (mode 0, else 2) for the run, from
    // `start` (sequence time) on.
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    int GetSegmentMode() override { return m_segmentMode; }
    // Side A into side B onto the target at the progress of the elapsed time over the span.
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override {}
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override { return eSourceTransition; }
    int GrabFrame(CImageBase* picture) override;
    int GetAspectRatio(int* x, int* y) override;

    // The span the progress runs over: length - frame interval, at least 1 (signed, so a clip
    // shorter than one frame does not wrap).
    std::uint32_t Span() const;
    // The progress (0 ... 65536) the next frame is drawn at.
    int NextProgress() const;

    CClip* prev = nullptr;
    CClip* next = nullptr;
    RECT cellRect{};
    std::uint8_t selected = 0;
    std::unique_ptr<CImageBase> icon; // the 66 x 50 picture the storyboard shows

private:
    CImageBase* m_sideA = nullptr;
    CImageBase* m_sideB = nullptr;
    std::uint32_t m_elapsed = 0;
    MediaFormat m_request;
    int m_segmentMode = 2;
    std::uint32_t m_frameInterval = 40;
    int m_flags = 0;
    int m_type;
    std::unique_ptr<CTransition> m_transition;
};
