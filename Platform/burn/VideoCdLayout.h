#pragma once

// The description vcdxbuild makes a Video CD image from: one sequence track per movie, the menu
// still as a segment shown until the viewer picks a movie, and a play list per movie that returns
// to the menu. Without a still the movies play one after another.

#include "Platform/burn/DiscRecorder.h"

#include <string>

// The XML text; empty when the compilation holds no movie.
std::string VideoCdLayout(const SCompilation& compilation, const std::string& volumeName);
// A volume id a Video CD takes: upper-case letters, digits and "_", at most 32, "VIDEOCD" when
// nothing is left.
std::string VideoCdVolumeId(const std::string& name);
