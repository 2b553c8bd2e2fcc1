#pragma once

// One song of a storyboard's music: the sound file and how long it plays before the next song is
// laid after it.

#include <cstdint>
#include <string>

struct SMusicRecord
{
    std::string path;
    std::uint32_t length = 0; // ms
};
