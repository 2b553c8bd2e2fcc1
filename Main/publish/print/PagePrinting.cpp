/*
 * Fits the paper into a view box, builds the grid of picture cells on it, and renders laid-out
 * pages to bitmaps that a print job stretches onto the paper. FitPaper comes first, because
 * BuildPrintGrid works in its view pixels and not in printer pixels. Printing starts again from
 * the printable size in printer pixels: PrintPageList has PrintRenderSize limit it and calls
 * RenderPrintPage for each page. That bitmap then goes to the job for each copy, and one edge
 * cache serves the whole run.
 */
#include "Main/publish/print/PagePrinting.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Platform/ui/print/Printer.h"

#include <algorithm>
#include <cmath>

namespace {

// A square page at this limit takes 3072 * 3072 * 4 bytes, 36 MB, at the 32 bits a pixel of
// RenderPrintPage.
constexpr int kMaxRenderSide = 3072;

} // namespace

SPaperFit FitPaper(const SPrintGeometry& geometry, const SPageRect& box)
{
    SPaperFit fit;
    // A paper width of 0 would divide by zero below. The fit returned here is all zeros, and
    // BuildPrintGrid answers null to it.
    if (geometry.paperWidth <= 0 || geometry.paperHeight <= 0)
        return fit;
    CAlbumPageList::FitPageInBox(geometry.paperWidth, geometry.paperHeight, box, &fit.paperWidth, &fit.paperHeight);
    // The factor comes from the widths and serves both directions. Paper 2400 wide fitted to 600
    // gives 0.25, so an offset of 50 becomes 12.5 and is cut to 12.
    fit.factor = static_cast<double>(fit.paperWidth) / geometry.paperWidth;
    fit.printableWidth = static_cast<int>(fit.factor * geometry.printableWidth);
    fit.printableHeight = static_cast<int>(fit.factor * geometry.printableHeight);
    fit.offsetX = static_cast<int>(fit.factor * geometry.offsetX);
    fit.offsetY = static_cast<int>(fit.factor * geometry.offsetY);
    return fit;
}

std::unique_ptr<CAlbumTemplate> BuildPrintGrid(int kind, const SPrintGeometry& geometry, const SPaperFit& fit,
                                               const std::vector<int>& captionFields)
{
    const int pw = fit.printableWidth, ph = fit.printableHeight;
    if (pw <= 0 || ph <= 0 || (kind != 1 && kind != 2))
        return nullptr;
    SGridLayout grid;
    if (kind == 2 && (geometry.pictureWidth <= 0 || geometry.pictureHeight <= 0)) {
        grid.cellWidth = pw, grid.cellHeight = ph;
    } else {
        // Integer division counts whole cells. In a 600 x 800 area a 200 x 300 cell fits 3 * 2 = 6
        // times upright and 2 * 4 = 8 times turned, so it is turned; a tie stays upright. Caption
        // lines are not part of this count.
        int cw = static_cast<int>(fit.factor * geometry.pictureWidth), ch = static_cast<int>(fit.factor * geometry.pictureHeight);
        if (cw <= 0 || ch <= 0)
            return nullptr;
        // Turned cells when more of them fit on the page that way.
        if ((ph / ch) * (pw / cw) < (pw / ch) * (ph / cw))
            std::swap(cw, ch);
        grid.cellWidth = cw, grid.cellHeight = ch;
    }
    // Set before the captions are added, so the picture keeps its size while the cell grows.
    grid.thumb = {0, 0, grid.cellWidth, grid.cellHeight};
    // A contact sheet stacks its caption lines under each picture: the cell grows by them.
    if (kind == 1)
        for (int field : captionFields) {
            // With a cell 300 high and two fields, the captions start at 300 and 317 and the cell
            // ends 334 high.
            const int top = grid.cellHeight;
            grid.fields.push_back({field, 0, {0, top, grid.cellWidth, top + kPrintCaptionLine}});
            grid.cellHeight += kPrintCaptionLine;
        }
    auto tmpl = std::make_unique<CAlbumTemplate>();
    if (!tmpl->BuildGrid(&grid, pw, ph, kind == 2 ? 1 : 0))
        return nullptr;
    tmpl->SetEdgeForAllSlots(kEdgeNone);
    return tmpl;
}

