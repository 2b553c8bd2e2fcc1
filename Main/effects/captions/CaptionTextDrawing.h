#pragma once

// How caption texts become coverage masks. The text is drawn with the window layer's fonts, which
// this room does not link: the program installs that drawing at start-up (InstallCaptionTextImages,
// CaptionTextImage.h), as do the tools and test programs that draw captions. Without it no text can
// be drawn, and CEffectRenderer::Apply draws nothing and answers false, as without a display.

#include "Main/effects/captions/CaptionText.h"

class CImageBase;

// The text as a coverage mask (blue 255 inside the glyphs, antialiased edges, black elsewhere),
// laid out in the layout rectangle (x, y, width, height; null: a large one) by the format's
// alignment and direction. Null for an empty text or when drawing fails. The caller owns it.
// Any thread that draws captions may call it.
using CaptionTextDrawing = CImageBase* (*)(const char* text, const CFontFamily* family, float size, int style,
                                           const float* layout, const SStringFormat* format);

// Installs the drawing (null removes it); before any other thread draws a caption.
void SetCaptionTextDrawing(CaptionTextDrawing drawing);
CaptionTextDrawing GetCaptionTextDrawing();
