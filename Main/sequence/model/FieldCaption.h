#pragma once

// A caption that shows a library field's text on a clip, as the storyboard's project settings and
// the slideshow's options put them on every clip.

#include "Platform/base/WinTypes.h"

#include <string>

class CMediaSequence;

// Attaches to main-track clip i a caption of the effect with the text centred, in the text colour
// over the back colour at the font size (0x00BBGGRR colours). AttachText's answer: 1 when attached.
int AttachCentredCaption(CMediaSequence& sequence, int i, int effect, COLORREF textColour, COLORREF backColour,
                         float fontSize, const std::string& text);
