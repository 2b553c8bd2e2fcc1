#pragma once

// The screen's size and depth for code below the window layer that makes pictures for it: video
// frames at the screen's depth, captions at their nominal size on a picture as large as the
// screen. The program registers the window layer's answer at start-up; without one there is no
// screen: 0 x 0 at 32 bits, the depth windows are composed in.

struct SScreenFormat
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 32;
};

// Null unregisters. Register before any other thread asks; the source may be asked from any thread.
using ScreenFormatSource = SScreenFormat (*)();
void SetScreenFormatSource(ScreenFormatSource source);
SScreenFormat GetScreenFormat();
