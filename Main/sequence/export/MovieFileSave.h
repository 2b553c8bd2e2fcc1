#pragma once

// A movie file written from a source while a progress window over the owner shows how far it got.

#include "Main/media/readers/VideoStandards.h"

#include <string>

struct HWND__;
class CMediaSource;
struct MediaFormat;

// SaveMovieFile (Main/movie/output/MovieOutputJob.h) with the video progress window; without its
// pictures the window cannot be made, and the file is written all the same. SaveMovieFile's answer
// and its reason.
int SaveMovieWithProgress(HWND__* owner, CMediaSource* source, const MediaFormat& format, eMpegPreset preset,
                          const std::string& path, std::string* reason = nullptr);
