#pragma once

// Where the user was looking in zoomed pictures: the middle of the visible part, as fractions of the
// picture's size, for the 20 pictures used most recently. Showing one of them again zoomed scrolls
// back there.

#include "Main/library/items/MediaItem.h"

#include <vector>

class CViewCentreCache
{
public:
    static constexpr int kCapacity = 20;

    // Stores the centre as the most recent record; the least recent one goes when all are used.
    void Put(MediaId id, double x, double y);
    // 1 with the centre when the picture is remembered, else 0 and the outputs untouched.
    int Get(MediaId id, double* x, double* y) const;
    int Count() const { return static_cast<int>(m_records.size()); }

private:
    struct SRecord
    {
        MediaId id;
        double x, y;
    };
    // From the least to the most recently used.
    std::vector<SRecord> m_records;
};
