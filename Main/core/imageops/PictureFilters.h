#pragma once

// Whole-picture filters for picture fixing and the timed picture effects. Each reads a source and
// writes a destination of the same size and depth (24 or 32 bits, blue first); pictures that do not
// lock, other depths and working memory that cannot be had leave the destination untouched. The
// two pictures may be the same only where a filter says so. Any thread, one picture per thread.

#include <memory>

class CImageBase;
class CRasterImage;

// Each colour byte becomes 255 - value; the fourth byte keeps its value. Source may be destination.
void InvertImage(CImageBase* source, CImageBase* destination);
// Grey from the mean of the three bytes, then warm tone curves on red and blue.
void ApplySepia(CImageBase* source, CImageBase* destination);
// Histogram equalisation over all colour bytes together.
void EqualizeImage(CImageBase* source, CImageBase* destination);
// Grey relief from the difference with the pixel `distance` left and down.
void ApplyEmboss(CImageBase* source, CImageBase* destination, int distance);
// Each colour byte becomes the most common value (in steps of 8) of the window of the radius.
void ApplyOilPaint(CImageBase* source, CImageBase* destination, int radius);
// 3 x 3 sharpening of the strength (0..256); pictures below 16 pixels in either direction are left
// as they are. Inner pixels are worked on every byte, a fourth byte included.
void ApplySharpen(CImageBase* source, CImageBase* destination, int strength);
// Binomial blur, 3 x 3 or with `wide` 5 x 5, of every byte of each pixel: 8 (and nothing drawn) for
// pictures below 9 pixels in either direction, else 0.
int ApplySoften(CImageBase* source, CImageBase* destination, int wide);
// Brightness and contrast in percent (-100..100); 0 and 0 copy the picture. Source may be destination.
void AdjustBrightnessContrast(CImageBase* destination, CImageBase* source, int brightness, int contrast);
// Hue rotation in degrees that keeps luminance, saturation and value in percent, through a colour
// matrix in 16.16 fixed point. Source may be destination.
void AdjustHueSaturation(CImageBase* destination, CImageBase* source, int hue, int saturation, int value);
// A new zero-filled picture of swapped size with the picture turned a quarter (counter-clockwise
// with the flag); null for a null picture. The caller owns it.
std::unique_ptr<CRasterImage> RotateImage90(CImageBase* picture, int counterClockwise);
