#pragma once

// The music of a slideshow: the checked entries of the user's audio album ("AudioAlbum.cfg" of the
// data folder), in album order. An entry whose file is gone or whose length is 0 is no album
// entry, and the checked positions count only the entries that are.

#include <string>
#include <vector>

std::vector<std::string> ReadCheckedAudioAlbum(const std::string& cfgPath);
