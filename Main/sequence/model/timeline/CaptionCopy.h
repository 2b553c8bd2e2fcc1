#pragma once

// Copies of a clip's caption, for the pieces a split makes and for the storyboard's clipboard.

#include <memory>

class CEffectHandle;

// The number of text slots the caption holds (0 without a renderer).
int CaptionSlotCount(const CEffectHandle& caption);
// A new caption of the same effect with the same colours, font, size, style, alignment and texts.
std::unique_ptr<CEffectHandle> CloneCaption(const CEffectHandle& caption);
