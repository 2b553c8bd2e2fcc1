/*
 * Holds the fix pane at the left and the picture canvas in the rest of the window, with a separate
 * back pane in the main frame. The container owns both panes but only borrows the canvas, which
 * Create moves into it. The back pane and Escape both send the fix pane its own Back command, so
 * leaving takes a single path.
 */
#include "Main/browser/edit/EditContainer.h"

#include "Main/browser/edit/FixBackPane.h"
#include "Main/browser/edit/FixPane.h"
#include "Main/browser/edit/ImageCanvas.h"
#include "Main/browser/host/BrowserHost.h"
#include "Main/core/util/MyError.h"

#include <algorithm>

// The pane object exists from here on, so its layout can be read before there is a window; the
// other methods test its window handle, not the pointer.
CEditContainer::CEditContainer() : m_fixPane(std::make_unique<CFixPane>()) {}

CEditContainer::~CEditContainer()
{
    // The window goes while the members still exist, because OnDestroy uses both panes.
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CEditContainer::Create(CWnd* parent, DWORD style, const RECT& rect, CImageCanvas* canvas)
{
    if (!CWnd::Create("", style | WS_CLIPCHILDREN, rect, parent, 1301))
        return FALSE;
    m_canvas = canvas;
    const int width = m_fixPane->layout.width;
    const int height = std::max<int>(rect.bottom - rect.top, 1);
    m_fixPane->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, 0, width, height);
    m_fixPane->SetCanvas(canvas);
    if (canvas && canvas->GetSafeHwnd()) {
        // As a child, the canvas window is destroyed together with this one unless it is given
        // another parent first.
        canvas->SetParent(this);
        canvas->MoveWindow(width, 0, std::max<int>(rect.right - rect.left - width, 1), height);
    }
    CreateBackPane();
    return TRUE;
}

void CEditContainer::CreateBackPane()
{
    // The back pane is a child of the main frame, so it does not go away with this window and
    // OnDestroy has to destroy it.
    CWnd* frame = BrowserHost() ? CWnd::FromHandle(BrowserHost()->MainFrameWindow()) : nullptr;
    if (!frame)
        return;
    try {
        m_backPane = std::make_unique<CFixBackPane>();
    } catch (const EMyError&) {
        // A skin without the pane: the fix pane's own Back remains.
        return;
    }
    // Its Back is the fix pane's: the unsaved changes are dropped, then fix mode ends.
    m_backPane->back = [this] {
        if (m_fixPane->GetSafeHwnd())
            m_fixPane->SendMessage(WM_COMMAND, kFixPaneBack, 0);
    };
    // It starts with no size; a pane whose window cannot be made is dropped.
    if (!m_backPane->CreateAt(frame, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0))
        m_backPane.reset();
}

int CEditContainer::FixPaneHeight() const { return m_fixPane->layout.height; }

int CEditContainer::IsTrackerToolActive() const
{
    return m_fixPane->GetSafeHwnd() && m_fixPane->IsTrackerToolActive();
}

void CEditContainer::ResetFixPane()
{
    if (!m_fixPane->GetSafeHwnd())
        return;
    m_fixPane->ResetSliders();
    m_fixPane->RefreshSizeEdits();
    // The checked effect is run again through its row's click handler, after the sliders are back
    // at their start.
    if (m_fixPane->CheckedRow() >= 0)
        m_fixPane->OnEffectRowClick(m_fixPane->CheckedRow());
}

void CEditContainer::SelectFixTool()
{
    if (m_fixPane->GetSafeHwnd())
        m_fixPane->SelectRememberedTool();
}

void CEditContainer::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    const int width = m_fixPane->layout.width;
    if (m_fixPane->GetSafeHwnd())
        m_fixPane->MoveWindow(0, 0, width, cy);
    // The canvas is moved only while it is a child of this window; under another parent these
    // coordinates would not apply. With a pane 200 wide in 1000, it gets 800 from x = 200.
    if (m_canvas && m_canvas->GetSafeHwnd() && m_canvas->GetParent() == this)
        m_canvas->MoveWindow(width, 0, std::max(cx - width, 1), std::max(cy, 1));
}

void CEditContainer::OnKeyDown(UINT key, UINT repeat, UINT flags)
{
    if (key == VK_ESCAPE && m_fixPane->GetSafeHwnd()) {
        m_fixPane->SendMessage(WM_COMMAND, kFixPaneBack, 0);
        return;
    }
    CWnd::OnKeyDown(key, repeat, flags);
}

void CEditContainer::OnDestroy()
{
    if (m_backPane && m_backPane->GetSafeHwnd())
        m_backPane->DestroyWindow();
    if (m_fixPane->GetSafeHwnd()) {
        // Discard comes first, while the pane still has its window.
        m_fixPane->Discard();
        m_fixPane->DestroyWindow();
    }
    CWnd::OnDestroy();
}
