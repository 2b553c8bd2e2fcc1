#pragma once

// One placed picture of an album or print page, and also one slot of a template: its frame on the
// page, the picture area inside the frame, its edge and the caption lines (field lines) that show
// the media's fields. The picture area and the lines are relative to the frame's top-left corner.

#include "Main/pages/PageRect.h"

#include <cstdint>
#include <memory>
#include <vector>

class CPictureItem;

struct CItemField
{
    int fieldId = 0;
    int alignment = 0;
    SPageRect rect; // relative to the item's frame
};

// One caption line of a grid layout (the thumbnail layout's line, as a template takes it).
struct SGridField
{
    int fieldId = 0;
    int alignment = 0;
    SPageRect rect;
};

// Edge type bits: the low byte numbers the edge template.
constexpr int kEdgeNone = 0x100;
constexpr int kEdgeMaskTinted = 0x400;
constexpr int kEdgeMaskOnly = 0x800;

// Alignment of slots read from a template, and of items made by filling pages.
constexpr int kSlotAlignDefault = 12;
constexpr int kFilledItemAlign = 48;

class CPageItem
{
public:
    CPageItem() = default;
    // Copies everything except the display object.
    CPageItem(const CPageItem& other);
    CPageItem& operator=(const CPageItem&) = delete;

    // The picture area from the frame for layout mode m; the fields take `total` pixels.
    void ApplyLayoutMode(int mode, int totalFieldHeight);
    // Places the field lines for layout mode m, lines `lineHeight` high.
    void PlaceFields(int mode, int lineHeight);
    SPageRect GetPictureRect() const;
    // x, y relative to the frame: a field line (kind 0, its index) or the picture area (kind 1).
    int HitTest(int x, int y, int* index, int* kind) const;
    int MovePart(int direction, int step, int picture, int line);
    int Scale(double factor, int mode);
    // A new frame with the field lines stacked at its bottom, 16 pixels each.
    void SetFrame(const SPageRect& rect);
    int SetFieldList(const std::vector<SGridField>& fields);

    std::int32_t mediaId = 0;
    SPageRect frame;
    SPageRect picture;
    int alignment = 0;
    int edgeType = 0;
    std::uint32_t edgeColour = 0;     // 0xRRGGBB
    std::uint32_t fieldTextColour = 0; // COLORREF
    std::vector<CItemField> fields;
    int selected = 0;
    int mark = 0;
    CPictureItem* display = nullptr; // not owned, never copied
};
