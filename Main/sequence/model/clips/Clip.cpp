#include "Main/sequence/model/clips/Clip.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"

SClipAttachments::SClipAttachments() = default;
SClipAttachments::~SClipAttachments() = default;

CTransitionHolder* CClip::GetPictureEffect()
{
    SClipAttachments* a = GetAttachments();
    return a ? a->effect.get() : nullptr;
}

CEffectHandle* CClip::GetCaption()
{
    SClipAttachments* a = GetAttachments();
    return a ? a->caption.get() : nullptr;
}

void CClip::SetPictureEffect(std::unique_ptr<CTransitionHolder> effect)
{
    if (SClipAttachments* a = GetAttachments())
        a->effect = std::move(effect);
}

void CClip::SetCaption(std::unique_ptr<CEffectHandle> caption)
{
    if (SClipAttachments* a = GetAttachments())
        a->caption = std::move(caption);
}

double ClipFrameRate(double frameRate) { return frameRate < 0.1 ? 25.0 : frameRate; }

std::uint32_t ClipFrameInterval(double frameRate)
{
    return static_cast<std::uint32_t>(1000.0 / ClipFrameRate(frameRate));
}
