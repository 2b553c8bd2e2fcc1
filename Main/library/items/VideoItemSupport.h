#pragma once

// Small helpers that the video items and the scene detectors share.

#include <cstdint>
#include <initializer_list>

class CImageBase;

// The format code of a video file by its extension (eFormatMpeg ... eFormatQt), or -1.
int VideoFormatOfPath(const char* path);
// Whether the path's extension (case ignored) is one of the list (each with its ".").
bool HasExtensionOf(const char* path, std::initializer_list<const char*> extensions);
// The depth of pictures made for the screen (ScreenFormat.h): 32 on a 32-bit screen, else 24.
int ScreenPictureBits();
// Converts decoded video-range 4:2:0 planes of width x height (chroma at half size) into an RGB
// picture of any size, scaling as needed. False when nothing was written.
bool ConvertYuv420Planes(CImageBase* picture, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                         int width, int height);

// Draws a decoded frame into a picture of any size and kind: planar 4:2:2 frames (the frame
// grabber's YUV mode) are packed as YUY2 for a YUY2 picture of their size and converted for any
// other; RGB frames go through ConvertImage. False when nothing was drawn.
bool DrawVideoFrame(CImageBase* destination, CImageBase* frame);
