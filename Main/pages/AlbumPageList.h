#pragma once

// The pages of one art album or print layout: filled from a list of media with a template and a
// number of copies of each media, with a per-page selection and a mark for moving items to another
// page, rescaled to fit a view. UI thread only.

#include "Main/pages/PageLayout.h"

#include <memory>
#include <vector>

using CPageMediaIds = std::vector<std::int32_t>;

class CAlbumPageList
{
public:
    // The owner's layout is kept for the owner only.
    explicit CAlbumPageList(void* ownerLayout = nullptr) : m_ownerLayout(ownerLayout) {}
    virtual ~CAlbumPageList() = default;

    int Fill(const CPageMediaIds& ids, const CAlbumTemplate* tmpl, int copies);
    int Refill();
    void RemoveAll() { m_pages.clear(); }
    int GetSize() const { return static_cast<int>(m_pages.size()); }
    CPageLayout* GetPage(int index) const;
    int DeletePage(int index);
    int SetItemSelected(int page, int item, int value);
    int IsItemSelected(int page, int item) const;
    int CountSelected(int page, int itemsFlag) const;
    int DeleteSelectedItems(int page);
    void MarkSelection(int page, int kind);
    void ClearMark() { m_markPage = -1, m_markKind = 0; }
    void GetMark(int* page, int* kind) const { *page = m_markPage, *kind = m_markKind; }
    void MoveMarked(int target);
    void ClearAllSelections();
    void ClearAllMarks();
    int HasMarked() const;
    int TotalItems() const;
    int HasItems() const { return TotalItems() > 0; }
    // Every item's id in page order; with distinct, the repetition of the copies undone.
    std::unique_ptr<CPageMediaIds> GetMediaIds(int distinct) const;
    std::unique_ptr<CPageMediaIds> GetPageMediaIds(int page) const;
    std::unique_ptr<CPageMediaIds> GetSelectedMediaIds(int page) const;
    int GetFirstPageSize(int* w, int* h) const;
    // The page size fitted into the box less 20 pixels each way.
    static void FitPageInBox(int w, int h, const SPageRect& box, int* outW, int* outH);
    int ScaleToView(const SPageRect& box, const int* size = nullptr);
    // Captions `d` pixels high: a title for every page, the field colour for every item.
    int SetPageCaptions(std::uint32_t fieldColour, std::uint32_t titleColour, const char* text, int dpiY = 96);
    int SetColour(std::uint32_t colour, int which);
    int SetEdgeForAllItems(int edge);
    void SetPaper(int w, int h, int left, int top) { m_paper[0] = w, m_paper[1] = h, m_paper[2] = left, m_paper[3] = top; }
    // Paper width and height and the page's offset on it.
    void GetPaper(int* w, int* h, int* left, int* top) const { *w = m_paper[0], *h = m_paper[1], *left = m_paper[2], *top = m_paper[3]; }
    const CAlbumTemplate* GetTemplate() const { return m_template; }
    int GetCopies() const { return m_copies; }
    void* GetOwnerLayout() const { return m_ownerLayout; }

private:
    std::vector<std::unique_ptr<CPageLayout>> m_pages;
    const CAlbumTemplate* m_template = nullptr;
    void* m_ownerLayout;
    int m_copies = 1;
    int m_paper[4] = {0, 0, 0, 0};
    int m_markPage = -1;
    int m_markKind = -1;
};

// Appends pages of the template holding the ids, each repeated `copies` times in a row. 0 when the
// template has no slot or copies is not positive.
int FillAlbumPages(std::vector<std::unique_ptr<CPageLayout>>& pages, const CAlbumTemplate* tmpl,
                   const std::int32_t* ids, int count, int copies);
