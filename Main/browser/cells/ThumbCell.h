#pragma once

// One media drawn as a finished cell of a browse view: its picture (stored thumbnail, large preview
// or placeholder) fitted into the layout's thumbnail area, the kind mark, the status and field
// icons, the frame, the selection frame and the layout's text lines. CCellItem holds the media item
// and its display picture, made once at the screen's depth so drawing is a plain copy; CThumbCell
// knows its rectangle on the page and draws. UI thread only.

#include "Main/library/items/MediaItem.h"
#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>

class CDDrawDisplay;
class CImageBase;
class CMediaLibrary;
class CThumbLayout;

class CCellItem
{
public:
    CCellItem(std::unique_ptr<CMediaItem> item, std::uint32_t frameColour, int largePicture);
    virtual ~CCellItem();
    CCellItem(const CCellItem&) = delete;
    CCellItem& operator=(const CCellItem&) = delete;

    // Takes a copy of a loaded picture for the media id (the caller keeps the loaded one): 0 without
    // an item or a picture, or for another id.
    virtual int TakeThumbnail(CDDrawDisplay* display, CImageBase* target, MediaId id, CImageBase* loaded);
    // Makes the display picture: the large thumbnail, else with wantLarge the preview (now, or
    // through the thumbnail loader), else the stored thumbnail or the placeholder. Raises
    // EMyDDrawError when no picture could be made at all.
    virtual void Prepare(CDDrawDisplay* display, int wantLarge, int boxWidth, int boxHeight, int loadNow);
    virtual void ReleaseSurface();
    virtual void DrawOverlays(CImageBase* target, const RECT& pictureRect);
    virtual void DrawKindOverlay(CImageBase* target, const RECT& pictureRect);
    virtual void AdjustPicture(CImageBase* picture) { (void)picture; }
    virtual int EnsureSurface(CDDrawDisplay* display);
    // The placeholder with the miss mark becomes the display picture.
    void ShowMissing(CDDrawDisplay* display);

    void SetSelected(int flag) { selected = flag; }
    int IsSelected() const { return selected; }
    CMediaItem* Item() const { return item.get(); }
    CImageBase* Picture() const { return picture.get(); }

protected:
    // A display copy of the item's current picture (made for the screen), adjusted; the item's
    // picture is dropped.
    bool TakeItemPicture(CDDrawDisplay* display);
    std::unique_ptr<CImageBase> CopyForDisplay(CDDrawDisplay* display, CImageBase* source);

    std::unique_ptr<CMediaItem> item;
    std::unique_ptr<CImageBase> picture;
    int selected = 0;
    std::uint32_t frameColour;
    int largePicture;
};

class CThumbCell : public CCellItem
{
public:
    // The layout is the view's (not owned); the library answers hidden marks and field texts (the
    // program's one when null).
    CThumbCell(std::unique_ptr<CMediaItem> item, CThumbLayout* layout, std::uint32_t frameColour,
               CMediaLibrary* library = nullptr);

    void SetRect(int l, int t, int r, int b) { rect = RECT{l, t, r, b}; }
    const RECT& GetRect() const { return rect; }
    // The picture's rectangle in the cell (page coordinates).
    RECT GetPictureRect(int withoutPicture) const;
    int HitTest(int x, int y) const;
    int IntersectsPicture(const RECT& other, int withoutPicture) const;

    void Draw(CDDrawDisplay* display, CImageBase* target, int partial, int wantLarge);
    void DrawWithPicture(CDDrawDisplay* display, CImageBase* target, int partial, int ignored, CImageBase* shown);
    int TakeThumbnail(CDDrawDisplay* display, CImageBase* target, MediaId id, CImageBase* loaded) override;
    void AdjustPicture(CImageBase* picture) override;

    void DrawContent(CImageBase* target, const RECT& cell, int partial, CImageBase* shown);
    void DrawPicture(CImageBase* target, const RECT& box, CImageBase* shown);
    void DrawFrame(CImageBase* target);
    void DrawTexts(CImageBase* target, const RECT& cell, int partial);

private:
    bool IsDetails() const;
    // The cell's rectangle on the window, copied at once.
    void PresentCell(CDDrawDisplay* display, CImageBase* target);

    RECT rect{};
    CThumbLayout* layout;
    CMediaLibrary* m_library;
};
