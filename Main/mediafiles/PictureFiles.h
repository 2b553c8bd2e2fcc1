#pragma once

// Work on the picture files of media: a quarter turn of a JPEG with its record updated, the size
// a JPEG would take at a quality and size, and a picture made the desktop's wallpaper. Through the
// registered shell services; UI thread only.

#include "Main/library/items/MediaItem.h"
#include "Main/mediafiles/JpegRotation.h"

#include <memory>
#include <string>

class CImageBase;

// Turns the picture file (rotation 13 clockwise, 15 counter-clockwise) with the folder watcher
// stopped, then renews the media's thumbnail and information from the file: its recorded width and
// height are swapped when the turn succeeded and left alone when it failed. Answers the file's
// picture fitted into width x height, or null when width is negative (or it cannot be loaded).
// `turned`, when given, says whether the file was turned; `failure`, when given, why it was not.
std::unique_ptr<CImageBase> RotateMediaFile(const char* path, MediaId id, int rotation, int width, int height,
                                            int* turned = nullptr, eJpegTurnFailure* failure = nullptr);

// The UI text that says why a turn left a JPEG file as it was, to follow the file's path in the
// message that names the pictures left.
unsigned TurnRefusalText(eJpegTurnFailure failure);

// Estimated bytes of the media as a JPEG of width x height at the quality, from its stored
// thumbnail (the file's size for video and music, or for a width or height of 0); 0 for an unknown
// media. Never encodes the full picture.
int EstimateJpegSize(MediaId id, int width, int height, int quality);
// The estimate itself: the thumbnail encoded at the quality, its bytes scaled by the pixel ratio
// and divided by a factor that falls with the picture's size and the quality.
int EstimateJpegBytes(CImageBase* thumbnail, int width, int height, int quality);

// Makes the media's picture, at the screen's size, the desktop's wallpaper (centred): saved as a
// BMP in the data folder's "Wallpaper" folder, where it stays. 1 on success; 0 with the reason in
// `error` (also where the desktop offers no wallpaper setting). Called by the browser's
// set-as-wallpaper command once it lands.
int SetAsWallpaper(MediaId id, const char* path, std::string* error);
