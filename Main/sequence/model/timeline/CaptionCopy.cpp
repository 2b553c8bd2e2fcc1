/*
 * Builds an independent handle from a caption's effect and its readable properties, texts last;
 * the timing is not carried over, so the caller sets it for the clip the copy goes to.
 */
#include "Main/sequence/model/timeline/CaptionCopy.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/captions/EffectRenderer.h"

int CaptionSlotCount(const CEffectHandle& caption)
{
    return caption.GetRenderer() ? caption.GetRenderer()->GetSlotCount() : 0;
}

std::unique_ptr<CEffectHandle> CloneCaption(const CEffectHandle& caption)
{
    auto copy = std::make_unique<CEffectHandle>(caption.GetEffect());
    copy->SetTextColor(caption.GetTextColor());
    // Without a family the new handle keeps the one it was made with.
    if (std::unique_ptr<CFontFamily> family = caption.GetFontFamily())
        copy->SetFontFamily(family.get());
    copy->SetFontSize(caption.GetFontSize());
    copy->SetFontStyle(caption.GetFontStyle());
    const int alignment = caption.GetAlignment();
    copy->SetAlignment(&alignment);
    copy->SetBackColor(caption.GetBackColor());
    const int slots = CaptionSlotCount(caption);
    for (int k = 0; k < slots; ++k) {
        // A null text is handed on as an empty string.
        const char* text = caption.GetText(k);
        copy->SetText(text ? text : "", -1);
    }
    return copy;
}
