#pragma once

// A clip's timed picture effect: the effect of a type with the time it takes, applied to a frame at
// a time into the clip. A video item owns the holder its clip hands it. One thread at a time.

#include <cstdint>
#include <memory>

class CImageBase;
class CPictureEffect;

class CTransitionHolder
{
public:
    // Makes the effect of the type (CreatePictureEffect); duration 0.
    explicit CTransitionHolder(int type);
    ~CTransitionHolder();
    CTransitionHolder(const CTransitionHolder&) = delete;
    CTransitionHolder& operator=(const CTransitionHolder&) = delete;

    void SetDuration(std::uint32_t ms) { m_duration = ms; }
    std::uint32_t GetDuration() const { return m_duration; }
    std::int32_t GetType() const { return m_type; }

    // Draws the source into the destination through the effect at progress
    // trunc(min(t, duration) / duration x 65536), so the effect completes at its duration and stays
    // complete. 0 when either picture is null, else 1.
    int Apply(CImageBase* source, CImageBase* destination, std::uint32_t t);
    // Frees the effect's state so that an animated effect starts again.
    void ResetTransition();

private:
    std::int32_t m_type;
    std::uint32_t m_duration = 0;
    std::unique_ptr<CPictureEffect> m_effect;
};
