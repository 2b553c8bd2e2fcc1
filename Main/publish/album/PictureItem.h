#pragma once

// The drawing object of one placed picture of an album page: the cell of its media (display picture,
// selection) drawn with the page item's edge and caption lines, at any scale. Made by the page
// presenter, one per page item; the page item points back to it. UI thread only.

#include "Main/browser/cells/ThumbCell.h"
#include "Main/core/image/ImageBase.h"

#include <memory>
#include <string>

class CEdgeCache;
class CMediaLibrary;
class CPageItem;

// What a page drawing passes to every picture.
struct SPageDrawArgs
{
    CEdgeCache* edges = nullptr;
    int fill = 0;            // crop pictures to fill their rectangles
    int matchOrientation = 0; // turn a picture whose shape differs from its rectangle's
    int hiddenTint = 0;      // grey media hidden in the library
    int loadFull = 0;        // the media's picture at full size (print, export)
    int webLook = 0;         // as a web album's pages show: texts on their plates, no page texts
};

class CPictureItem : public CCellItem
{
public:
    // Records itself as the page item's display object.
    CPictureItem(std::unique_ptr<CMediaItem> item, int ownerValue, CPageItem* pageItem, CMediaLibrary* library);
    ~CPictureItem() override;

    // Draws at (x, y) + origin in the target: the picture with its edge, then its caption lines
    // (scale times 12 pixels high), on the screen's album pages (hidden tint on) the cell's icons
    // such as the missing-file mark, the mark tint and the selection frame. x and y are the item's
    // frame corner already scaled.
    void Draw(CDDrawDisplay* display, CImageBase* target, int x, int y, POINT origin, double scale, const SPageDrawArgs& args);
    // The picture rectangle the item takes in the target for that placement (empty when none).
    RECT PictureRect(int x, int y, POINT origin, double scale) const;
    // The caption line's rectangle in page units and its text.
    void GetCaption(int index, RECT* rect, std::string* text) const;
    // Uses the picture (a video frame, a test picture) as the display picture.
    void SetPicture(std::unique_ptr<CImageBase> shown) { picture = std::move(shown); }
    CPageItem* PageItem() const { return m_pageItem; }
    int OwnerValue() const { return m_ownerValue; }

private:
    CPageItem* m_pageItem;
    CMediaLibrary* m_library;
    int m_ownerValue;
    int m_busy = 0;
    int m_greyHidden = 0;
};
