#pragma once

// The base of the album views: a scrolled view that shows one album page at a time. The vertical
// bar counts pages, a page larger than the window is panned by dragging empty space, and the derived
// views supply the pages, hit testing and selection through the virtual operations below (the base
// versions do nothing or answer 0). UI thread only.

#include "Main/browser/views/ScrollBaseView.h"
#include "Main/publish/album/PictureItem.h"

#include <memory>
#include <string>

class CEdgeCache;
class CPagePopup;
class CPagePresenter;
class CRasterImage;

class CAlbumThumbView : public CScrollBaseView
{
public:
    explicit CAlbumThumbView(std::uint32_t backgroundColour);
    ~CAlbumThumbView() override;

    virtual int CreatePresenter(int page) { (void)page; return 0; }
    virtual void ReleasePresenter();
    virtual void ApplyTemplate(int index) { (void)index; }
    virtual int GetPageCount() { return 0; }
    virtual int GetPageSize(int* width, int* height) { *width = *height = 0; return 0; }
    virtual int GetScrollMax(int bar) { (void)bar; return 0; }
    virtual int GetScrollPage(int bar) { return bar == 0 ? clientWidth : bar == 1 ? 1 : 0; }
    virtual void ApplyScroll(int code, int position);
    virtual int ShowPage(int position, int code) { (void)position, (void)code; return 0; }
    virtual void DrawPage(CImageBase* target);
    virtual int GetScrollStep() { return 1; }
    virtual void FormatPageCounter(int index);
    virtual int IsPanMode();
    virtual void StartItemDrag(int x, int y) { (void)x, (void)y; }
    virtual int HitTest(int x, int y, int* page, int* item, int* kind) { (void)x, (void)y, (void)page, (void)item, (void)kind; return 0; }
    virtual void ClearSelection() {}
    virtual void ToggleItem(int page, int item, int kind, int x, int y) { (void)page, (void)item, (void)kind, (void)x, (void)y; }
    virtual void SelectRange(int page, int item, int kind, int x, int y) { (void)page, (void)item, (void)kind, (void)x, (void)y; }
    virtual void ClickItem(int page, int item, int kind, int x, int y) { (void)page, (void)item, (void)kind, (void)x, (void)y; }
    virtual void SelectInBand(int x, int y) { (void)x, (void)y; }

    void UpdateScrollRanges() override;
    void Redraw() override;
    void ScrollToTop(int paint) override;
    // The shown page's missing-file marks brought in line with the files (on a press on a
    // picture); a changed mark is drawn at once. 1 when any changed.
    int HasChangedCells() override;

    void SetDrawOptions(int fill) { m_args.fill = fill; }
    void SetDrawMode(int matchOrientation) { m_args.matchOrientation = matchOrientation; }
    void SetWebLook(int web) { m_args.webLook = web; }
    CPagePresenter* Presenter() const { return m_presenter.get(); }
    CEdgeCache* Edges() const { return m_edges.get(); }
    int ShownPage() const { return m_shownPage; }
    const std::string& PageCounter() const { return m_pageCounter; }
    // The vertical bar's position, range and page as the scroll messages read them.
    void GetVerticalState(int* position, int* minimum, int* maximum, int* page);
    int PanX() const { return m_panX; }
    int PanY() const { return m_panY; }
    // The page popup beside the scroll bar while its thumb is dragged; null when hidden.
    CWnd* PagePopup() const;
    // Its picture: the page's thumbnail under the frame, and the page counter.
    CImageBase* PagePopupPicture() const;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    virtual void OnVScroll(UINT code);
    // The press handling shared by the derived views' left-button handlers.
    void PressDispatch(UINT flags, POINT point);
    // The part of ShowPage the derived views share: the page at the position (kept within the
    // pages) gets the presenter, the scroll position and the page counter. The page, or -1 when
    // there are no pages (the presenter goes then) or its presenter could not be made.
    int ShowClampedPage(int position);
    // Scrolls to the first or the last page (SB_TOP, SB_BOTTOM) after the ranges are updated;
    // without paint nothing is drawn on the way.
    void ScrollToEnd(UINT code, int paint);
    virtual void StopClickTimer() {}
    // Shows or moves the page popup at the pointer's height; false when it cannot be shown.
    bool ShowPagePopup();
    void RenderPagePopup();
    void HidePagePopup();

    SPageDrawArgs m_args;
    std::unique_ptr<CEdgeCache> m_edges;
    std::unique_ptr<CPagePresenter> m_presenter;
    int m_vMargin = 10;
    int m_hMargin = 10;
    int m_panX = 0;
    int m_panY = 0;
    std::string m_pageCounter;
    int m_currentPage = -1;
    int m_currentItem = -1;
    int m_currentKind = 1;
    POINT m_press{};
    POINT m_panAtPress{};
    int m_pressOnEmpty = 0;
    int m_buttonDown = 0;
    int m_shownPage = -1;
    int m_lastScrollPos = -1;

private:
    std::unique_ptr<CPagePopup> m_popup;
    std::unique_ptr<CRasterImage> m_popupPicture;
    std::unique_ptr<CImageBase> m_popupFrame;
    std::unique_ptr<CImageBase> m_popupMask;
};
