/*
 * Lays a list of media ids out over pages of one template and then edits, moves, measures and
 * recolours what is on them. Fill builds the pages and remembers the template and the number of
 * copies, which Refill, GetMediaIds and SetPageCaptions rely on later. Page indices pass through
 * GetPage, whose null result makes the per-page methods do nothing or report failure. Moving takes
 * two steps: MarkSelection records the page and kind, then MoveMarked carries the marked objects
 * to another page. The list owns its pages but keeps only a plain pointer to the template, which
 * must outlive its use here.
 */
#include "Main/pages/AlbumPageList.h"

#include "Platform/base/TextCodec.h"

#include <algorithm>

int FillAlbumPages(std::vector<std::unique_ptr<CPageLayout>>& pages, const CAlbumTemplate* tmpl,
                   const std::int32_t* ids, int count, int copies)
{
    const int s = tmpl ? tmpl->mediaNumber : 0;
    if (s <= 0 || copies <= 0)
        return 0;
    const long total = static_cast<long>(count) * copies;
    // Each pass fills one page of s slots, and the last may stay partly empty. Dividing j by
    // copies repeats each id in a row: 3 ids with 2 copies and 4 slots give a first page of ids 0,
    // 0, 1, 1 and a second of 2, 2.
    for (long k = 0; k < total; k += s) {
        auto page = std::make_unique<CPageLayout>(tmpl);
        for (long j = k; j < std::min(total, k + s); ++j)
            page->AddItem(ids[j / copies], nullptr, nullptr, kFilledItemAlign);
        pages.push_back(std::move(page));
    }
    return 1;
}

int CAlbumPageList::Fill(const CPageMediaIds& ids, const CAlbumTemplate* tmpl, int copies)
{
    // The old pages go before the arguments are checked, so a refused call leaves the list empty.
    RemoveAll();
    if (!tmpl || copies <= 0)
        return 0;
    m_template = tmpl;
    FillAlbumPages(m_pages, tmpl, ids.data(), static_cast<int>(ids.size()), copies);
    m_copies = copies;
    return 1;
}

// Flows the remaining items together again, closing gaps left by deletions and moves. Only media
// ids are carried over; the pages are built anew.
int CAlbumPageList::Refill()
{
    // The ids must be gathered before RemoveAll destroys the items they are read from. Without
    // distinct the result is not null.
    const std::unique_ptr<CPageMediaIds> ids = GetMediaIds(0);
    RemoveAll();
    if (!m_template)
        return 0;
    FillAlbumPages(m_pages, m_template, ids->data(), static_cast<int>(ids->size()), 1);
    // Repeated ids now count as entries of their own, so a distinct query afterwards returns each
    // of them.
    m_copies = 1;
    return 1;
}

// Returns null for an index out of range, including the -1 that ClearMark leaves as the marked
// page. The list keeps ownership of the page.
CPageLayout* CAlbumPageList::GetPage(int index) const
{
    return index >= 0 && index < GetSize() ? m_pages[static_cast<std::size_t>(index)].get() : nullptr;
}

int CAlbumPageList::DeletePage(int index)
{
    if (!GetPage(index))
        return 0;
    // Destroys the layout and moves later pages down by one, so page pointers and indices held
    // elsewhere must be looked up again.
    m_pages.erase(m_pages.begin() + index);
    return 1;
}

int CAlbumPageList::SetItemSelected(int page, int item, int value)
{
    CPageLayout* p = GetPage(page);
    if (!p)
        return 0;
    // Only the page is checked; item must be a valid index on it.
    p->items[static_cast<std::size_t>(item)]->selected = value;
    return 1;
}

int CAlbumPageList::IsItemSelected(int page, int item) const
{
    const CPageLayout* p = GetPage(page);
    // A missing page reads the same as an unselected item.
    return p ? p->items[static_cast<std::size_t>(item)]->selected : 0;
}

int CAlbumPageList::CountSelected(int page, int itemsFlag) const
{
    const CPageLayout* p = GetPage(page);
    return p ? p->CountSelected(itemsFlag) : 0;
}

int CAlbumPageList::DeleteSelectedItems(int page)
{
    CPageLayout* p = GetPage(page);
    if (!p)
        return 0;
    // The page itself stays in the list even when no item is left on it.
    p->DeleteSelected(1);
    return 1;
}

