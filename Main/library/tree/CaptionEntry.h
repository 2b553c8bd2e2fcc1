#pragma once

// A caption over a run of a media list: the browse views draw one group caption per entry above
// the run's media. The tree's node list and the library's search groups are lists of them.

#include <cstdint>
#include <string>

struct MediaCell;

class CCaptionEntry
{
public:
    // Captions hold at most 255 bytes; longer texts are cut between characters.
    static constexpr std::size_t kMaxText = 255;

    // A tree node index; -1 for a search group or the whole search result; -2 for the scene list.
    std::int32_t owner = -1;
    // The first cell of the run (not owned).
    MediaCell* head = nullptr;
    std::int32_t count = 0;
    std::string text;
};