void PrintRenderSize(int w, int h, int* m, int* l)
{
    if (w <= kMaxRenderSide && h <= kMaxRenderSide) {
        *m = w, *l = h;
        return;
    }
    // The longer side is limited first and the other follows, cut to whole pixels: 4800 x 6000
    // gives 2457 x 3072. The product is taken in 64 bits because 3072 times a large side can
    // overflow an int.
    if (w < h) {
        *l = std::min(h, kMaxRenderSide);
        *m = static_cast<int>(static_cast<long long>(*l) * w / h);
    } else {
        *m = std::min(w, kMaxRenderSide);
        *l = static_cast<int>(static_cast<long long>(h) * *m / w);
    }
}

std::unique_ptr<CRasterImage> RenderPrintPage(CPageLayout* page, int m, int l, int itemsOnly, int matchOrientation,
                                              int fill, CMediaLibrary* library, CEdgeCache* edges, int overlaySelection)
{
    auto picture = std::make_unique<CRasterImage>(m, l, 32);
    if (!picture->pixels)
        return nullptr;
    // White remains wherever nothing is drawn later, such as around the placed page or when no
    // background picture loads.
    FillImageRect(picture.get(), 0, 0, m, l, 0xFFFFFF);
    CPagePresenter presenter(page, 0, library);
    const RECT whole{0, 0, m, l};
    // Where the page lands, as DrawItems places it: everything of the page goes there.
    POINT origin{};
    double scale = 1;
    presenter.PagePlacement(picture.get(), &whole, &origin, &scale);
    int pageWidth = 0, pageHeight = 0;
    page->GetPageSize(&pageWidth, &pageHeight);
    const RECT placed{origin.x, origin.y, origin.x + static_cast<LONG>(std::lround(pageWidth * scale)),
                      origin.y + static_cast<LONG>(std::lround(pageHeight * scale))};
    if (!itemsOnly) {
        // The album view stretches the background over the page: so does the print.
        if (std::unique_ptr<CImageBase> background = presenter.LoadBackgroundPicture())
            ConvertImage(picture.get(), &placed, background.get(), nullptr);
    }
    SPageDrawArgs args;
    args.edges = edges;
    args.loadFull = 1;
    args.matchOrientation = matchOrientation;
    args.fill = fill;
    presenter.DrawItems(nullptr, picture.get(), &whole, args);
    // These come after the pictures so that texts, and then overlays, lie on top of them. The
    // selection has to be set before DrawOverlays runs.
    if (!itemsOnly) {
        presenter.DrawTexts(nullptr, picture.get(), &whole);
        presenter.SetOverlaySelection(overlaySelection);
        presenter.DrawOverlays(nullptr, picture.get(), &placed);
    }
    return picture;
}

ePrintResult PrintPageList(const CAlbumPageList& pages, CPrintJob* job, const char* documentName, int w, int h,
                           int copies, int itemsOnly, int matchOrientation, int fill, CMediaLibrary* library,
                           const PrintProgress& progress)
{
    const int count = pages.GetSize();
    // Checked before StartDoc, so a bad argument opens no document that would need aborting.
    if (!job || count <= 0 || copies < 1 || w <= 0 || h <= 0)
        return ePrintFailed;
    if (!job->StartDoc(documentName))
        return ePrintFailed;
    int m = 0, l = 0;
    PrintRenderSize(w, h, &m, &l);
    CEdgeCache edges;
    const int total = count * copies;
    int done = 0;
    for (int p = 0; p < count; ++p) {
        // The bitmap is freed at the end of each round, so the run holds one rendered page at a
        // time.
        std::unique_ptr<CRasterImage> picture =
            RenderPrintPage(pages.GetPage(p), m, l, itemsOnly, matchOrientation, fill, library, &edges,
                            CPagePresenter::OverlaySelectionOf(p, count));
        if (!picture) {
            job->AbortDoc();
            return ePrintFailed;
        }
        // Copies are not collated: two pages printed twice come out as 1, 1, 2, 2.
        for (int c = 0; c < copies; ++c) {
            if (!job->StartPage() || !job->StretchPicture(picture->pixels, picture->width, picture->height, picture->pitch) ||
                !job->EndPage()) {
                job->AbortDoc();
                return ePrintFailed;
            }
            ++done;
            // Asked after each finished page, the last one included. EndDoc has not run yet, so a
            // cancel there still aborts the whole document.
            if (progress && !progress(done, total)) {
                job->AbortDoc();
                return ePrintCancelled;
            }
        }
    }
    return job->EndDoc() ? ePrintDone : ePrintFailed;
}
