#pragma once

// Transitions: an old and a new picture mixed into an output picture at a progress value, 0 showing
// only the old picture and 65536 only the new one. Made by type number, which stored projects keep.
// Objects are used by one thread at a time; pictures are borrowed for one Apply only.

#include <cstdint>
#include <memory>

class CImageBase;

constexpr int kTransitionTypeCount = 59;

class CTransition
{
public:
    virtual ~CTransition() = default;

    // Transitions keep no state between calls.
    virtual bool Prepare() { return true; }
    virtual void Release() {}

    // Draws the output. Progress is clamped to 0 ... 65536 first. All three pictures must have the
    // same width, height and depth (24 or 32 bits); otherwise, or when a picture is null or yields
    // no pixels, the output is left untouched. Never throws.
    void Apply(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress);

    int reserved = 0;
    int variant = 0;  // 0 ... 3: the direction or orientation within the family

protected:
    explicit CTransition(int variantOfType) : variant(variantOfType) {}
    // Called with matching pictures and a progress within 0 ... 65536.
    virtual void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress) = 0;
};

// A new transition of the type (0 ... 58); every other value, compared as unsigned, makes the
// cross-fade as type 20 does. Null when memory is exhausted.
std::unique_ptr<CTransition> CreateTransition(int type);

// The progress of a transition clip at `position` of `span` (clip length minus frame interval, both
// read as unsigned): trunc(min(position, span) / span x 65536). A span of 0 is complete (65536).
int TransitionProgress(std::uint32_t position, std::uint32_t span);
