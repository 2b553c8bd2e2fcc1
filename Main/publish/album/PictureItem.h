#pragma once

// The drawing object of one placed picture of an album page: the cell of its media (display picture,
// selection) drawn with the page item's edge and caption lines, at any scale. Made by the page
// presenter, one per page item; the page item points back to it. UI thread only.

#include "Main/browser/cells/ThumbCell.h"
#include "Main/core/image/ImageBase.h"

#include <memory>
#include <string>
#include <vector>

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

    // A block of caption lines as the web look draws them at scale 1: lines stacked in one column
    // (CaptionColumns), its place on the page and how far down from the place's top its text reaches
    // once wrapped (at least the place's height).
    struct SCaptionBlock
    {
        std::vector<std::size_t> lines; // indexes of the item's field lines
        RECT place{};                   // page coordinates
        LONG height = 0;
    };
    // The blocks of the lines that have a text (each as FitCaption gives it).
    std::vector<SCaptionBlock> CaptionBlocks() const;
    // How much lower than the picture each field line is drawn in the web look (a row moved down by a
    // caption above it that needed more room); empty: none.
    void SetCaptionDrops(std::vector<LONG> drops) { m_captionDrops = std::move(drops); }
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
    std::vector<LONG> m_captionDrops;

    // The web look's caption texts: each line's text (FitCaption), empty where it has none.
    std::vector<std::string> CaptionTexts() const;
};
