/*
 * Shows one picture in a window, fitted or zoomed, and carries out the edits made on it and their
 * saving. Three images hold the state: m_working is the picture that edits change, loaded on
 * demand; m_displayed is the version scaled for the window; m_preview, when set, is painted in its
 * place and carries trial effects or the selection's tint. m_view says where in the window the
 * picture lies and m_source which part of m_displayed is seen there. An edit replaces m_working
 * and drops the other two, RebuildView derives them again, and SaveToFile writes m_working out and
 * updates the library. Mouse input goes to the selection rectangle while there is one, otherwise
 * to panning.
 */
#include "Main/browser/edit/ImageCanvas.h"

#include "Main/browser/commands/CommandTable.h"
#include "Main/browser/edit/CanvasGeometry.h"
#include "Main/browser/edit/EditCommands.h"
#include "Main/browser/edit/FixSaveDlg.h"
#include "Main/browser/edit/PictureEditHost.h"
#include "Main/browser/edit/PictureFixes.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/core/display/DrawContextOnDC.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageDC.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/imageops/PictureFilters.h"
#include "Main/core/imageops/RedEye.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/metadata/ExifInfo.h"
#include "Main/mediafiles/DisplayPictures.h"
#include "Main/mediafiles/JpegRotation.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/WinMessages.h"
#include "Platform/shell/RevealInFileManager.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// OnPaint hands this to FillDCOutsideRect as it stands but swaps red and blue for
// DrawGradientFrame, so the two must be kept apart when the colour changes.
constexpr std::uint32_t kBackground = 0xE2E8ED;
// Reach of the hit test on either side of a handle's centre. At 6 a handle answers over 13 pixels,
// though DrawTracker paints it 7 wide.
constexpr int kHandle = 6;
// Message texts.
constexpr unsigned kCannotRotateText = 13029;
constexpr unsigned kPictureLeftText = 15148;
constexpr unsigned kNoPupilText = 13041;
constexpr unsigned kWriteFailedText = 13014;
constexpr unsigned kPathTakenText = 15053;

// An empty first path matches nothing, not even another empty one. The comparison respects case.
bool SamePath(const std::string& a, const std::string& b) { return !a.empty() && a == b; }

// Lower-case extension with its dot, or empty when there is none. A dot before the last slash
// belongs to a folder: "/a.b/photo" gives "", "/a/Photo.JPG" gives ".jpg".
std::string Extension(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string e = path.substr(dot);
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return e;
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The tracker's handles: the corners first (clockwise from the top left), then the middles of the
// edges (top, right, bottom, left). A fixed ratio offers only the corners.
std::array<POINT, 8> TrackerHandles(const RECT& r)
{
    // Other methods depend on this order: HitTracker returns the index, TrackerDown and
    // TrackerMove choose by it, and OnMouseMove looks up a cursor with it. The corners must stay
    // at 0 to 3 for the fixed-ratio case, which stops after four.
    return {{{r.left, r.top},
             {r.right, r.top},
             {r.right, r.bottom},
             {r.left, r.bottom},
             {(r.left + r.right) / 2, r.top},
             {r.right, (r.top + r.bottom) / 2},
             {(r.left + r.right) / 2, r.bottom},
             {r.left, (r.top + r.bottom) / 2}}};
}

} // namespace

CImageCanvas::CImageCanvas() = default;

CImageCanvas::~CImageCanvas() = default;

// Clipping the children keeps OnPaint from drawing over the two strip buttons. Without a parent
// the window is not made a child.
BOOL CImageCanvas::Create(CWnd* parent, const RECT& rect, UINT id)
{
    return CWnd::Create("", (parent ? WS_CHILD : 0) | WS_CLIPCHILDREN | WS_VISIBLE, rect, parent, id);
}

int CImageCanvas::OnCreate()
{
    if (CWnd::OnCreate() == -1)
        return -1;
    // The buttons are created at the origin; OnSize gives them their size and place.
    auto make = [&](UINT id, const char* picture) {
        auto button = std::make_unique<CGraphButton>(static_cast<int>(id));
        button->LoadImages(GetSkinLayoutFolder(), picture);
        button->CreateAt(this, 0, 0);
        button->SetAutoRepeat(1);
        return button;
    };
    m_back = make(kCanvasBackButton, "BtnBack");
    m_next = make(kCanvasNextButton, "BtnNext");
    return 0;
}

// ---- showing

RECT CImageCanvas::PictureArea() const
{
    RECT client{};
    GetClientRect(&client);
    // The view cut to the client area, less the button strip and a gap of 6 pixels. OnPaint uses
    // the same lower limit, so the selection rectangle cannot reach below the part of the picture
    // that is painted.
    RECT r = m_view;
    r.right = std::min<LONG>(r.right, client.right);
    r.bottom = std::min<LONG>(r.bottom, client.bottom - kCanvasStripHeight - 6);
    return r;
}

// Loads the picture once and keeps it; later calls return at once, unsaved edits included. An
// exception from the loader becomes false, and since m_working then stays null the next call tries
// again.
bool CImageCanvas::LoadWorking()
{
    if (m_working)
        return true;
    if (m_mediaId < 0 || m_path.empty())
        return false;
    try {
        m_working = LoadMediaPicture(m_path.c_str(), m_mediaId, -1, -1);
    } catch (...) {
        m_working.reset();
    }
    return m_working != nullptr;
}

// The canvas keeps ownership. The pointer is null when loading fails and goes stale once an edit
// replaces m_working or another picture is shown.
CImageBase* CImageCanvas::WorkingPicture()
{
    LoadWorking();
    return m_working.get();
}

void CImageCanvas::GetPictureSize(int* width, int* height)
{
    *width = *height = 0;
    // The working picture comes first, so after a crop or a turn the new size is reported although
    // the library still holds the old one.
    if (m_working) {
        *width = m_working->width;
        *height = m_working->height;
        return;
    }
    if (m_mediaId < 0 || !g_mediaLibrary)
        return;
    if (auto item = g_mediaLibrary->CreateMediaItem(m_mediaId)) {
        *width = item->fileInfo.width;
        *height = item->fileInfo.height;
    }
}

double CImageCanvas::GetScale() const
{
    if (m_mediaId < 0 || !m_displayed || m_displayed->width <= 0 || !g_mediaLibrary)
        return 1.0;
    auto item = g_mediaLibrary->CreateMediaItem(m_mediaId);
    if (!item || item->fileInfo.width == 0)
        return 1.0;
    // Picture pixels for each shown pixel: a picture 4000 wide shown 800 wide gives 5.0. The
    // library's width is used, not that of m_working.
    return static_cast<double>(item->fileInfo.width) / m_displayed->width;
}

int CImageCanvas::CanRotate() const
{
    if (m_mediaId < 0)
        return 0;
    // In fix mode any picture can be turned, whatever its type; otherwise the path has to be a
    // JPEG's.
    if (links.isFixMode && links.isFixMode())
        return 1;
    return IsJpegPath(m_path) ? 1 : 0;
}

