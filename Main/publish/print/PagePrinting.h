#pragma once

// How print pages are made and printed: the print geometry the printer and the print
// settings give, the paper fitted into the view, the grid templates of fixed-size and whole-page
// pictures, the size a page is rendered at, and the print run over a job (every page rendered
// once, each copy printed in a row). UI thread only.

#include "Main/pages/AlbumTemplate.h"

#include <functional>
#include <memory>
#include <vector>

class CAlbumPageList;
class CMediaLibrary;
class CPrintJob;

// Eight values in printer pixels: printable size, paper size, printing offset, picture size.
struct SPrintGeometry
{
    int printableWidth = 0, printableHeight = 0;
    int paperWidth = 0, paperHeight = 0;
    int offsetX = 0, offsetY = 0;
    int pictureWidth = 0, pictureHeight = 0;
};

// The paper fitted into the view box: its size, the factor K from printer pixels to view pixels,
// and the printable area and its offset at that factor.
struct SPaperFit
{
    int paperWidth = 0, paperHeight = 0;
    double factor = 0;
    int printableWidth = 0, printableHeight = 0;
    int offsetX = 0, offsetY = 0;
};
SPaperFit FitPaper(const SPrintGeometry& geometry, const SPageRect& viewBox);

// The grid of picture cells over the fitted printable area: kind 1 pictures of the geometry's size (a
// cell turned when more fit that way) with a caption line of each field under the picture, kind 2
// one picture a page (the whole printable area when a picture side is 0) without captions. Every
// slot without edge. Null when no cell fits.
std::unique_ptr<CAlbumTemplate> BuildPrintGrid(int kind, const SPrintGeometry& geometry, const SPaperFit& fit,
                                               const std::vector<int>& captionFields = {});
// The height of one caption line under a printed picture, in view pixels.
constexpr int kPrintCaptionLine = 17;

// The size a page is rendered at for a printable area: the area itself up to 3072 pixels a side,
// else the longer side 3072 and the other in proportion.
void PrintRenderSize(int width, int height, int* outWidth, int* outHeight);

class CEdgeCache;
class CPageLayout;
class CRasterImage;

// A page rendered as it is printed: m x l pixels, white, the page placed as large as fits with its
// pictures (cropped to fill their places with fill); unless itemsOnly also as the album view shows
// it: the background stretched over the whole page, the page texts, text boxes and title, and the
// overlays that the overlay selection (CPagePresenter::OverlaySelectionOf) chooses. Null when the
// picture cannot be made.
std::unique_ptr<CRasterImage> RenderPrintPage(CPageLayout* page, int m, int l, int itemsOnly, int matchOrientation,
                                              int fill, CMediaLibrary* library, CEdgeCache* edges,
                                              int overlaySelection = 0);

// Progress: pages printed of the total; answers 0 to cancel.
using PrintProgress = std::function<int(int done, int total)>;

enum ePrintResult : int
{
    ePrintFailed = 0,
    ePrintDone = 1,
    ePrintCancelled = 2,
};

// Prints every page of the list `copies` times in a row on the job: each page rendered once at
// PrintRenderSize of the printable area (with its background unless itemsOnly) and stretched over
// the printable area; with matchOrientation a picture is turned to its cell's shape and with fill
// cropped to fill it, as on the canvas. A failed page or a cancel aborts the job: nothing is left
// as printed.
ePrintResult PrintPageList(const CAlbumPageList& pages, CPrintJob* job, const char* documentName, int printableWidth,
                           int printableHeight, int copies, int itemsOnly, int matchOrientation, int fill,
                           CMediaLibrary* library, const PrintProgress& progress);
