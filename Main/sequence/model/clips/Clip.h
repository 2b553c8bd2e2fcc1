#pragma once

// The clips of a sequence: every clip is a media source that knows where it lies on the sequence's
// time line (start and length in ms) and what kind of material it shows. Clips are read by one
// thread at a time, as their sequence is.

#include "Main/media/readers/MediaSource.h"

#include <cstdint>
#include <memory>

class CEffectHandle;
class CTransitionHolder;

enum eClipKind : std::int32_t
{
    eClipVideo = 1,
    eClipPicture = 2,
    eClipSound = 3,
    eClipText = 4,
    eClipTransition = 5,
};

// What a clip of the main track carries besides its media: its transitions on track 3 (-1 none),
// whether a caption and a picture effect are attached (1 attached, -1 not), and, for pictures and
// titles, those effects themselves (a video clip hands them to its item instead).
struct SClipAttachments
{
    std::int32_t inTransition = -1;
    std::int32_t outTransition = -1;
    std::int32_t captionFlag = -1;
    std::int32_t effectFlag = -1;
    std::unique_ptr<CTransitionHolder> effect;
    std::unique_ptr<CEffectHandle> caption;
    // The storyboard's cell of the clip: where it was last laid out, and whether the cell, its
    // effect marker and its text marker are selected (0 or 1).
    RECT cellRect{};
    std::uint8_t cellSelected = 0;
    std::uint8_t effectSelected = 0;
    std::uint8_t textSelected = 0;
    // Video clips: 1 when the clip is a piece cut out of a longer clip.
    std::uint8_t cutPiece = 0;

    SClipAttachments();
    ~SClipAttachments();
};

class CClip : public CMediaSource
{
public:
    virtual ~CClip() = default;

    std::uint32_t GetDuration() override { return length; }

    // The attachments of a main-track clip (video, picture, text); null for sound and transitions.
    virtual SClipAttachments* GetAttachments() { return nullptr; }
    // The attached picture effect and caption, wherever the kind keeps them.
    virtual CTransitionHolder* GetPictureEffect();
    virtual CEffectHandle* GetCaption();
    virtual void SetPictureEffect(std::unique_ptr<CTransitionHolder> effect);
    virtual void SetCaption(std::unique_ptr<CEffectHandle> caption);

    std::uint32_t End() const { return start + length; }

    std::int32_t reserved = 0;
    std::int32_t volume = 100; // percent, applied when the sequence mixes the clip's sound
    std::int32_t blank = 0;    // 1: renders black and takes no effect, caption or transition
    std::int32_t kind = 0;
    std::uint32_t start = 0;  // ms on the sequence time line
    std::uint32_t length = 0; // ms

protected:
    explicit CClip(std::int32_t clipKind) : kind(clipKind) {}
};

// A frame rate below 0.1 (0 included) is read as 25.
double ClipFrameRate(double frameRate);
// 1000 / rate, truncated (40 for a rate read as 25).
std::uint32_t ClipFrameInterval(double frameRate);