void CImageCanvas::ShowMedia(const char* path, MediaId id)
{
    RECT client{};
    GetClientRect(&client);
    // The old picture's centre is stored while m_mediaId, m_displayed and m_source still belong to
    // it, so this must come before the assignments below. It is kept for a zoomed picture that
    // outgrows the window; a smaller one has no position worth keeping.
    if (!m_fitMode && m_mediaId >= 0 && m_displayed) {
        int w = 0, h = 0;
        GetPictureSize(&w, &h);
        if (CanvasZoomCompare(w, h, client.right, client.bottom, m_zoomIndex) > 0) {
            double cx = 0.5, cy = 0.5;
            CurrentCentre(&cx, &cy);
            m_centres.Put(m_mediaId, cx, cy);
        }
    }
    // Everything held for the former picture goes, unsaved edits and the undo copy too. A caller
    // that wants the edits must save before showing another picture.
    m_sizeChanged = 0;
    m_mediaId = id;
    m_preview.reset();
    m_undo.reset();
    m_working.reset();
    m_changed = false;
    if (id < 0 || !path || !*path) {
        m_path.clear();
        m_displayed.reset();
        m_view = m_source = RECT{};
        RepaintNow();
        return;
    }
    m_path = path;
    if (m_fitMode) {
        FitToWindow();
    } else {
        double cx = 0.5, cy = 0.5;
        m_centres.Get(id, &cx, &cy);
        // Cleared first because ShowActualSize leaves m_displayed alone when its conversion fails,
        // which would keep the former picture on screen under the new id.
        m_displayed.reset();
        if (m_zoomIndex == kCanvasActualSizeStep)
            ShowActualSize(cx, cy);
        else
            ZoomTo(cx, cy);
    }
    // The crop rectangle starts as the middle half of the picture in each direction: an area from
    // 100 to 500 gives left (500 + 300) / 4 = 200 and right (100 + 1500) / 4 = 400.
    if (m_hasTracker && !m_redEye) {
        const RECT a = PictureArea();
        m_tracker = RECT{(a.right + 3 * a.left) / 4, (a.bottom + 3 * a.top) / 4, (a.left + 3 * a.right) / 4,
                         (a.top + 3 * a.bottom) / 4};
    }
    UpdateCursors();
    // FitTrackerToRatio repaints by way of ShowTrackerTint, which also builds the tinted preview
    // for the new picture.
    if (m_hasTracker && !m_redEye)
        FitTrackerToRatio();
    else
        RepaintNow();
}

// Makes m_displayed for the whole window and sets m_view and m_source to match. The source always
// covers the full displayed image, so nothing is left to pan. When no image can be made, both
// rectangles become empty and OnPaint fills the window with background.
void CImageCanvas::FitToWindow()
{
    RECT client{};
    GetClientRect(&client);
    m_displayed.reset();
    int w = 0, h = 0;
    if (m_working) {
        w = m_working->width;
        h = m_working->height;
    } else {
        GetPictureSize(&w, &h);
    }
    const SIZE area = CanvasPictureArea(client.right, client.bottom);
    if (m_mediaId >= 0 && area.cx > 0 && area.cy > 0) {
        // A working picture is scaled from memory so that unsaved edits show. Without one the file
        // is loaded at the window's size, which spares loading the full picture just to look at
        // it.
        if (m_working) {
            const RECT fit = CanvasFitView(w, h, client.right, client.bottom);
            // A very long, thin picture can fit to a side of zero pixels; at least one is asked
            // for.
            auto shown = std::make_unique<CRasterImage>(std::max(Width(fit), 1), std::max(Height(fit), 1), 32);
            if (shown->pixels && ConvertImage(shown.get(), nullptr, m_working.get(), nullptr))
                m_displayed = std::move(shown);
        } else {
            try {
                m_displayed = LoadMediaPicture(m_path.c_str(), m_mediaId, area.cx, area.cy);
            } catch (...) {
                m_displayed.reset();
            }
        }
    }
    if (m_displayed) {
        m_view = CanvasFitView(m_displayed->width, m_displayed->height, client.right, client.bottom);
        m_source = RECT{0, 0, m_displayed->width, m_displayed->height};
    } else {
        m_view = m_source = RECT{};
    }
}

// Scales the working picture to the step in m_zoomIndex and puts the point (cx, cy), given as
// fractions of the picture, in the middle. A centre of zero or less means to keep the current one,
// which must be read before m_displayed is replaced because it is worked out from that image's
// size.
void CImageCanvas::ZoomTo(double cx, double cy)
{
    if (cx <= 0 || cy <= 0)
        CurrentCentre(&cx, &cy);
    if (!LoadWorking()) {
        m_displayed.reset();
        m_view = m_source = RECT{};
        return;
    }
    const SIZE z = CanvasZoomedSize(m_working->width, m_working->height, m_zoomIndex);
    // The whole picture is scaled, not just the visible part, so panning merely moves m_source and
    // needs no new conversion.
    auto shown = std::make_unique<CRasterImage>(std::max<int>(z.cx, 1), std::max<int>(z.cy, 1), 32);
    if (!shown->pixels || !ConvertImage(shown.get(), nullptr, m_working.get(), nullptr)) {
        m_displayed.reset();
        return;
    }
    m_displayed = std::move(shown);
    PlaceView(cx, cy);
}

// Same as ZoomTo but one shown pixel for each picture pixel, whatever m_zoomIndex says; setting
// the index is left to the caller. When the conversion fails the image already shown stays.
void CImageCanvas::ShowActualSize(double cx, double cy)
{
    if (cx <= 0 || cy <= 0)
        CurrentCentre(&cx, &cy);
    if (!LoadWorking()) {
        m_displayed.reset();
        return;
    }
    auto shown = std::make_unique<CRasterImage>(m_working->width, m_working->height, 32);
    if (!shown->pixels || !ConvertImage(shown.get(), nullptr, m_working.get(), nullptr))
        return;
    m_displayed = std::move(shown);
    PlaceView(cx, cy);
}

void CImageCanvas::PlaceView(double cx, double cy)
{
    if (!m_displayed)
        return;
    RECT client{};
    GetClientRect(&client);
    // The view has to be known first: CanvasSourceAt takes it to choose the part of the picture
    // shown around the centre.
    m_view = CanvasZoomView(m_displayed->width, m_displayed->height, client.right, client.bottom);
    m_source = CanvasSourceAt(cx, cy, m_displayed->width, m_displayed->height, m_view);
}

// The counterpart of PlaceView: it turns m_source back into fractions of the picture. Fractions
// outlast a change of scale, which is why callers read the centre before rebuilding and pass it on
// afterwards.
void CImageCanvas::CurrentCentre(double* cx, double* cy) const
{
    if (!m_displayed) {
        *cx = *cy = 0.5;
        return;
    }
    CanvasCentreOf(m_source, m_displayed->width, m_displayed->height, cx, cy);
}

// Call this after changing m_working or the window's size. The centre matters just when zoomed;
// the fitted view ignores it.
void CImageCanvas::RebuildView(double cx, double cy)
{
    if (m_fitMode)
        FitToWindow();
    else
        ZoomTo(cx, cy);
}

bool CImageCanvas::CanPan() const
{
    if (m_mediaId < 0 || !m_displayed)
        return false;
    RECT client{};
    GetClientRect(&client);
    const SIZE area = CanvasPictureArea(client.right, client.bottom);
    // One side larger than the picture area is enough to allow panning.
    return !m_fitMode && (m_displayed->width > area.cx || m_displayed->height > area.cy);
}

void CImageCanvas::UpdateCursors()
{
    // m_hover is also a flag: when it is null, OnMouseMove shows the plain arrow and WindowProc
    // lets the default cursor handling run, unless a selection tool is active.
    m_hover = CanPan() ? LoadCursor(IDC_GRAB_OPEN) : nullptr;
}

void CImageCanvas::RepaintNow()
{
    if (!GetSafeHwnd())
        return;
    // No background erase is asked for, as OnPaint covers the whole client area itself, and
    // erasing first would flicker. UpdateWindow paints at once instead of waiting for the message
    // queue.
    Invalidate(FALSE);
    UpdateWindow();
}

void CImageCanvas::SetFitMode(int fit)
{
    if (fit) {
        m_fitMode = 1;
        m_preview.reset();
        FitToWindow();
        m_hover = nullptr;
    } else {
        double cx = 0.5, cy = 0.5;
        // Read before ShowActualSize replaces the image. Coming from the fitted view, whose source
        // is the whole picture, this gives the middle.
        CurrentCentre(&cx, &cy);
        m_fitMode = 0;
        m_preview.reset();
        ShowActualSize(cx, cy);
        if (m_displayed)
            m_zoomIndex = kCanvasActualSizeStep;
        UpdateCursors();
    }
    RepaintNow();
}

