/*
 * Stacks the video tools above the preview player in one child window and ties both to the loader.
 * OnCreate makes the tools first, since their measured height places the player, and the loader
 * last, since it is handed the tools and reaches the player through IMediaPreviewHost. Selected
 * media flow from ShowMedia to the loader; the end of play comes back as a window message that
 * WindowProc passes to the loader.
 */
#include "Main/sequence/videotools/MediaEditPane.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/util/AppMessages.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/WindowDc.h"

#include <algorithm>

namespace {

constexpr COLORREF kBackground = RGB(38, 41, 46);

} // namespace

CMediaEditPane::CMediaEditPane() = default;

CMediaEditPane::~CMediaEditPane()
{
    // Close reaches the player through PreviewPlayer, so the loader must go while m_player is
    // still set.
    if (m_loader)
        m_loader->Close();
    m_loader.reset();
    m_player.reset();
    m_tools.reset();
}

BOOL CMediaEditPane::CreatePane(CWnd* parent, const RECT& rect)
{
    return Create("", WS_CHILD | WS_CLIPCHILDREN, rect, parent);
}

void CMediaEditPane::SetHost(const SVideoToolsHost& host)
{
    m_host = host;
    // The pane's own player replaces whatever the caller supplied. The lambda reads m_player when
    // called, so it may be set before the player exists.
    m_host.player = [this] { return m_player.get(); };
    if (m_tools)
        m_tools->SetHost(m_host);
}

int CMediaEditPane::OnCreate()
{
    m_tools = std::make_unique<CVideoControlBar>();
    m_host.player = [this] { return m_player.get(); };
    m_tools->SetHost(m_host);
    m_tools->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, 0, 640, m_toolsHeight);
    RECT bar{};
    m_tools->GetWindowRect(&bar);
    // An empty window rectangle leaves the preset height in place.
    if (bar.bottom > bar.top)
        m_toolsHeight = bar.bottom - bar.top;
    m_player = std::make_unique<CPlayerControlBar>((AppResources().GetDataFolder() + "/SBProjSetting.cfg").c_str());
    m_player->CreateAt(this, WS_CHILD | WS_VISIBLE, 0, m_toolsHeight, 465, m_toolsHeight + 368);
    // The video's right-click snapshot is the tools' Snapshot button.
    m_player->takeSnapshot = [this] {
        if (m_player->GetEngineKind() != CPlayerControlBar::eEngineMusic)
            m_tools->TakeSnapshot();
    };
    m_loader = std::make_unique<CMediaPreviewLoader>(static_cast<IMediaPreviewHost&>(*this), GetSafeHwnd());
    m_loader->tools = m_tools.get();
    return 0;
}

void CMediaEditPane::OnSize(UINT, int cx, int cy)
{
    if (cx <= 0 || cy <= 0)
        return;
    if (m_tools && m_tools->GetSafeHwnd())
        m_tools->MoveWindow(0, 0, cx, m_toolsHeight, TRUE);
    // A pane 20 high with tools of 34 would give -14; the player gets 1 instead.
    if (m_player && m_player->GetSafeHwnd())
        m_player->MoveWindow(0, m_toolsHeight, cx, std::max(cy - m_toolsHeight, 1), TRUE);
}

void CMediaEditPane::OnDestroy()
{
    if (m_loader)
        m_loader->Close();
    if (m_player && m_player->GetSafeHwnd())
        m_player->DestroyWindow();
    if (m_tools && m_tools->GetSafeHwnd())
        m_tools->DestroyWindow();
}

void CMediaEditPane::OnPaint()
{
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    dc.FillSolidRect(client, kBackground);
}

void CMediaEditPane::ShowMedia(MediaId id)
{
    if (m_loader)
        m_loader->OpenAndPlay(id);
}

// Posted, not called, so the list reacts after OnPlayEnded has started the play and returned.
void CMediaEditPane::PreviewMovedOn(MediaId id) { PostMessage(UM_PREVIEW_NEXT, static_cast<WPARAM>(id), 0); }

void CMediaEditPane::Close()
{
    if (m_loader)
        m_loader->Close();
}

LRESULT CMediaEditPane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_PLAY_ENDED) {
        if (m_loader)
            m_loader->OnPlayEnded();
        return 0;
    }
    if (message == UM_PREVIEW_NEXT) {
        if (previewNext)
            previewNext(static_cast<MediaId>(wParam));
        return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}
