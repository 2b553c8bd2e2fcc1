#pragma once

// Caption texts drawn with the window layer's fonts (target tavelor_captions_text): what the
// program, and the tools and test programs that draw captions, install for the captions room.

// Installs the drawing (SetCaptionTextDrawing). Call once at start-up, before captions are drawn.
void InstallCaptionTextImages();
