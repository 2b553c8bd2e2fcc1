#pragma once

// The guarded picture loader of the picture frame: a file that is there but cannot be shown still
// shows something, the missing-picture mark, and decoding never raises.

#include "Main/core/image/ImageBase.h"

#include <memory>

// A new picture of the file fitted into width x height (never enlarged); the missing-picture mark,
// also fitted, when the file cannot be read or decoded; null for a path that names no picture file.
std::unique_ptr<CImageBase> LoadPictureGuarded(const char* path, int width, int height);

// Replaces the missing-picture mark with a copy of the given picture (the skin's own); null goes
// back to the built-in mark.
void SetMissingPicture(CImageBase* picture);