void CAlbumPageList::MarkSelection(int page, int kind)
{
    // Clearing first means that a bad page index leaves no marked page, and a later MoveMarked
    // does nothing. This resets the list's record, not the marks on the objects.
    ClearMark();
    if (CPageLayout* p = GetPage(page)) {
        m_markPage = page;
        m_markKind = kind;
        p->MarkSelection(kind);
    }
}

void CAlbumPageList::MoveMarked(int target)
{
    CPageLayout* to = GetPage(target);
    CPageLayout* from = GetPage(m_markPage);
    if (!to || !from)
        return;
    if (m_markKind == 1) {
        // With nothing marked, leave before the target's own marks and selection are touched.
        if (std::none_of(from->items.begin(), from->items.end(), [](const auto& i) { return i->mark != 0; }))
            return;
        to->ClearMarks(1);
        to->ClearSelection();
        for (const auto& item : from->items)
            if (item->mark) {
                // Marked items are copied to the end of the target in their old order with the
                // mark taken off, and only then are the originals erased, since erasing destroys
                // them.
                to->items.push_back(std::make_unique<CPageItem>(*item));
                to->items.back()->mark = 0;
            }
        std::erase_if(from->items, [](const auto& i) { return i->mark != 0; });
    } else {
        // Any kind other than 1 moves text boxes, in the same steps but without clearing the
        // target's selection.
        if (std::none_of(from->textBoxes.begin(), from->textBoxes.end(), [](const auto& b) { return b->mark != 0; }))
            return;
        to->ClearMarks(0);
        for (const auto& box : from->textBoxes)
            if (box->mark) {
                to->textBoxes.push_back(std::make_unique<CPageTextBox>(*box));
                to->textBoxes.back()->mark = 0;
            }
        std::erase_if(from->textBoxes, [](const auto& b) { return b->mark != 0; });
    }
    // The record follows the objects to their new page, but the copies carry no mark, so moving
    // them again needs a new MarkSelection.
    m_markPage = target;
}

void CAlbumPageList::ClearAllSelections()
{
    for (auto& page : m_pages)
        page->ClearSelection();
}

void CAlbumPageList::ClearAllMarks()
{
    for (auto& page : m_pages) {
        // Items and text boxes are marked separately, so both kinds are cleared.
        page->ClearMarks(1);
        page->ClearMarks(0);
    }
}

int CAlbumPageList::HasMarked() const
{
    return std::any_of(m_pages.begin(), m_pages.end(), [](const auto& p) { return p->HasMarked() != 0; }) ? 1 : 0;
}

int CAlbumPageList::TotalItems() const
{
    int n = 0;
    for (const auto& page : m_pages)
        n += static_cast<int>(page->items.size());
    return n;
}

std::unique_ptr<CPageMediaIds> CAlbumPageList::GetMediaIds(int distinct) const
{
    auto ids = std::make_unique<CPageMediaIds>();
    if (distinct && m_copies <= 0)
        return nullptr;
    // Takes the first of each run of copies, counting across page borders: with 2 copies, a a b b
    // c c gives a, b, c from positions 0, 2 and 4. This needs the runs to be as Fill laid them.
    // The cap n keeps an incomplete run at the end from adding an id.
    const int n = distinct ? TotalItems() / m_copies : 0;
    int counter = 0;
    for (const auto& page : m_pages)
        for (const auto& item : page->items) {
            if (!distinct)
                ids->push_back(item->mediaId);
            else if (counter % m_copies == 0 && static_cast<int>(ids->size()) < n)
                ids->push_back(item->mediaId);
            ++counter;
        }
    return ids;
}

// Null means there is no such page; an empty page gives an empty list.
std::unique_ptr<CPageMediaIds> CAlbumPageList::GetPageMediaIds(int page) const
{
    const CPageLayout* p = GetPage(page);
    if (!p)
        return nullptr;
    auto ids = std::make_unique<CPageMediaIds>();
    for (const auto& item : p->items)
        ids->push_back(item->mediaId);
    return ids;
}

std::unique_ptr<CPageMediaIds> CAlbumPageList::GetSelectedMediaIds(int page) const
{
    const CPageLayout* p = GetPage(page);
    // Null covers both a missing page and a page with no selection.
    if (!p || !p->CountSelected(1))
        return nullptr;
    auto ids = std::make_unique<CPageMediaIds>();
    for (const auto& item : p->items)
        if (item->selected)
            ids->push_back(item->mediaId);
    return ids;
}

