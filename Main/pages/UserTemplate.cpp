/*
 * Turns the choices for a user's template into a template with evenly spread slots.
 * BuildUserTemplate clamps the picture count, asks UserTemplateSlot for each frame and gives each
 * slot the same edge and caption fields.
 */
#include "Main/pages/UserTemplate.h"

#include <algorithm>

// n must be at least 1, as the column count divides. For 4 pictures on 800 x 600 the cells are 200
// wide and high, the gaps 133 and 66, so picture 3 starts at (466, 332).
SPageRect UserTemplateSlot(int k, int n, int W, int H)
{
    const int c = n == 4 ? 2 : n < 3 ? n : 3;
    const int r = (n - 1) / c + 1;
    const int h = H / (r + 1);
    const int w = std::min(W / (c + 1), h);
    const int j = k % c, q = k / c;
    const int left = w * j + ((W - c * w) / (c + 1)) * (j + 1);
    const int top = h * q + ((H - r * h) / (r + 1)) * (q + 1);
    return {left, top, left + w, top + h};
}

int ClampPictureCount(int count) { return std::clamp(count, 1, kUserTemplateMaxPictures); }

int UserEdgeType(int edgeOn, int withoutColour, int edgeNumber)
{
    if (!edgeOn)
        return kEdgeNone;
    // The low byte carries the edge number, the kind flag is added above it.
    return (withoutColour ? kEdgeMaskOnly : kEdgeMaskTinted) | (edgeNumber & 0xFF);
}

CAlbumTemplate BuildUserTemplate(const std::string& name, const std::string& background, int pictures,
                                 const std::vector<int>& fields, int edgeType, std::uint32_t edgeColour)
{
    CAlbumTemplate t;
    t.name = name.substr(0, kTemplateNameMax);
    t.background = background;
    t.width = kUserTemplateWidth;
    t.height = kUserTemplateHeight;
    const int n = ClampPictureCount(pictures);
    const int lines = std::min(static_cast<int>(fields.size()), kUserTemplateMaxFields);
    t.mediaNumber = n;
    t.fieldNumber = lines;
    for (int k = 0; k < n; ++k) {
        auto slot = std::make_unique<CPageItem>();
        slot->frame = UserTemplateSlot(k, n);
        slot->edgeType = edgeType;
        slot->edgeColour = edgeColour;
        slot->alignment = kSlotAlignDefault;
        for (int f = 0; f < lines; ++f)
            slot->fields.push_back({fields[static_cast<std::size_t>(f)], 0, {}});
        // The picture above a caption band of 15 per line (15 also without one), lines stacked up
        // from the bottom.
        slot->ApplyLayoutMode(1, 15 * std::max(lines, 1));
        // Three fields reserve 45 for the band, one or none 15.
        slot->PlaceFields(1, 15);
        t.slotList.push_back(std::move(slot));
    }
    return t;
}
