#pragma once

// One album or print page made from a template: the placed pictures (later ones on top), free text
// boxes, the title, overlays and the page size. Media go in slot by slot, or at rectangles the
// caller chooses; after the first free placement no slot placement is possible.

#include "Main/pages/AlbumTemplate.h"

#include <memory>
#include <string>
#include <vector>

struct SPageFont
{
    int height = -24;
    int weight = 0;
    std::string face;
};

struct CPageTextBox
{
    // A text holds at most 255 bytes, cut at a character's start.
    static constexpr std::size_t kMaxText = 255;

    std::string text;
    SPageFont font;
    std::uint32_t colour = 0; // COLORREF
    SPageRect rect;
    int selected = 0;
    int mark = 0;
};

class CPageLayout
{
public:
    // The template must outlive the page.
    explicit CPageLayout(const CAlbumTemplate* tmpl);
    CPageLayout(const CPageLayout& other);
    CPageLayout& operator=(const CPageLayout&) = delete;

    // The index of the new item, -1 when the slots are used up or slot placement follows free
    // placement. Both rectangles given: free placement.
    int AddItem(std::int32_t mediaId, const SPageRect* frame = nullptr, const SPageRect* picture = nullptr, int align = 0);
    int SetTitle(const char* text, const SPageFont& font, std::uint32_t colour, const SPageRect* rect);
    void GetPageSize(int* w, int* h) const { *w = width, *h = height; }
    // A text box (kind 0) or an item frame (kind 1), the last first.
    int HitTest(int x, int y, int* index, int* kind) const;
    int HitTestPicture(int x, int y, int* index) const;
    int ClearSelection();
    int CountSelected(int itemsFlag) const;
    int MarkSelection(int itemsFlag);
    int ClearMarks(int itemsFlag);
    int HasMarked() const;
    void DeleteSelected(int itemsFlag);
    int MoveSelected(int direction, int step);
    int OffsetSelected(int dx, int dy);
    int AlignSelected(int kind);
    int GetSelectionBounds(SPageRect* out) const;
    int FindNeighbour(int direction, int index) const;
    int Scale(double factor, int mode);
    int SetFieldList(const std::vector<SGridField>& fields);

    std::vector<std::unique_ptr<CPageItem>> items;
    std::vector<std::unique_ptr<CPageTextBox>> textBoxes;
    std::vector<CPageOverlay> overlays;
    std::unique_ptr<CPageTextBox> title;
    std::string background;
    const CAlbumTemplate* tmpl;
    int width = 0;
    int height = 0;
    int freePlacement = 0;

private:
    // Extremes of the selected items' frames; the count of selected items.
    int SelectedExtremes(SPageRect* out) const;
};