int CAlbumPageList::GetFirstPageSize(int* w, int* h) const
{
    *w = *h = 0;
    if (m_pages.empty())
        return 0;
    // The first page stands for the whole list, and several methods use this call to check that
    // there is something to work on.
    m_pages.front()->GetPageSize(w, h);
    return 1;
}

void CAlbumPageList::FitPageInBox(int w, int h, const SPageRect& box, int* outW, int* outH)
{
    const int bw = box.Width() - 20, bh = box.Height() - 20;
    // A box with no room inside its margin, or a page without a size, returns the size unchanged.
    if (box.Width() > 20 && box.Height() > 20 && w > 0 && h > 0) {
        // Keep the aspect: the side that limits decides.
        if (static_cast<long long>(bw) * h <= static_cast<long long>(bh) * w) {
            *outW = bw;
            *outH = static_cast<int>(static_cast<long long>(h) * bw / w);
        } else {
            *outH = bh;
            *outW = static_cast<int>(static_cast<long long>(w) * bh / h);
        }
        return;
    }
    *outW = w, *outH = h;
}

int CAlbumPageList::ScaleToView(const SPageRect& box, const int* size)
{
    int w = 0, h = 0;
    if (!GetFirstPageSize(&w, &h) || w <= 0 || h <= 0)
        return 0;
    // The factor is taken against the pages' present width even when size supplies another one to
    // fit. With pages 600 wide and a size of 1200 x 1600 fitted to 300 x 400, the pages are scaled
    // by 300 / 600 = 0.5.
    const int firstW = w;
    if (size) {
        if (size[0] <= 0 || size[1] <= 0)
            return 0;
        w = size[0], h = size[1];
    }
    // FitPageInBox would hand the size back unchanged for such a box, which would look like
    // success.
    if (box.Width() <= 20 || box.Height() <= 20)
        return 0;
    int fw = 0, fh = 0;
    FitPageInBox(w, h, box, &fw, &fh);
    if (fw == w && fh == h)
        return 1;
    const double s = static_cast<double>(fw) / firstW;
    for (auto& page : m_pages)
        page->Scale(s, 0);
    return 1;
}

int CAlbumPageList::SetPageCaptions(std::uint32_t fieldColour, std::uint32_t titleColour, const char* text, int dpiY)
{
    int w = 0, h = 0;
    if (!GetFirstPageSize(&w, &h) || w <= 0 || h <= 0)
        return 0;
    // Converts 24 points to pixels, rounding to nearest: 32 at 96 dpi.
    const int d = (24 * dpiY + 36) / 72;
    SPageFont font;
    for (auto& page : m_pages) {
        // An existing title keeps its place and font; only colour and text change.
        if (page->title) {
            page->title->colour = titleColour;
            page->title->text = CutUtf8(text ? text : "", CPageTextBox::kMaxText);
        } else {
            // A new title spans the page width from 36 down, unless the template has a title
            // rectangle; then its left, top and right are used with the height d.
            SPageRect r{0, 36, w, 36 + d};
            if (m_template && !m_template->titleRect.IsNull()) {
                const SPageRect& t = m_template->titleRect;
                r = {t.left, t.top, t.right, t.top + d};
            }
            page->SetTitle(text ? text : "", font, titleColour, &r);
        }
        for (auto& item : page->items)
            item->fieldTextColour = fieldColour;
    }
    return 1;
}

int CAlbumPageList::SetColour(std::uint32_t colour, int which)
{
    int w = 0, h = 0;
    if (!GetFirstPageSize(&w, &h) || w <= 0 || h <= 0)
        return 0;
    for (auto& page : m_pages) {
        // 1 recolours the titles of pages that have one, 0 the field text of items; other values
        // change nothing and still return 1.
        if (which == 1 && page->title)
            page->title->colour = colour;
        else if (which == 0)
            for (auto& item : page->items)
                item->fieldTextColour = colour;
    }
    return 1;
}

int CAlbumPageList::SetEdgeForAllItems(int edge)
{
    // Fails only when there are no pages; pages without items still count as success.
    if (m_pages.empty())
        return 0;
    for (auto& page : m_pages)
        for (auto& item : page->items)
            item->edgeType = edge;
    return 1;
}
