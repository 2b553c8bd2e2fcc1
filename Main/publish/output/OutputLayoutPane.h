#pragma once

// The right part of the output workspace: the pages the media are laid out on (album pages from
// a print template, a contact sheet of fixed-size pictures, or one picture a sheet), the canvas that
// shows and edits them, and their printing. UI thread only.

#include "Main/browser/dialogs/FieldChoiceDlg.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/pages/AlbumTemplate.h"
#include "Main/publish/output/AlbumPageCanvas.h"
#include "Main/publish/print/PagePrinting.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>

class COutputTemplatePanel;
class CAlbumTemplateSet;

class COutputLayoutPane : public CWnd, public IPageCanvasOwner
{
public:
    COutputLayoutPane();
    ~COutputLayoutPane() override;

    using CWnd::Create;
    BOOL Create(CWnd* parent, const RECT& rect);

    // What the pane asks of its owner: the print geometry (0 when there is none), the media
    // of a fresh layout, the template set of album pages, and news of removed media.
    std::function<int(SPrintGeometry*)> getGeometry;
    std::function<std::vector<std::int32_t>()> getMedia;
    std::function<CAlbumTemplateSet*()> getTemplates;
    // The web album's theme buttons (back, next) laid over its pages, in page units of the
    // template (none for print).
    std::function<std::vector<CPageOverlay>()> themeButtons;
    std::function<void(const CPageMediaIds*)> onItemsRemoved;

    // Lays the media out: source 1 the owner's media, 0 those on the pages; kind 0 album pages,
    // 1 pictures of the chosen picture size, 2 one picture a sheet; prints of each picture. 0 when no
    // page could be laid out.
    int Relayout(int source, int kind, int copies);
    // The same within a box instead of the canvas (tests, printing without a window).
    int LayoutPages(int source, int kind, const SPrintGeometry& geometry, int copies, const SPageRect& viewBox);
    ePrintResult Print(CPrintJob* job, int printableWidth, int printableHeight, int copies, int itemsOnly,
                       const PrintProgress& progress);

    // Album pages: template index of the set becomes the current one and the pages are laid out
    // again with it; edge e goes on every picture.
    int ChooseTemplate(int index);
    void ChooseEdge(int edge);

    // Pictures cropped to fill their places (on the canvas and in print) instead of fitted in them.
    void SetCropMatch(int crop);
    // The colour (0xRRGGBB) around the pages, as the web album's pages stand on it.
    void SetBackgroundColour(std::uint32_t rgb);
    int GetCropMatch() const { return m_crop; }
    // The caption lines under contact-sheet pictures (at most three): at first those of the
    // thumbnail layout 1 of layout.cfg. ChooseFields asks for them (1 on OK); the caller lays the
    // pages out again.
    CFieldLines* CaptionLines();
    std::vector<int> CaptionFields();
    int ChooseFields();

    int HasItems() const { return m_pages.HasItems(); }
    CAlbumPageCanvas* GetCanvas() const { return m_canvas.get(); }
    CAlbumPageList* Pages() { return &m_pages; }
    int CanvasKind() const { return m_canvasKind; }
    void FocusCanvas();

    // IPageCanvasOwner
    void ItemsRemoved(const CPageMediaIds* ids) override;
    int IsPrintKind() override { return 1; }

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;

private:
    void CreateCanvas(int kind);
    SPageRect ViewBox() const;
    // The canvas' place: below the template chooser on album pages.
    RECT CanvasRect();

    CAlbumPageList m_pages;
    std::unique_ptr<CAlbumTemplate> m_template;
    std::unique_ptr<CAlbumPageCanvas> m_canvas;
    std::uint32_t m_backgroundColour = 0xE8EEF5; // 0xRRGGBB around the pages
    std::unique_ptr<COutputTemplatePanel> m_panel;
    CFieldLines m_captionLines;
    int m_captionsRead = 0;
    int m_panelHeight = 0;
    int m_canvasKind = -1;
    int m_crop = 0;
};
