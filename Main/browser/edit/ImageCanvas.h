#pragma once

// The window of edit mode that shows one library picture: fitted to the window or at one of nine
// zoom steps, panned by dragging, turned losslessly, stepped through the thumbnail strip with the
// two buttons at its bottom edge. In fix mode it is the fix pane's work surface: it keeps the
// full-size working picture, previews effects on the picture shown, draws the crop or red-eye
// rectangle, crops, resizes and saves the result into the library. UI thread only.

#include "Main/browser/edit/ViewCentreCache.h"
#include "Main/library/items/MediaItem.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

class CGraphButton;
class CImageBase;

// What the canvas asks of the pane around it.
struct SCanvasLinks
{
    std::function<bool()> isFixMode;
    // The Crop or RedEye tool of the fix pane is active (no context menu then).
    std::function<bool()> isTrackerTool;
    // The Resize tool is active (the size label shows).
    std::function<bool()> isResizeTool;
    std::function<void()> updateButtons;
    // A command of the image edit pane (rotate, zoom, fit, actual size).
    std::function<void(UINT)> editCommand;
    // VK_RIGHT or VK_LEFT to the thumbnail strip.
    std::function<void(UINT)> stepStrip;
    std::function<void()> backToBrowse;
};

class CImageCanvas : public CWnd
{
public:
    CImageCanvas();
    ~CImageCanvas() override;

    BOOL Create(CWnd* parent, const RECT& rect, UINT id);
    using CWnd::Create;
    SCanvasLinks links;

    void ShowMedia(const char* path, MediaId id);
    MediaId GetMediaId() const { return m_mediaId; }
    const std::string& GetPath() const { return m_path; }
    void SetFitMode(int fit);
    int IsFitMode() const { return m_fitMode; }
    int ZoomIndex() const { return m_zoomIndex; }
    void Zoom(int zoomIn);
    void SetZoomIndex(int index);
    void RotateFile(int counterClockwise);
    void RotateWorking(int counterClockwise);
    void GetCommandStates(int* zoomOut, int* zoomIn, int* fitIn, int* realSize, int* rotateL, int* rotateR);
    void GetPictureSize(int* width, int* height);
    double GetScale() const;
    int CanRotate() const;
    // The context menu's items, each enabled as the picture allows; in fix mode without the
    // slideshow, the wallpaper and the thumbnail's refresh.
    CGraphMenuItemList ContextMenuItems(bool fix);
    // The numbers the canvas's command table carries out, each once: its menu's and the strip's
    // buttons', but for the zoom steps, which go by their range.
    static std::vector<UINT> CommandIds();

    // Fix operations.
    void Preview(int type, int a, int b);
    int ApplyToWorking(int type, int a, int b, int redraw);
    void Revert(int reload);
    void DropUndo();
    // The working picture holds fixes its file does not have (applied effects, a crop, a resize, a
    // turn, red eyes fixed), until it is saved or they are dropped.
    bool HasUnsavedFixes() const { return m_changed; }
    // The picture from its file again, every fix not saved gone (red eyes included).
    void DropUnsavedFixes();
    void BeginTrackerMode(int ratioMode, int ratioWidth, int ratioHeight, int redEye);
    void RemoveTracker();
    void ClearTrackerRect() { m_tracker = RECT{}; }
    bool HasTracker() const { return m_hasTracker; }
    RECT TrackerRect() const { return m_tracker; }
    // How often the user has drawn, moved or sized the rectangle: a window's new size moves it too.
    int TrackerDrags() const { return m_trackerDrags; }
    int CropOrResize(int crop, int width, int height, int redraw);
    // The fix pane's Save: the picture saved as the remembered choice says, or through the dialog.
    void SaveFixedPicture();
    // Writes the picture (null: the working one) to the path (null: the current one); with register
    // a new path becomes a new media after the shown one, else the media follows the file. 1 when
    // written.
    int SaveToFile(CImageBase* picture, const char* path, int registerNew);
    // 1 when another media than the shown one has the path (also when none is shown).
    int PathUsedByOtherMedia(const char* path) const;
    CImageBase* WorkingPicture();
    CImageBase* DisplayedPicture() const { return m_displayed.get(); }
    CImageBase* PreviewPicture() const { return m_preview.get(); }
    RECT ViewRect() const { return m_view; }
    RECT PictureArea() const;
    // The red-eye fix of a canvas rectangle (the tracker's, as at a button release in red-eye mode).
    void FixRedEyeAt(const RECT& rect);
    // Tracker drags in canvas coordinates, as the mouse gives them.
    void TrackerDown(POINT p);
    void TrackerMove(POINT p);
    void TrackerUp(POINT p);
    // Panning by a drag, as the mouse gives it.
    RECT SourceRect() const { return m_source; }
    int IsSizeChanged() const { return m_sizeChanged; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    void OnCaptureChanged(CWnd* next) override;
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnShowWindow(BOOL show) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    struct SCommand;
    static std::span<const SCommand> Commands();

    void FitToWindow();
    void ZoomTo(double cx, double cy);
    void ShowActualSize(double cx, double cy);
    void PlaceView(double cx, double cy);
    void RebuildView(double cx, double cy);
    void CurrentCentre(double* cx, double* cy) const;
    void UpdateCursors();
    void RepaintNow();
    void EndPan();
    bool CanPan() const;
    bool LoadWorking();
    void ShowTrackerTint(const RECT& rect, int allowEmpty);
    void FitTrackerToRatio();
    void WriteBackItem();
    void ShowContextMenu(POINT point);
    int HitTracker(POINT p) const;
    void DrawTracker(CDC* dc);
    void MessageText(unsigned id);

    int m_sizeChanged = 0;
    bool m_changed = false;
    // Whether the picture kept for undoing red-eye fixes had unsaved fixes of its own.
    bool m_undoChanged = false;
    HCURSOR m_hover = nullptr;
    HCURSOR m_grab = nullptr;
    MediaId m_mediaId = -1;
    POINT m_panStart{-1, -1};
    int m_zoomIndex = 0;
    int m_fitMode = 1;
    RECT m_view{};
    RECT m_panSource{};
    RECT m_source{};
    std::string m_path;
    std::unique_ptr<CImageBase> m_displayed;
    std::unique_ptr<CImageBase> m_working;
    std::unique_ptr<CImageBase> m_preview;
    std::unique_ptr<CImageBase> m_undo;
    CViewCentreCache m_centres;
    // The selection rectangle (client coordinates) of the crop and red-eye tools.
    bool m_hasTracker = false;
    RECT m_tracker{};
    int m_trackerDrags = 0;
    int m_ratioMode = 0, m_ratioWidth = 0, m_ratioHeight = 0;
    int m_redEye = 0;
    int m_hit = -1;
    POINT m_grabOffset{};
    POINT m_anchor{};
    bool m_tracking = false;
    std::unique_ptr<CGraphButton> m_back;
    std::unique_ptr<CGraphButton> m_next;
    std::unique_ptr<CWnd> m_sizeLabel;
};
