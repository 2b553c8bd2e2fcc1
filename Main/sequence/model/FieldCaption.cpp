/*
 * Configures one caption effect from the arguments and passes it to the sequence, whose answer is
 * returned unchanged.
 */
#include "Main/sequence/model/FieldCaption.h"

#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/sequence/model/MediaSequence.h"

#include <memory>

int AttachCentredCaption(CMediaSequence& sequence, int i, int effect, COLORREF textColour, COLORREF backColour,
                         float fontSize, const std::string& text)
{
    auto caption = std::make_unique<CEffectHandle>(effect);
    caption->SetTextColor(textColour);
    caption->SetBackColor(backColour);
    caption->SetFontSize(fontSize);
    const int centre = 1;
    caption->SetAlignment(&centre);
    caption->SetText(text.c_str(), -1);
    // The caption pointer may be empty after the move, so settings must be made above.
    return sequence.AttachText(i, std::move(caption));
}