void CImageCanvas::Zoom(int zoomIn)
{
    if (m_mediaId < 0)
        return;
    double cx = 0.5, cy = 0.5;
    CurrentCentre(&cx, &cy);
    if (m_fitMode) {
        RECT client{};
        GetClientRect(&client);
        int w = 0, h = 0;
        GetPictureSize(&w, &h);
        // Leaving the fitted view, the step is looked up from the picture's and the window's
        // sizes. The old m_zoomIndex may be far from what is on screen and would make the picture
        // jump.
        m_zoomIndex = CanvasZoomStepFromFit(w, h, client.right, client.bottom, zoomIn != 0);
    } else {
        // At either end of the steps the index stays put and the picture is merely rebuilt.
        m_zoomIndex = std::clamp(m_zoomIndex + (zoomIn ? 1 : -1), 0, kCanvasZoomSteps - 1);
    }
    m_fitMode = 0;
    m_preview.reset();
    ZoomTo(cx, cy);
    UpdateCursors();
    RepaintNow();
}

void CImageCanvas::SetZoomIndex(int index)
{
    double cx = 0.5, cy = 0.5;
    CurrentCentre(&cx, &cy);
    // An index out of range is brought to the nearest step rather than refused.
    m_zoomIndex = std::clamp(index, 0, kCanvasZoomSteps - 1);
    m_fitMode = 0;
    m_preview.reset();
    ZoomTo(cx, cy);
    UpdateCursors();
    RepaintNow();
    if (links.updateButtons)
        links.updateButtons();
}

void CImageCanvas::GetCommandStates(int* zoomOut, int* zoomIn, int* fitIn, int* realSize, int* rotateL,
                                    int* rotateR)
{
    RECT client{};
    GetClientRect(&client);
    int w = 0, h = 0;
    GetPictureSize(&w, &h);
    const bool any = m_mediaId >= 0 && w > 0 && h > 0;
    // In the fitted view m_zoomIndex says nothing about what is shown, so the smallest and largest
    // steps are compared with the window instead. When zoomed, the index itself tells whether a
    // step remains.
    if (m_fitMode) {
        *zoomOut = any && CanvasZoomCompare(w, h, client.right, client.bottom, 0) < 0;
        *zoomIn = any && CanvasZoomCompare(w, h, client.right, client.bottom, kCanvasZoomSteps - 1) > 0;
    } else {
        *zoomIn = any && m_zoomIndex < kCanvasZoomSteps - 1;
        *zoomOut = any && m_zoomIndex != 0;
    }
    *fitIn = any && !m_fitMode;
    // The image OnPaint would draw is the one measured: the preview if there is one. Actual size
    // is offered while that image differs in width or height from the picture.
    CImageBase* shown = m_preview ? m_preview.get() : m_displayed.get();
    if (shown)
        *realSize = any && (shown->width != w || shown->height != h);
    else
        *realSize = any && m_zoomIndex != kCanvasActualSizeStep;
    *rotateL = *rotateR = CanRotate();
}

// ---- rotation

