#pragma once

// Shows one album page: keeps its background picture, makes a picture item for every placed item
// and draws the page into a target picture (background, pictures with edges and captions, page
// texts, text boxes, title, overlays). The owner deletes it before the page changes or goes.
// UI thread only.

#include "Main/pages/PageRect.h"
#include "Main/publish/album/PictureItem.h"
#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CDDrawDisplay;
class CImageBase;
class CMediaLibrary;
class CPageLayout;

class CPagePresenter
{
public:
    // Picture items come from the library's media items (the program's library when null; none
    // without a library: SetItemPicture gives them their pictures).
    CPagePresenter(CPageLayout* page, int ownerValue, CMediaLibrary* library = nullptr);
    ~CPagePresenter();
    CPagePresenter(const CPagePresenter&) = delete;
    CPagePresenter& operator=(const CPagePresenter&) = delete;

    void SetPageRect(const RECT& rect) { m_pageRect = rect; }
    const RECT& GetPageRect() const { return m_pageRect; }
    void SetOverlaySelection(int selection) { m_overlaySelection = selection; }
    void SetBackgroundStale() { m_backgroundStale = 1; }
    CPageLayout* Page() const { return m_page; }

    // The background at the page's size (white without a file); null when it cannot be made.
    CImageBase* GetBackground(CDDrawDisplay* display);
    // The background made for this page (null when none was made), for a presenter of the next page
    // of the same background and size; and such a background handed to this presenter.
    std::unique_ptr<CImageBase> TakeBackground();
    void SetBackground(std::unique_ptr<CImageBase> background);
    // The background file at its own size; null when missing. The caller owns it.
    std::unique_ptr<CImageBase> LoadBackgroundPicture() const;
    // The file a page background names: a ".jp" name in the program's Template folder, else itself.
    static std::string BackgroundFile(const std::string& background);

    void Draw(CDDrawDisplay* display, CImageBase* target, const SPageDrawArgs& args);
    // Without a rectangle at the page rectangle and scale 1; with one, fitted into the target's
    // size and moved by the rectangle's corner. 0 when an item has no picture item.
    int DrawItems(CDDrawDisplay* display, CImageBase* target, const RECT* rect, const SPageDrawArgs& args);
    // The page texts, text boxes and title; with a rectangle placed and scaled as DrawItems places
    // the page (fonts scaled too), for a page drawn at another size than the screen's.
    int DrawTexts(CDDrawDisplay* display, CImageBase* target, const RECT* rect = nullptr, int webLook = 0);
    int DrawOverlays(CDDrawDisplay* display, CImageBase* target, const RECT* rect);
    // Where DrawItems puts the page for a rectangle: origin and scale.
    void PagePlacement(CImageBase* target, const RECT* rect, POINT* origin, double* scale) const;

    // As the page's own hit tests, with each item where it was last drawn (ShownFrame).
    int HitTest(int x, int y, int* index, int* kind) const;
    int HitTestPicture(int x, int y, int* index) const;
    // The item's frame where the last drawing put it: in the web look a row stands lower by what the
    // captions above it needed beyond their room, as on the written page; else the frame itself.
    SPageRect ShownFrame(int index) const;
    // How much lower than its frame the last drawing put the item (0 outside the web look).
    LONG ItemDrop(int index) const;
    CPictureItem* GetPictureItem(int index, int flag) const;
    void SetItemSelected(int value, int index, int flag);
    std::string GetItemPath(int index) const;
    // Sets or clears the missing-file mark of every item's media from whether its file exists: 1
    // when any mark changed. Stops with 0 at an item without a picture item.
    int UpdateMissingMarks();
    void GetItemCaption(int index, int line, RECT* rect, std::string* text) const;
    // The first selected video item (kinds 1 and 3) draws the frame as its picture.
    int DrawVideoFrame(CDDrawDisplay* display, CImageBase* target, CImageBase* frame, const SPageDrawArgs& args);
    // The overlays that selection 0-4 draws, by index, of n.
    static std::vector<int> ChosenOverlays(int selection, int n);
    // The overlay selection of the page at that index of an album of `pages` pages: the first page
    // leaves out the overlay that leads in, the last the one that leads on.
    static int OverlaySelectionOf(int index, int pages);

private:
    // The web look's rows, as the written page flows them (FlowShifts): how far down each item, its
    // caption blocks, the title and each overlay are drawn. Cleared outside the web look.
    void FlowAsWebPage();
    void ClearFlow();

    CPageLayout* m_page;
    CMediaLibrary* m_library;
    std::vector<std::unique_ptr<CPictureItem>> m_items;
    std::unique_ptr<CImageBase> m_background;
    int m_backgroundStale = 1;
    int m_overlaySelection = 0;
    RECT m_pageRect{};
    int m_ownerValue;
    std::vector<LONG> m_itemDrops;
    std::vector<LONG> m_overlayDrops;
    LONG m_titleDrop = 0;
};
