#pragma once

// The base of every scrolled view that composes off screen: it owns the view's display and two
// pictures a little larger than the client area, the frame picture that painting copies to the
// window in one blit and the background picture derived views compose under their content. It
// defines the operations through which the right pane, the frame and the derived views drive a
// scrolled view, with defaults. UI thread only.

#include "Platform/ui/windows/Wnd.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDDrawDisplay;
class CImageBase;
class CSurfaceImage;

using MediaIdList = std::vector<std::int32_t>;

class CScrollBaseView : public CWnd
{
public:
    // The pictures are this much larger than the client when made, and are made again when the
    // client outgrows them or shrinks by more than this much again.
    static constexpr int kBufferMargin = 64;
    static constexpr int kBufferTolerance = 128;

    CScrollBaseView(std::uint32_t backgroundColour, bool videoMemory);
    ~CScrollBaseView() override;

    // Creation runs with `ready` 0 so that the first WM_SIZE neither lays out nor draws.
    BOOL CreateView(DWORD style, const RECT& rect, CWnd* parent, UINT id);

    virtual void SetModel(void* newModel) { model = newModel; }
    virtual void RecreateBackBuffers();
    virtual void SetLinkCursor(int flag) { linkMode = flag; }
    virtual int LoadFocusState() { return 1; }
    virtual void UpdateScrollRanges() {}
    virtual void UpdateAndScrollTo(int redraw, int mode) { (void)redraw, (void)mode; }
    virtual void ScrollToSelection(int redraw, int mode) { (void)redraw, (void)mode; }
    virtual void Relayout(int paint) { (void)paint; }
    virtual void ScrollToTop(int paint) { (void)paint; }
    virtual int ResetCells() { return 1; }
    virtual void ReleaseBackBuffers();
    virtual int ResetView();
    virtual void StopPreview() {}
    virtual void ReadCellSize() {}
    virtual void SetOption(int mode) { plainGrid = mode; }
    virtual int GetOption() const { return plainGrid; }
    virtual int IsBackgroundDirty() const { return backgroundDirty; }
    virtual CImageBase* RenderSnapshot() { return nullptr; }
    virtual int SelectAndShow(std::int32_t id, int notify) { (void)id, (void)notify; return 1; }
    virtual std::int32_t GetFirstSelected() { return -1; }
    virtual void StoreFocusState() {}
    virtual void RefreshCellOfId(std::int32_t key) { (void)key; }
    virtual void EnsureVisible(std::int32_t id, int notify) { (void)id, (void)notify; }
    virtual int NotifySelection(int flag) { (void)flag; return 1; }
    virtual void Redraw() {}
    virtual void FocusFirstSelected() {}
    virtual int HasChangedCells() { return 0; }
    virtual void SelectFirst() {}
    virtual void DrawFocusCell(CImageBase* picture) { (void)picture; }
    virtual void SetScrollPos(int bar, int position, int redraw);
    virtual std::unique_ptr<MediaIdList> GetSelectedIds() { return nullptr; }
    virtual int IsAtTop() { return 0; }
    virtual void ClearBackBuffer();

    CSurfaceImage* FrameBuffer() const { return frameBuffer.get(); }
    CSurfaceImage* BackgroundBuffer() const { return backgroundBuffer.get(); }
    CDDrawDisplay* Display() const { return display.get(); }

protected:
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;

    void* model = nullptr;
    int ready = 1;
    std::unique_ptr<CDDrawDisplay> display;
    std::unique_ptr<CSurfaceImage> frameBuffer;
    std::unique_ptr<CSurfaceImage> backgroundBuffer;
    std::uint32_t backgroundColour;
    int clientWidth = 0;
    int clientHeight = 0;
    int linkMode = 0;
    int plainGrid = 0;
    int backgroundDirty = 0;
    bool videoMemory;

private:
    void ReleaseAll();
};
