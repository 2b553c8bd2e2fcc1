#include "Main/publish/output/OutputLayoutPane.h"

#include "Main/core/util/AppResources.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/publish/output/LayoutPageCanvas.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/controls/ScrollBars.h"

namespace {

constexpr std::uint32_t kCanvasColour = 0xE8EEF5;
constexpr unsigned kDocumentText = 15084;

} // namespace

COutputLayoutPane::COutputLayoutPane() = default;

COutputLayoutPane::~COutputLayoutPane()
{
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->DestroyWindow();
    m_canvas.reset();
}

BOOL COutputLayoutPane::Create(CWnd* parent, const RECT& rect)
{
    return CWnd::Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, rect, parent, 0);
}

SPageRect COutputLayoutPane::ViewBox() const
{
    RECT client{};
    if (GetSafeHwnd())
        const_cast<COutputLayoutPane*>(this)->GetClientRect(&client);
    // Room for the scroll bar and the page counter above the page.
    return SPageRect{0, 0, static_cast<int>(client.right) - 20, static_cast<int>(client.bottom) - 24};
}

void COutputLayoutPane::CreateCanvas(int kind)
{
    const int wanted = kind == 0 ? 0 : 1;
    const int existing = m_canvasKind < 0 ? -1 : m_canvasKind == 0 ? 0 : 1;
    if (m_canvas && existing == wanted) {
        m_canvas->ResetCells();
        m_canvas->SetModel(&m_pages);
        m_canvasKind = kind;
        return;
    }
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->DestroyWindow();
    if (wanted == 0)
        m_canvas = std::make_unique<CAlbumPageCanvas>(kCanvasColour, this);
    else
        m_canvas = std::make_unique<CLayoutPageCanvas>(kCanvasColour, this);
    m_canvas->SetModel(&m_pages);
    m_canvasKind = kind;
    if (GetSafeHwnd()) {
        RECT client{};
        GetClientRect(&client);
        m_canvas->CreateView(WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_VSCROLL, client, this, 0);
    }
}

int COutputLayoutPane::Relayout(int source, int kind, int copies)
{
    SLayoutSpec spec;
    if (!getSpec || !getSpec(&spec) || spec.printableWidth <= 0 || spec.printableHeight <= 0)
        return 0;
    m_pages.ClearMark();
    CreateCanvas(kind);
    const int laid = LayoutPages(source, kind, spec, copies, ViewBox());
    if (m_canvas && m_canvas->GetSafeHwnd()) {
        // Contact sheets and single pictures turn a picture to its cell's shape.
        m_canvas->SetDrawMode(kind != 0 ? 1 : 0);
        m_canvas->ResetCells();
        m_canvas->ScrollToTop(1);
        m_canvas->SetFocus();
    }
    return laid;
}

int COutputLayoutPane::LayoutPages(int source, int kind, const SLayoutSpec& spec, int copies, const SPageRect& box)
{
    std::vector<std::int32_t> ids;
    if (source == 0) {
        if (std::unique_ptr<CPageMediaIds> onPages = m_pages.GetMediaIds(1))
            ids = *onPages;
    } else if (getMedia) {
        ids = getMedia();
    }
    if (ids.empty())
        return 0;
    const SPaperFit fit = FitPaper(spec, box);
    std::unique_ptr<CAlbumTemplate> tmpl;
    if (kind == 0) {
        CAlbumTemplateSet* set = getTemplates ? getTemplates() : nullptr;
        if (set) {
            set->Reload();
            tmpl = set->currentTemplate < set->userDefineStart || set->userDefineStart < 0
                       ? set->GetPrintTemplate(spec.printableWidth, spec.printableHeight)
                       : LoadAlbumTemplate(set, set->currentTemplate);
        }
        // A data folder without the print variants of its templates prints with the program's own.
        if (set && (!tmpl || tmpl->width <= 0 || tmpl->slotList.empty())) {
            const std::string seed = AppResources().LocalizedPath("Config", nullptr) + "/VuzaRud.cfg";
            const std::string variant = PrintVariantFile(seed, spec.printableWidth, spec.printableHeight);
            tmpl = std::make_unique<CAlbumTemplate>();
            if (variant.empty() || !tmpl->Read(variant.c_str(), set->currentTemplate) || tmpl->width <= 0)
                tmpl->Read(seed.c_str(), set->currentTemplate);
        }
        if (tmpl && !tmpl->FitToPage(fit.printableWidth, fit.printableHeight))
            tmpl.reset();
    } else {
        tmpl = BuildPrintGrid(kind, spec, fit);
    }
    if (!tmpl)
        return 0;
    // The pages keep pointing at the template they were filled from: the old one goes after.
    std::unique_ptr<CAlbumTemplate> old = std::move(m_template);
    m_template = std::move(tmpl);
    m_pages.Fill(ids, m_template.get(), copies);
    m_pages.SetPaper(fit.paperWidth, fit.paperHeight, fit.offsetX, fit.offsetY);
    return 1;
}

ePrintResult COutputLayoutPane::Print(CPrintJob* job, int w, int h, int copies, int itemsOnly, const PrintProgress& progress)
{
    // The canvas' presenter points into the pages: it is made again after printing.
    const ePrintResult result = PrintPageList(m_pages, job, AppResources().LoadUIString(kDocumentText), w, h, copies, itemsOnly,
                                                m_canvasKind != 0 ? 1 : 0, nullptr, progress);
    if (m_canvas && m_canvas->GetSafeHwnd()) {
        m_canvas->ResetCells();
        m_canvas->UpdateAndScrollTo(1, 0);
    }
    return result;
}

void COutputLayoutPane::ItemsRemoved(const CPageMediaIds* ids)
{
    if (onItemsRemoved)
        onItemsRemoved(ids);
}

void COutputLayoutPane::FocusCanvas()
{
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->SetFocus();
    else
        SetFocus();
}

void COutputLayoutPane::OnSize(UINT, int cx, int cy)
{
    if (m_canvas && m_canvas->GetSafeHwnd())
        m_canvas->MoveWindow(0, 0, cx, cy, TRUE);
}