void CImageCanvas::RotateFile(int counterClockwise)
{
    if (m_mediaId < 0)
        return;
    bool readOnly = false;
    // The turn rewrites the file, so a media with this status or a read-only file is refused here,
    // before the images in memory are dropped.
    if ((g_mediaLibrary && g_mediaLibrary->GetFileStatus(m_mediaId) == 2) ||
        (IsReadOnly(m_path.c_str(), &readOnly) && readOnly)) {
        MessageText(kCannotRotateText);
        return;
    }
    // A turn that would encode the picture again is the user's choice, asked before the file changes.
    const int rotation = counterClockwise ? kJpegRotateCounterClockwise : kJpegRotateClockwise;
    if (CanRotateJpegLosslessly(m_path.c_str(), rotation) == 0 &&
        MessageBoxA(GetSafeHwnd(), (UiText(12952) + "\n\n" + m_path).c_str(), "Tavelor",
                    MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    CWaitCursor wait;
    // All three images hold the unturned pixels. With m_working gone, the next LoadWorking reads
    // the file as it is after the turn; keeping it would let a later save undo the turn.
    m_displayed.reset();
    m_working.reset();
    m_preview.reset();
    RECT client{};
    GetClientRect(&client);
    const SIZE area = CanvasPictureArea(client.right, client.bottom);
    int turned = 0;
    eJpegTurnFailure failure = eJpegTurnDone;
    // Two results come back and are tested apart: the returned image is what to show, while
    // `turned` and `failure` tell what became of the file. The size asked for is at least 1 by 1,
    // even in a tiny window.
    m_displayed = RotateMediaFile(m_path.c_str(), m_mediaId,
                                  counterClockwise ? kJpegRotateCounterClockwise : kJpegRotateClockwise,
                                  std::max<int>(area.cx, 1), std::max<int>(area.cy, 1), &turned, &failure);
    if (m_displayed) {
        m_view = CanvasFitView(m_displayed->width, m_displayed->height, client.right, client.bottom);
        m_source = RECT{0, 0, m_displayed->width, m_displayed->height};
    }
    // The image was made for the window's size, so the canvas has to be in the fitted view from
    // here on, whatever zoom was set before.
    m_fitMode = 1;
    m_hover = nullptr;
    m_sizeChanged = 0;
    if (IPictureEditHost* host = PictureEditHost())
        host->RefreshFieldNodes(kPropertyOrientation, m_mediaId);
    Invalidate(FALSE);
    if (!turned)
        MessageBoxA(GetSafeHwnd(), (UiText(kPictureLeftText) + "\n\n" + m_path + ": " + UiText(TurnRefusalText(failure))).c_str(),
                    "Tavelor", MB_OK | MB_ICONWARNING);
}

// Turns the picture in memory and leaves the file alone until SaveToFile. m_sizeChanged makes that
// save refresh the dimension nodes, since width and height change places. A failed turn leaves
// everything as it was.
void CImageCanvas::RotateWorking(int counterClockwise)
{
    if (!LoadWorking())
        return;
    auto turned = RotateImage90(m_working.get(), counterClockwise);
    if (!turned)
        return;
    m_working = std::move(turned);
    m_changed = true;
    m_preview.reset();
    m_sizeChanged = 1;
    RebuildView(0.5, 0.5);
    RepaintNow();
}

// ---- effects

void CImageCanvas::Preview(int type, int a, int b)
{
    // For these types the effect is worked out on the full picture and the result scaled for the
    // window. The others run on the displayed pixels directly.
    if (type == 3 || type == 8 || type == 9) {
        if (!LoadWorking())
            return;
        CWaitCursor wait;
        double cx = 0.5, cy = 0.5;
        CurrentCentre(&cx, &cy);
        m_preview.reset();
        std::unique_ptr<CImageBase> full;
        if (!ApplyFixEffect(nullptr, m_working.get(), type, a, b, &full) || !full)
            return;
        // The view is rebuilt from the changed picture and kept as the preview.
        std::unique_ptr<CImageBase> working = std::move(m_working);
        // Both real images are set aside so that RebuildView can treat the changed picture as the
        // working one. What it builds becomes the preview, and then the originals return, so
        // m_working keeps no trace of the trial. m_view and m_source keep the values set by the
        // rebuild.
        std::unique_ptr<CImageBase> displayed = std::move(m_displayed);
        m_working = std::move(full);
        RebuildView(cx, cy);
        m_preview = std::move(m_displayed);
        m_displayed = std::move(displayed);
        m_working = std::move(working);
    } else {
        if (!m_displayed)
            return;
        // The preview's memory is reused between calls while the size matches. Each effect starts
        // again from m_displayed, so repeated calls with new values do not add up.
        if (!m_preview || m_preview->width != m_displayed->width || m_preview->height != m_displayed->height)
            m_preview = std::make_unique<CRasterImage>(m_displayed->width, m_displayed->height, m_displayed->bpp);
        ApplyFixEffect(m_preview.get(), m_displayed.get(), type, a, b, nullptr);
    }
    Invalidate(FALSE);
}

// Makes an effect part of the working picture. 0 means there was no picture to work on; 1 is
// returned even if the effect produced nothing, in which case m_working and m_changed stay as they
// were.
int CImageCanvas::ApplyToWorking(int type, int a, int b, int redraw)
{
    if (!LoadWorking())
        return 0;
    CWaitCursor wait;
    m_displayed.reset();
    m_preview.reset();
    std::unique_ptr<CImageBase> made;
    if (ApplyFixEffect(nullptr, m_working.get(), type, a, b, &made) && made) {
        m_working = std::move(made);
        m_changed = true;
    }
    // Without `redraw` m_displayed stays null, so a caller applying several effects in a row must
    // have the view rebuilt after the last one.
    if (redraw) {
        RebuildView(0.5, 0.5);
        RepaintNow();
    }
    return 1;
}

// Accepts the red-eye fixes made so far: Revert can no longer take them back, and the next fix
// starts a new copy.
void CImageCanvas::DropUndo() { m_undo.reset(); }

void CImageCanvas::DropUnsavedFixes()
{
    // This has to come before Revert, which would otherwise put the undo copy back as the working
    // picture instead of letting the file be loaded again.
    m_undo.reset();
    Revert(1);
}

// Without `reload` this drops the preview and, if there is an undo copy, goes back to it. With
// `reload` the working picture is discarded as well, and the rebuild below fetches it from the
// file.
void CImageCanvas::Revert(int reload)
{
    m_preview.reset();
    if (reload) {
        m_working.reset();
        m_displayed.reset();
        m_changed = false;
    }
    if (m_undo) {
        m_working = std::move(m_undo);
        // The flag goes back together with the picture: edits made before the first red-eye fix
        // are still unsaved, and a picture unchanged until then counts as unchanged again.
        m_changed = m_undoChanged;
    }
    m_sizeChanged = 0;
    RebuildView(0.5, 0.5);
    // The tint lived in the preview dropped above, so a crop rectangle that is still up needs it
    // drawn anew.
    if (m_hasTracker && !IsEmptyRect(m_tracker) && !m_redEye)
        ShowTrackerTint(m_tracker, 0);
    RepaintNow();
}

// ---- the selection rectangle

void CImageCanvas::BeginTrackerMode(int ratioMode, int ratioWidth, int ratioHeight, int redEye)
{
    // TrackerMove ignores drags outside the fitted view, so a zoomed picture is fitted before the
    // tool starts.
    if (!m_fitMode) {
        m_preview.reset();
        m_fitMode = 1;
        FitToWindow();
        m_hover = nullptr;
    }
    // Coming from the red-eye tool, whose rectangle is always empty, the crop tool starts afresh.
    const bool fresh = !m_hasTracker || (m_redEye && !redEye) || IsEmptyRect(m_tracker);
    m_redEye = redEye;
    m_ratioMode = ratioMode;
    m_ratioWidth = ratioWidth;
    m_ratioHeight = ratioHeight;
    // A crop rectangle already on screen is kept when just the ratio changes; a fresh one starts
    // as the middle half of the picture.
    if (fresh) {
        m_hasTracker = true;
        m_tracker = RECT{};
        if (!redEye) {
            const RECT a = PictureArea();
            m_tracker = RECT{(a.right + 3 * a.left) / 4, (a.bottom + 3 * a.top) / 4, (a.left + 3 * a.right) / 4,
                             (a.top + 3 * a.bottom) / 4};
        }
    }
    // The red-eye tool begins with nothing selected, as each drag draws its own small rectangle.
    if (redEye) {
        m_tracker = RECT{};
        m_preview.reset();
    } else {
        FitTrackerToRatio();
    }
    RepaintNow();
}

void CImageCanvas::FitTrackerToRatio()
{
    if (!m_hasTracker)
        return;
    // Mode 1 is the one that holds the ratio. If no fitting rectangle results, the current one
    // stays; in the other modes the rectangle is kept and its tint redrawn.
    if (m_ratioMode == 1) {
        const RECT r = FitRectToRatio(m_tracker, PictureArea(), m_ratioWidth, m_ratioHeight);
        if (IsEmptyRect(r))
            return;
        ShowTrackerTint(r, 0);
    } else if (!IsEmptyRect(m_tracker)) {
        ShowTrackerTint(m_tracker, 0);
    }
}

// The way a rectangle gets on screen: it stores `rect`, cut to the visible picture, in m_tracker,
// and then rebuilds the preview with the tint. The rectangle is stored even when there is no image
// to tint.
void CImageCanvas::ShowTrackerTint(const RECT& rect, int allowEmpty)
{
    m_tracker = CommonRect(rect, PictureArea());
    if (!m_displayed)
        return;
    if (!m_preview || m_preview->width != m_displayed->width || m_preview->height != m_displayed->height)
        m_preview = std::make_unique<CRasterImage>(m_displayed->width, m_displayed->height, m_displayed->bpp);
    // Starts from a clean copy each time, or the tint would grow darker with every mouse move.
    ConvertPixels(m_preview.get(), m_displayed.get());
    // With allowEmpty an empty rectangle leaves the copy untinted, which is how a selection is
    // cleared.
    if (!(allowEmpty && IsEmptyRect(m_tracker))) {
        // The rectangle in the shown picture's pixels.
        const int x = m_tracker.left - m_view.left + m_source.left;
        const int y = m_tracker.top - m_view.top + m_source.top;
        // Red-eye darkens the part selected, cropping the part that would be cut away.
        if (m_redEye)
            TintRect(m_preview.get(), x, y, Width(m_tracker), Height(m_tracker), 0x808080, 180);
        else
            TintOutsideRect(m_preview.get(), x, y, Width(m_tracker), Height(m_tracker), 0x808080, 180);
    }
    RepaintNow();
}

void CImageCanvas::RemoveTracker()
{
    m_hasTracker = false;
    m_tracker = RECT{};
    m_preview.reset();
    m_hit = -1;
    m_redEye = 0;
    RepaintNow();
}

// Returns 0 to 7 for a handle, 8 for the inside and -1 for a miss. Handles are tried before the
// inside because they overlap it, and on a tiny rectangle the lowest index wins.
int CImageCanvas::HitTracker(POINT p) const
{
    if (!m_hasTracker || IsEmptyRect(m_tracker))
        return -1;
    const RECT& r = m_tracker;
    const std::array<POINT, 8> handles = TrackerHandles(r);
    const int count = m_ratioMode == 1 ? 4 : 8;
    for (int i = 0; i < count; ++i)
        if (std::abs(p.x - handles[i].x) <= kHandle && std::abs(p.y - handles[i].y) <= kHandle)
            return i;
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
        return 8;
    return -1;
}

void CImageCanvas::TrackerDown(POINT p)
{
    // With the red-eye tool every press starts a new rectangle, as if it had missed.
    m_hit = m_redEye ? -1 : HitTracker(p);
    m_tracking = true;
    const RECT& r = m_tracker;
    switch (m_hit) {
    case 8:
        m_anchor = p;
        // Where inside the rectangle it was gripped, so that the first move does not make its
        // corner jump to the pointer.
        m_grabOffset = POINT{p.x - r.left, p.y - r.top};
        break;
    // A corner drag spans the rectangle anew from the opposite corner, which stays fixed: handle
    // 0, the top left, anchors the bottom right.
    case 0: m_anchor = POINT{r.right, r.bottom}; break;
    case 1: m_anchor = POINT{r.left, r.bottom}; break;
    case 2: m_anchor = POINT{r.left, r.top}; break;
    case 3: m_anchor = POINT{r.right, r.top}; break;
    default: m_anchor = p; break;
    }
    if (m_hit >= 4 && m_hit <= 7)
        m_anchor = p;
    if (GetSafeHwnd())
        SetCapture();
}

void CImageCanvas::TrackerMove(POINT p)
{
    if (!m_tracking || !m_fitMode)
        return;
    const RECT area = PictureArea();
    if (m_hit == 8) {
        RECT r = m_tracker;
        const int w = Width(r), h = Height(r);
        // Moving keeps the size and stops at the edges: in an area from 10 to 110 a rectangle 40
        // wide can have its left side from 10 to 70. The inner max keeps the upper limit from
        // falling below the lower one, which std::clamp requires.
        r.left = std::clamp<LONG>(p.x - m_grabOffset.x, area.left, std::max<LONG>(area.right - w, area.left));
        r.top = std::clamp<LONG>(p.y - m_grabOffset.y, area.top, std::max<LONG>(area.bottom - h, area.top));
        r.right = r.left + w;
        r.bottom = r.top + h;
        ShowTrackerTint(r, 0);
        return;
    }
    if (m_hit >= 4 && m_hit <= 7) {
        if (m_ratioMode == 1)
            return;
        // A side handle moves its own edge only.
        RECT r = m_tracker;
        if (m_hit == 4) r.top = p.y;
        if (m_hit == 5) r.right = p.x;
        if (m_hit == 6) r.bottom = p.y;
        if (m_hit == 7) r.left = p.x;
        // A side dragged past the opposite one is put in order: left 300 with right 200 becomes
        // 200 to 300.
        RECT n{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
        ShowTrackerTint(n, 0);
        return;
    }
    // A drag begun outside the picture, beyond one pixel of slack, draws nothing. A ratio of 0 to
    // 0 is passed when the shape is free.
    if (m_anchor.x >= area.left - 1 && m_anchor.x <= area.right + 1 && m_anchor.y >= area.top - 1 &&
        m_anchor.y <= area.bottom + 1)
        ShowTrackerTint(SpanRatioRect(m_anchor, p, area, m_ratioMode == 1 ? m_ratioWidth : 0,
                                      m_ratioMode == 1 ? m_ratioHeight : 0),
                        m_redEye);
}

void CImageCanvas::TrackerUp(POINT)
{
    if (!m_tracking)
        return;
    // Cleared before the fix below, which can open a message box, and before ReleaseCapture, so
    // that OnCaptureChanged finds no drag left to end.
    m_tracking = false;
    ++m_trackerDrags;
    if (m_redEye) {
        // The fix runs on release of the button; there is no separate confirmation, but Revert can
        // take it back.
        FixRedEyeAt(m_tracker);
    } else if (m_hit == -1 && IsEmptyRect(m_tracker)) {
        ShowTrackerTint(RECT{}, 1);
    }
    m_hit = -1;
    if (GetSafeHwnd())
        ReleaseCapture();
}

void CImageCanvas::FixRedEyeAt(const RECT& rect)
{
    CWaitCursor wait;
    if (!LoadWorking() || !m_displayed || IsEmptyRect(rect) || m_displayed->width == 0)
        return;
    RECT shown = rect;
    ShiftRect(&shown, m_source.left, m_source.top);
    // Takes the rectangle from window pixels to picture pixels: a picture 4000 wide shown 800 wide
    // has five of its own pixels for each one on screen. It needs m_displayed's size, so that
    // image is dropped afterwards.
    const RECT r = ScaleRectToPicture(shown, POINT{m_view.left, m_view.top}, m_displayed->width, m_displayed->height,
                                      m_working->width, m_working->height);
    m_preview.reset();
    m_displayed.reset();
    // Copied before the first fix alone, so one Revert takes back the whole series. FixRedEye
    // changes m_working in place, hence the copy has to be made before it.
    if (!m_undo) {
        m_undo = CloneImage(m_working.get());
        m_undoChanged = m_changed;
    }
    const bool fixed = !IsEmptyRect(r) && FixRedEye(m_working.get(), &r);
    // An earlier unsaved edit keeps the flag set even when this fix finds nothing.
    m_changed = m_changed || fixed;
    m_hit = -1;
    m_tracker = RECT{};
    RebuildView(0.5, 0.5);
    RepaintNow();
    // A rectangle over no round red pupil (only skin, or a red band, bar or block) changes nothing.
    if (!fixed)
        MessageText(kNoPupilText);
}

// ---- crop and resize

int CImageCanvas::CropOrResize(int crop, int width, int height, int redraw)
{
    // Returns 0 when the work could not be done and 1 when it was done or nothing needed doing.
    // The new picture is made completely before the old one is given up, so a failure keeps
    // m_working.
    if (!LoadWorking())
        return 0;
    if (crop) {
        if (!m_hasTracker)
            return 0;
        // The preview is required because its size sets the scale between the rectangle and the
        // picture; ShowTrackerTint creates it along with the rectangle.
        if (IsEmptyRect(m_tracker) || Width(m_tracker) < 1 || Height(m_tracker) < 1 || !m_preview)
            return 1;
        RECT shown = m_tracker;
        ShiftRect(&shown, m_source.left, m_source.top);
        const RECT r = ScaleRectToPicture(shown, POINT{m_view.left, m_view.top}, m_preview->width, m_preview->height,
                                          m_working->width, m_working->height);
        if (IsEmptyRect(r))
            return 1;
        auto cut = CropImage(m_working.get(), r.left, r.top, Width(r), Height(r));
        if (!cut)
            return 0;
        m_displayed.reset();
        m_preview.reset();
        m_working = std::move(cut);
        m_tracker = RECT{};
    } else {
        if (!ResizeChangesPicture(width, height, m_working->width, m_working->height))
            return 1;
        CWaitCursor wait;
        // The working picture's own bit depth is kept here, unlike the 32 bits used for images
        // made just for display.
        auto scaled = std::make_unique<CRasterImage>(width, height, m_working->bpp);
        if (!scaled->pixels || !ConvertImage(scaled.get(), nullptr, m_working.get(), nullptr))
            return 0;
        m_working = std::move(scaled);
        m_displayed.reset();
        m_preview.reset();
    }
    m_changed = true;
    // SaveToFile reads this to refresh the dimension nodes and then clears it.
    m_sizeChanged = 1;
    m_fitMode = 1;
    m_hover = nullptr;
    // Without `redraw` nothing is displayed until the caller has the view rebuilt.
    if (redraw) {
        RebuildView(0.5, 0.5);
        RepaintNow();
    }
    return 1;
}

// ---- saving

int CImageCanvas::PathUsedByOtherMedia(const char* path) const
{
    // With no media shown every path counts as taken, so callers ask before writing.
    if (m_mediaId < 0)
        return 1;
    if (!g_mediaLibrary || !path)
        return 0;
    const MediaId found = g_mediaLibrary->FindMedia(path);
    // A negative id means that the library does not know the path. The canvas's own media is no
    // conflict.
    return found >= 0 && found != m_mediaId ? 1 : 0;
}

void CImageCanvas::MessageText(unsigned id)
{
    MessageBoxA(GetSafeHwnd(), UiText(id).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

// Saves by the host's remembered choice, or opens CFixSaveDlg when the host wants the question
// asked. Types 1 and 2 overwrite the file and ask for a name; any other value writes the path
// FixedPicturePath gives.
void CImageCanvas::SaveFixedPicture()
{
    if (m_mediaId < 0 || !LoadWorking())
        return;
    IPictureEditHost* host = PictureEditHost();
    const int fixType = host->FixType();
    std::string path = m_path;
    // The library's record of the path is preferred to m_path when the media can be found.
    if (g_mediaLibrary)
        if (auto item = g_mediaLibrary->CreateMediaItem(m_mediaId))
            path = item->fileInfo.path;
    auto dialog = [&](int type) {
        CFixSaveDlg dlg(this, path.c_str(), type);
        dlg.DoModal();
    };
    if (host->FixDialogShown()) {
        dialog(fixType);
        return;
    }
    if (fixType == 1) {
        // Overwriting is for JPEG files, so for another type the dialog opens with the new file
        // selected.
        if (!IsJpegPath(path)) {
            dialog(0);
            return;
        }
        if (!SaveToFile(nullptr, path.c_str(), 0))
            MessageText(kWriteFailedText);
        return;
    }
    if (fixType == 2) {
        // Empty, so the file dialog offers "Untitled".
        std::string chosen;
        // A file there, another media's too, was agreed to in the file dialog.
        if (!RunSaveAsDialog(this, &chosen))
            return;
        if (!SaveToFile(nullptr, chosen.c_str(), 1))
            MessageText(kWriteFailedText);
        return;
    }
    const std::string target = FixedPicturePath(path);
    // The same path as the file itself, or a file of that name outside the library, is an overwrite
    // the user has to agree to.
    bool exists = PathExists(target.c_str());
    if (target == path || PathUsedByOtherMedia(target.c_str()) ||
        (exists && g_mediaLibrary && g_mediaLibrary->FindMedia(target.c_str()) < 0)) {
        if (MessageBoxA(GetSafeHwnd(), UiText(kPathTakenText).c_str(), "Tavelor", MB_YESNO | MB_ICONWARNING) != IDYES) {
            // Declining does not give up the save: the dialog lets the user choose another target.
            dialog(0);
            return;
        }
    }
    if (!SaveToFile(nullptr, target.c_str(), 0))
        MessageText(kWriteFailedText);
}

// Writes a picture and brings the library in line with it. A null `picture` means the working one,
// a null `path` the canvas's own file. Returns 0 before any library entry is touched if loading or
// writing fails. After success the canvas belongs to the written file.
int CImageCanvas::SaveToFile(CImageBase* picture, const char* path, int registerNew)
{
    if (!picture) {
        if (!LoadWorking())
            return 0;
        picture = m_working.get();
    }
    const std::string target = path ? std::string(path) : m_path;
    // A copy, because m_path may change below while the original is still needed for the
    // comparisons.
    const std::string oldPath = m_path;
    CImageItem writer(oldPath.c_str());
    writer.mediaId = m_mediaId;
    // The EXIF block follows the picture: upright, its new size, no thumbnail of the old pixels.
    writer.exif = CExifInfo::Load(oldPath.c_str(), nullptr);
    if (writer.exif)
        writer.exif->FitToPicture(picture->width, picture->height);
    IShellFrame* frame = ShellFrame();
    // Watching is paused while the file and the library change. Both exits after this point must
    // start it again, but just when it was running before.
    const bool watching = frame && frame->IsWatching();
    if (watching)
        frame->StopWatching();
    const int written = writer.SaveWithExif(picture, target.c_str());
    if (!written) {
        if (watching)
            frame->StartWatching();
        return 0;
    }
    // The file (the canvas's own from now on) holds the working picture's fixes.
    if (picture == m_working.get())
        m_changed = false;
    IPictureEditHost* host = PictureEditHost();
    const bool extensionChanged = Extension(target) != Extension(oldPath);
    // With registerNew a different path becomes a media of its own, placed after the original, and
    // the canvas moves on to it. PlaceAfter needs the old id, so m_mediaId is changed after that
    // call.
    if (registerNew && target != oldPath && g_mediaLibrary) {
        m_path = target;
        g_mediaLibrary->BeginImportSession(nullptr, nullptr, nullptr, 1);
        const MediaId added = g_mediaLibrary->AddMedia(target.c_str(), nullptr, 0, 1, 0, 0, 0, nullptr);
        g_mediaLibrary->EndImportSession();
        if (extensionChanged)
            host->RefreshFieldNodes(0, m_mediaId);
        if (added >= 0) {
            host->PlaceAfter(m_mediaId, added);
            m_mediaId = added;
        }
    } else {
        // Here the media keeps its id and its entry takes the new path, so no second media
        // appears. m_path is set before WriteBackItem, which reads the file from there.
        if (!SamePath(target, oldPath) && g_mediaLibrary) {
            m_path = target;
            g_mediaLibrary->RenameMedia(m_mediaId, target.c_str(), 0);
        }
        WriteBackItem();
        if (m_sizeChanged) {
            m_sizeChanged = 0;
            host->RefreshFieldNodes(kPropertyDimensions, m_mediaId);
        }
        if (extensionChanged)
            host->RefreshFieldNodes(0, m_mediaId);
    }
    if (watching)
        frame->StartWatching();
    if (IBrowserHost* browser = BrowserHost())
        browser->RefreshActiveView();
    return 1;
}

void CImageCanvas::WriteBackItem()
{
    if (m_mediaId < 0 || m_path.empty())
        return;
    auto item = std::make_unique<CImageItem>(m_path.c_str());
    item->mediaId = m_mediaId;
    // Size, times and the new thumbnail come from the written file itself.
    item->MakeThumbnail(96, 96, 0, 0, 0, 0);
    // The size in memory replaces what was found in the file, as this is the picture just edited.
    if (m_working) {
        item->fileInfo.width = static_cast<std::uint16_t>(m_working->width);
        item->fileInfo.height = static_cast<std::uint16_t>(m_working->height);
    }
    // One route or the other: the frame updates the item when there is one, otherwise the library
    // is written directly.
    if (IShellFrame* frame = ShellFrame())
        frame->UpdateMediaItem(item.get());
    else if (g_mediaLibrary)
        g_mediaLibrary->StoreItemInfo(item.get(), m_mediaId);
}

// ---- window messages

void CImageCanvas::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    // While a preview is up, the images and the view stay as they are, so preview and m_displayed
    // keep matching in size.
    if (!m_preview && m_mediaId >= 0) {
        if (!m_fitMode)
            LoadWorking();
        double x = 0.5, y = 0.5;
        CurrentCentre(&x, &y);
        RebuildView(x, y);
    }
    UpdateCursors();
    // Two buttons of 20 pixels with a gap of 2, about the middle of the strip: at a width of 400
    // Back starts at 175 and Next at 197.
    if (m_back)
        m_back->MoveWindow((cx - 50) / 2, cy - kCanvasStripHeight, 20, 20);
    if (m_next)
        m_next->MoveWindow((cx - 50) / 2 + 22, cy - kCanvasStripHeight, 20, 20);
    if (m_hasTracker && !IsEmptyRect(m_tracker)) {
        RECT r = CommonRect(m_tracker, PictureArea());
        if (m_ratioMode == 1 && m_ratioWidth > 0 && m_ratioHeight > 0 && !IsEmptyRect(r)) {
            const long long w = Width(r), h = Height(r);
            // Cutting the rectangle to the window may have broken its ratio, so the longer side is
            // shortened. For 4 to 3 a rectangle of 300 by 150 gives 900 > 600, and the width
            // becomes 150 * 4 / 3 = 200.
            if (w * m_ratioHeight > h * m_ratioWidth)
                r.right = r.left + static_cast<LONG>(h * m_ratioWidth / m_ratioHeight);
            else
                r.bottom = r.top + static_cast<LONG>(w * m_ratioHeight / m_ratioWidth);
        }
        if (!IsEmptyRect(r))
            ShowTrackerTint(r, 0);
    }
    if (links.updateButtons)
        links.updateButtons();
}

void CImageCanvas::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    CImageBase* picture = m_preview ? m_preview.get() : m_displayed.get();
    CDrawContextOnDC context(&dc);
    RECT frame{};
    if (picture && !IsEmptyRect(m_view)) {
        RECT view = m_view;
        view.bottom = std::min<LONG>(view.bottom, client.bottom - kCanvasStripHeight - 6);
        RECT source = m_source;
        // The source is cut to the view so that the picture cannot be drawn over the strip;
        // `drawn` is then the part of the window really covered.
        source.right = source.left + std::min<LONG>(Width(source), Width(view));
        source.bottom = source.top + std::min<LONG>(Height(source), Height(view));
        DrawImageToDC(picture, &context, view.left, view.top, &source);
        const RECT drawn{view.left, view.top, view.left + Width(source), view.top + Height(source)};
        // Leaves room for the frame, wider at the right and bottom where the shadow falls. The
        // fill stays outside this rectangle, so picture, frame and fill together cover the window
        // without an erase.
        frame = RECT{drawn.left - 2, drawn.top - 2, drawn.right + 6, drawn.bottom + 6};
        FillDCOutsideRect(&context, client.right, client.bottom, frame, kBackground);
        // The frame's shadow blends into the background around the picture.
        DrawGradientFrame(&dc, drawn, 6, RGB(60, 60, 60), SwapRedBlue(kBackground));
        // The picture's size while the Resize tool is open.
        if (links.isResizeTool && links.isResizeTool() && Width(view) >= 100 && Height(view) >= 15) {
            int w = 0, h = 0;
            // This is the picture's own size, pending resizes included, not the size shown on
            // screen.
            GetPictureSize(&w, &h);
            char text[64];
            std::snprintf(text, sizeof text, "%d * %d", w, h);
            RECT label{view.left, view.top + Height(source) - 15, view.left + 100, view.top + Height(source)};
            dc.FillSolidRect(label, 0x00E1FFFF);
            CBrush black(0);
            dc.FrameRect(label, &black);
            dc.SetBkMode(TRANSPARENT);
            dc.SetTextColor(0);
            dc.DrawText(text, -1, &label, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        }
    }
    // No picture was drawn, and the empty frame makes the fill cover the whole client area.
    if (IsEmptyRect(frame))
        FillDCOutsideRect(&context, client.right, client.bottom, frame, kBackground);
    if (m_hasTracker && !m_redEye && !IsEmptyRect(m_tracker))
        DrawTracker(&dc);
}

void CImageCanvas::DrawTracker(CDC* dc)
{
    const RECT& r = m_tracker;
    CPen dotted(PS_DOT, 1, RGB(0, 0, 0));
    CPen* old = dc->SelectObject(&dotted);
    // A hollow brush lets the picture show through the rectangle.
    CBrush hollow = CBrush::Null();
    CBrush* oldBrush = dc->SelectObject(&hollow);
    dc->Rectangle(r.left, r.top, r.right, r.bottom);
    // The former brush and pen go back before the local ones are destroyed, since GDI objects must
    // not be deleted while selected.
    dc->SelectObject(oldBrush);
    dc->SelectObject(old);
    const std::array<POINT, 8> handles = TrackerHandles(r);
    const int count = m_ratioMode == 1 ? 4 : 8;
    for (int i = 0; i < count; ++i)
        dc->FillSolidRect(handles[i].x - 3, handles[i].y - 3, 7, 7, RGB(0, 0, 0));
}

void CImageCanvas::OnLButtonDown(UINT flags, POINT point)
{
    CWnd::OnLButtonDown(flags, point);
    SetFocus();
    // A selection tool takes every press, so panning is out of reach while it is on.
    if (m_hasTracker && m_mediaId >= 0) {
        TrackerDown(point);
        return;
    }
    if (CanPan() && point.x >= m_view.left && point.x < m_view.right && point.y >= m_view.top && point.y < m_view.bottom) {
        SetCapture();
        m_grab = LoadCursor(IDC_GRAB_CLOSED);
        SetCursor(m_grab);
        // An x of -1 means no pan is going on; OnMouseMove, the button handlers and
        // OnCaptureChanged test it. The starting source is kept so that each move is measured from
        // the start and clamping errors do not add up.
        m_panStart = point;
        m_panSource = m_source;
    }
}

void CImageCanvas::OnMouseMove(UINT flags, POINT point)
{
    if (m_tracking) {
        TrackerMove(point);
        return;
    }
    if (m_panStart.x >= 0 && m_displayed) {
        RECT s = m_panSource;
        // The source moves against the pointer: a press at x 100 dragged to 130 shifts it by -30,
        // and the picture follows the hand to the right.
        ShiftRect(&s, m_panStart.x - point.x, m_panStart.y - point.y);
        m_source = CanvasClampSource(s, m_displayed->width, m_displayed->height);
        Invalidate(FALSE);
        return;
    }
    (void)flags;
    const bool inView = point.x >= m_view.left && point.x < m_view.right && point.y >= m_view.top && point.y < m_view.bottom;
    if (m_hasTracker && !m_redEye) {
        const int hit = HitTracker(point);
        // Indexed by HitTracker's result: four corners, four sides, then the inside.
        static const int cursors[9] = {IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENWSE, IDC_SIZENESW, IDC_SIZENS,
                                       IDC_SIZEWE,   IDC_SIZENS,   IDC_SIZEWE,   IDC_SIZEALL};
        SetCursor(LoadCursor(hit >= 0 ? cursors[hit] : IDC_CROSS));
        return;
    }
    if (m_hasTracker && m_redEye) {
        SetCursor(LoadCursor(IDC_CROSS));
        return;
    }
    SetCursor(inView && m_hover ? (m_grab ? m_grab : m_hover) : LoadCursor(IDC_ARROW));
}

void CImageCanvas::EndPan()
{
    m_grab = nullptr;
    // Reset before ReleaseCapture, whose capture message would otherwise find the pan still active
    // and end it a second time.
    m_panStart = POINT{-1, -1};
    if (m_hover)
        SetCursor(m_hover);
    ReleaseCapture();
}

void CImageCanvas::OnLButtonUp(UINT flags, POINT point)
{
    CWnd::OnLButtonUp(flags, point);
    if (m_tracking)
        TrackerUp(point);
    if (m_panStart.x >= 0)
        EndPan();
}

void CImageCanvas::OnCaptureChanged(CWnd* next)
{
    // A box opened in the middle of a drag took the mouse, and the release goes to the box: the
    // drag ends here, or the rectangle or the picture would follow the pointer once the box is gone.
    if (next == this)
        return;
    // The drag is abandoned, not completed: TrackerUp does not run, so a red-eye rectangle cut
    // short this way fixes nothing.
    m_tracking = false;
    m_hit = -1;
    if (m_panStart.x >= 0) {
        m_grab = nullptr;
        m_panStart = POINT{-1, -1};
        if (m_hover)
            SetCursor(m_hover);
    }
}

void CImageCanvas::OnShowWindow(BOOL show)
{
    // The keys of the editing place (Escape above all) reach the picture from the moment it shows.
    if (show)
        SetFocus();
}

void CImageCanvas::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    // Escape leaves the editing place as a double click does; in fix mode it goes up to the fix
    // tools, whose Back decides what becomes of the changes.
    const bool fixing = links.isFixMode && links.isFixMode();
    if (key == VK_ESCAPE && !fixing) {
        if (links.backToBrowse)
            links.backToBrowse();
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CImageCanvas::OnLButtonDblClk(UINT flags, POINT point)
{
    if (!(links.isFixMode && links.isFixMode())) {
        if (links.backToBrowse)
            links.backToBrowse();
        return;
    }
    CWnd::OnLButtonDblClk(flags, point);
}

void CImageCanvas::OnRButtonDown(UINT, POINT point)
{
    if (m_mediaId < 0)
        return;
    // The popup menu takes over the mouse, so a pan still held by the left button ends first.
    if (m_panStart.x >= 0)
        EndPan();
    const bool fix = links.isFixMode && links.isFixMode();
    // No menu while a selection tool is open, as its turns and zooms would pull the picture from
    // under the rectangle.
    if (fix && links.isTrackerTool && links.isTrackerTool())
        return;
    CGraphMenuItemList items = ContextMenuItems(fix);
    // The popup clears the items' own marks when it takes them: the zoom step shown is named to it.
    const auto checked = std::find_if(items.begin(), items.end(), [](const auto& item) { return item->checked != 0; });
    const int checkedIndex = checked == items.end() ? -1 : static_cast<int>(checked - items.begin());
    POINT screen = point;
    ClientToScreen(&screen);
    TrackSkinPopupMenu(this, screen.x, screen.y, &items, GetSkinLayoutFolder(), checkedIndex, 0, nullptr);
}

// Builds the menu anew for each opening, so the enabled states and the zoom mark match the canvas
// at that moment. In fix mode the slideshow, wallpaper and thumbnail items are left out.
CGraphMenuItemList CImageCanvas::ContextMenuItems(bool fix)
{
    int zoomOut = 0, zoomIn = 0, fitIn = 0, realSize = 0, rotateL = 0, rotateR = 0;
    GetCommandStates(&zoomOut, &zoomIn, &fitIn, &realSize, &rotateL, &rotateR);
    CGraphMenuItemList items;
    auto add = [&](int id, unsigned text, const char* picture, int enabled) {
        auto item = std::make_unique<CGraphMenuItem>(id, UiText(text).c_str(), picture);
        item->SetEnabled(enabled);
        items.push_back(std::move(item));
    };
    auto separator = [&] { items.push_back(std::make_unique<CGraphMenuItem>(1)); };
    if (!fix)
        add(kCanvasSlideshow, 15029, "fullScreen", 1);
    add(kCanvasShowOnDisc, 15035, "LocateDisc", 1);
    separator();
    add(kCanvasRotateRight, 13002, "rotateRight", rotateR);
    add(kCanvasRotateLeft, 13001, "rotateLeft", rotateL);
    separator();
    if (!fix) {
        add(kCanvasWallpaper, 15005, nullptr, 1);
        add(kCanvasRefreshThumbnail, 15018, nullptr, 1);
        separator();
    }
    add(kCanvasZoomOut, 13004, nullptr, zoomOut);
    add(kCanvasZoomIn, 13003, nullptr, zoomIn);
    add(kCanvasFitIn, 13013, nullptr, fitIn);
    add(kCanvasRealSize, 13006, nullptr, realSize);
    separator();
    for (int i = 0; i < kCanvasZoomSteps; ++i) {
        // The ids run on from kCanvasFirstZoomStep, and OnCommand subtracts it to get the index
        // back, so that range must stay free of other commands.
        auto item =
            std::make_unique<CGraphMenuItem>(static_cast<int>(kCanvasFirstZoomStep) + i, kCanvasZoomLabels[i], nullptr);
        item->checked = !m_fitMode && i == m_zoomIndex;
        items.push_back(std::move(item));
    }
    return items;
}

// One command of the canvas: what it does, and whether it can run here at all (null: always).
struct CImageCanvas::SCommand
{
    UINT id;
    // A plain function pointer lets the table be a compile-time constant, so the lambdas in it
    // cannot capture and receive the canvas as an argument.
    void (*run)(CImageCanvas& canvas, UINT id);
    bool (*available)() = nullptr;
};

namespace {

// The tool bar carries out the turns and zooms the menu asks of it.
void AskEditBar(CImageCanvas& canvas, UINT command)
{
    if (canvas.links.editCommand)
        canvas.links.editCommand(command);
}

} // namespace

// OnCommand and CommandIds both read this table, so a new row is enough to add a command to both.
// A repeated id stops the build.
std::span<const CImageCanvas::SCommand> CImageCanvas::Commands()
{
    // The strip's buttons, then the menu's items in the menu's order.
    static constexpr SCommand kCommands[] = {
        {kCanvasBackButton,
         [](CImageCanvas& canvas, UINT) {
             if (canvas.links.stepStrip)
                 canvas.links.stepStrip(VK_LEFT);
         }},
        {kCanvasNextButton,
         [](CImageCanvas& canvas, UINT) {
             if (canvas.links.stepStrip)
                 canvas.links.stepStrip(VK_RIGHT);
         }},
        {kCanvasSlideshow,
         [](CImageCanvas&, UINT) {
             if (IBrowserHost* host = BrowserHost(); host && host->IsFrameCommandAvailable(kMenuSlideshowFromSelection))
                 host->FrameCommand(kMenuSlideshowFromSelection);
         }},
        {kCanvasShowOnDisc,
         [](CImageCanvas& canvas, UINT) {
             if (!canvas.m_path.empty() && !RevealInFileManager(canvas.m_path.c_str()))
                 MessageBoxA(canvas.GetSafeHwnd(), AppResources().LoadUIString(12950), "Tavelor",
                             MB_OK | MB_ICONWARNING);
         }},
        {kCanvasRotateRight, [](CImageCanvas& canvas, UINT) { AskEditBar(canvas, kEditRotateRight); }},
        {kCanvasRotateLeft, [](CImageCanvas& canvas, UINT) { AskEditBar(canvas, kEditRotateLeft); }},
        {kCanvasWallpaper,
         [](CImageCanvas& canvas, UINT) {
             CWaitCursor wait;
             std::string error;
             if (!SetAsWallpaper(canvas.m_mediaId, canvas.m_path.c_str(), &error) && !error.empty())
                 MessageBoxA(canvas.GetSafeHwnd(), error.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
         }},
        {kCanvasRefreshThumbnail,
         [](CImageCanvas& canvas, UINT) {
             if (g_mediaLibrary)
                 g_mediaLibrary->RefreshThumbnail(canvas.m_mediaId);
         }},
        {kCanvasZoomOut, [](CImageCanvas& canvas, UINT) { AskEditBar(canvas, kEditZoomOut); }},
        {kCanvasZoomIn, [](CImageCanvas& canvas, UINT) { AskEditBar(canvas, kEditZoomIn); }},
        {kCanvasFitIn, [](CImageCanvas& canvas, UINT) { AskEditBar(canvas, kEditFitIn); }},
        {kCanvasRealSize, [](CImageCanvas& canvas, UINT) { AskEditBar(canvas, kEditRealSize); }},
    };
    static_assert(HasDistinctIds(kCommands), "a command of the canvas is given twice");
    return kCommands;
}

std::vector<UINT> CImageCanvas::CommandIds()
{
    // The zoom steps are not in this list; OnCommand recognises them by their range of ids.
    return CommandTableIds(Commands());
}

BOOL CImageCanvas::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    if (const SCommand* command = FindCommandRow(Commands(), id)) {
        if (!command->available || command->available())
            command->run(*this, id);
        // The command counts as handled even when it was unavailable and did not run.
        return TRUE;
    }
    // The upper limit is exclusive: the first id gives step 0 and the last one kCanvasZoomSteps -
    // 1.
    if (id >= kCanvasFirstZoomStep && id < kCanvasFirstZoomStep + kCanvasZoomSteps) {
        SetZoomIndex(static_cast<int>(id - kCanvasFirstZoomStep));
        return TRUE;
    }
    return CWnd::OnCommand(wParam, lParam);
}

LRESULT CImageCanvas::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // TRUE stops the default handling from putting the window's standard cursor back over the one
    // OnMouseMove has set.
    if (message == WM_SETCURSOR && (m_hover || m_hasTracker))
        return TRUE;
    return CWnd::WindowProc(message, wParam, lParam);
}
