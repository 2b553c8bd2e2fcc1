#pragma once

// Timed picture effects: one source picture redrawn into a destination picture at a progress value
// (0 the first state, 65536 the final one). Effects are made by type number, which stored projects
// keep. Objects are used by one thread at a time; pictures are borrowed for one Apply only.

#include <cstdint>
#include <memory>

class CImageBase;

constexpr int kPictureEffectTypeCount = 23;

class CPictureEffect
{
public:
    virtual ~CPictureEffect() = default;

    // Builds the kind's state if it is missing. Stateless kinds answer true at once; the
    // animations answer false until an Apply has shown them a picture size.
    virtual bool Prepare() { return true; }
    // Frees the kind's buffers; the next animating Apply builds them again and restarts.
    virtual void Release() {}

    // Draws the source into the destination. Progress is clamped to 0 ... 65536 first. The two
    // pictures must have the same width, height and depth (24 or 32 bits); otherwise, or when a
    // picture is null or yields no pixels, nothing is drawn. Never throws.
    void Apply(CImageBase* source, CImageBase* destination, int progress);

    int prepared = 0;

protected:
    CPictureEffect() = default;
    // Called with matching pictures and a progress within 0 ... 65536.
    virtual void Draw(CImageBase* source, CImageBase* destination, int progress) = 0;
};

// A new effect of the type (0 ... 22); every other value, compared as unsigned, makes the plasma
// as type 8 does. Null when memory is exhausted.
std::unique_ptr<CPictureEffect> CreatePictureEffect(int type);

// The progress of a timed effect `timeMs` into a clip part of `durationMs`, both read as unsigned:
// trunc(min(t, duration) / duration x 65536). A duration of 0 is complete (65536).
int EffectProgress(std::uint32_t timeMs, std::uint32_t durationMs);
