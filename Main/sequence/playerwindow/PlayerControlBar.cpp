/*
 * Runs the preview window: button, slider and time-code input becomes calls on one playback
 * engine, and the engine's reports come back to move the slider and the time code. Reports may
 * arise on the render thread, so they are posted to this window and handled in WindowProc, while
 * pictures go straight through the presenter to the display. The bar keeps its own play state
 * beside the engine's, and the two are brought into line when Play is pressed. Whenever source or
 * presenter is replaced, the old engine has to be gone first, because its thread may still be
 * using them.
 */
#include "Main/sequence/playerwindow/PlayerControlBar.h"

#include "Main/core/display/TextDrawing.h"
#include "Main/core/util/MyError.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/items/MusicItem.h"
#include "Main/media/readers/MediaSource.h"
#include "Main/sequence/player/PreviewPlayers.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/MusicPreviewPlayer.h"
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"
#include "Main/sequence/playerwindow/PlayerPresenter.h"
#include "Main/sequence/playerwindow/VolumePane.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Main/ui/controls/TimeCodeEdit.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <algorithm>

namespace {

// The names are the keys by which OnCreate finds the strip and the time rectangle in the layout,
// so they must match it. RECT_PLAYTIME has no control of its own; it marks where the time code is
// placed. The row with an empty name closes the table.
const SkinControlDesc kPlayerControls[] = {
    {"PlayerContr", eLayoutGroup, 0, 0},
    {"contrPlay", eLayoutButton, static_cast<int>(kPlayerPlayButton), 14032},
    {"Stop", eLayoutButton, static_cast<int>(kPlayerStopButton), 14033},
    {"Gotop", eLayoutButton, static_cast<int>(kPlayerToStartButton), 14034},
    {"GoEnd", eLayoutButton, static_cast<int>(kPlayerToEndButton), 14037},
    {"StepF", eLayoutButton, static_cast<int>(kPlayerStepForwardButton), 14036},
    {"StepB", eLayoutButton, static_cast<int>(kPlayerStepBackButton), 14035},
    {"Scroll_Play", eLayoutScrollBar, static_cast<int>(kPlayerSlider), 0},
    {"AudioOn", eLayoutButton, static_cast<int>(kPlayerAudioButton), 14038},
    {"RECT_PLAYTIME", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr COLORREF kTimeBack = 0x00F4E6D3;
constexpr COLORREF kTimeText = 0x00A37A56;
// The slider counts in 25 ms steps.
constexpr std::uint32_t kSliderStepMs = 25;

// The time code's validator is a plain function, so the bar is recovered from the parent window.
// Under a parent of another type the new time is accepted unchecked.
int CheckTimeCode(CWnd* parent, int candidate, int current)
{
    auto* bar = dynamic_cast<CPlayerControlBar*>(parent);
    return bar ? bar->OnTimeCode(candidate, current) : 1;
}

} // namespace

CPlayerControlBar::CPlayerControlBar(const char* settingsPath)
    : CGraphPanel("PlayerContr", kPlayerControls), m_settingsPath(settingsPath ? settingsPath : "")
{
}

CPlayerControlBar::~CPlayerControlBar()
{
    // The engine's thread reports to this object: it ends first.
    m_engine.reset();
    // Released after the engine, whose thread may call Present until it has ended.
    m_presenter.reset();
    m_volume.reset();
    m_stepUp.reset();
    m_stepDown.reset();
    m_timeCode.reset();
    m_display.reset();
}

// Zero also stands for no source; UpdateRange and UpdatePlayButton treat it as a length not known.
std::uint32_t CPlayerControlBar::Duration() const { return m_source ? m_source->GetDuration() : 0; }

int CPlayerControlBar::OnCreate()
{
    if (CLayoutGroup* strip = layout.FindGroup("PlayerContr"))
        strip->SetAnchor(kAnchorBottom);
    m_volume = std::make_unique<CVolumePane>("audio_Contr", this, m_settingsPath.c_str());
    m_slider = dynamic_cast<CGraphScrollBar*>(layout.FindControlById(static_cast<int>(kPlayerSlider)));
    m_audioOn = layout.FindControlById(static_cast<int>(kPlayerAudioButton));
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    if (m_slider) {
        m_slider->SetRange(0, 500, FALSE);
        m_slider->SetPos(0, FALSE);
    }

    RECT client;
    GetClientRect(&client);
    const CLayoutGroup* strip = layout.FindGroup("PlayerContr");
    // Kept for OnSize, which gives the display whatever height the strip leaves.
    m_stripHeight = strip ? strip->height : 0;
    m_display = std::make_unique<CPlayerDisplayWnd>(this);
    m_display->Create("", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN,
                      RECT{0, 0, client.right, std::max(0, static_cast<int>(client.bottom) - m_stripHeight)}, this);

    if (!layout.GetRect("RECT_PLAYTIME", &m_playTime))
        throw EMyUIError();
    // The rectangle is narrowed on the right to make room for the two step buttons, which are
    // placed from its new right edge.
    m_playTime.left += 2;
    m_playTime.right -= 9;
    m_timeCode = std::make_unique<CTimeCodeEdit>();
    m_timeCode->Create(this, m_playTime, WS_CHILD | WS_VISIBLE);
    m_timeCode->SetBkColor(kTimeBack);
    m_timeCode->SetTextColor(kTimeText);
    LOGFONT font{};
    InitLogFont(&font, -11, 400, 0, 0, 0, 0, 0, nullptr);
    m_timeCode->SetFont(font);
    m_timeCode->SetFrameRate(m_stepSize);
    m_timeCode->validator = CheckTimeCode;

    const RECT& r = m_playTime;
    // Makes one of the small 9 by 8 buttons beside the time code; holding it down repeats the
    // step.
    auto makeStep = [&](UINT id, const char* picture, int top) {
        auto button = std::make_unique<CGraphButton>(static_cast<int>(id));
        button->LoadImages(GetSkinLayoutFolder(), picture);
        button->width = 9;
        button->height = 8;
        button->CreateAt(this, r.right + 2, top);
        button->SetAutoRepeat(1);
        return button;
    };
    m_stepUp = makeStep(kPlayerTimeUpButton, "btnAdd", r.top);
    m_stepDown = makeStep(kPlayerTimeDownButton, "btnReduce", r.bottom - 8);
    for (UINT id : {kPlayerStepForwardButton, kPlayerStepBackButton})
        if (auto* button = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(id))))
            button->SetAutoRepeat(1);
    return 0;
}

void CPlayerControlBar::OnSize(UINT type, int cx, int cy)
{
    // An empty size is ignored, so the children keep their last places.
    if (cx <= 0 || cy <= 0)
        return;
    CGraphPanel::OnSize(type, cx, cy);
    if (m_display && m_display->GetSafeHwnd())
        m_display->MoveWindow(0, 0, cx, std::max(0, cy - m_stripHeight));
    // The time code and its buttons follow the right and bottom edges. With a height of 400, a
    // strip of 60 and a top of 20, y0 is 400 + 20 - 60 + 1 = 361. The time code's left edge plus
    // its width comes to cx - 28, exactly where the step buttons begin.
    const RECT& r = m_playTime;
    const int y0 = cy + r.top - m_stripHeight + 1;
    const int h = r.bottom - r.top - 3;
    if (m_timeCode && m_timeCode->GetSafeHwnd())
        m_timeCode->MoveWindow(r.left + cx - r.right - 25, y0, r.right - r.left - 3, h);
    if (m_stepUp && m_stepUp->GetSafeHwnd())
        m_stepUp->MoveWindow(cx - 28, y0, 9, 8);
    if (m_stepDown && m_stepDown->GetSafeHwnd())
        m_stepDown->MoveWindow(cx - 28, y0 + h - 7, 9, 8);
}

void CPlayerControlBar::OnDestroy()
{
    // Playback is stopped while the window that receives its reports and the display it draws on
    // still exist. The engine object itself stays until the destructor or the next Open.
    if (m_engine)
        m_engine->Stop(0);
    if (m_volume && m_volume->GetSafeHwnd())
        m_volume->DestroyWindow();
}

int CPlayerControlBar::Open(CMediaSource* source, int width, int height, int kind, HWND notifyWindow, int flag)
{
    // The old engine goes before m_source and m_presenter change, since its render thread reads
    // from the one and draws through the other.
    m_engine.reset();
    m_notifyWindow = notifyWindow;
    m_source = source;
    if (!source)
        return 0;
    m_presenter = std::make_unique<CPlayerPresenter>(m_display ? m_display->GetSafeHwnd() : nullptr);
    IPlayerOwner* owner = this;
    auto* item = dynamic_cast<CMediaItem*>(source);
    const int format = item ? item->format : -1;
    // Kind 0 alone is not enough for the video engine: a source that is no media item, or an item
    // of another format, falls through to the sequence player with mode 0.
    if (kind == 0 && item && (format == eFormatAvi || format == eFormatWmv || format == eFormatAsf)) {
        m_engine = std::make_unique<CVideoPreviewPlayer>(item, owner);
        m_engineKind = eEngineVideo;
    } else if (kind == 4 && item) {
        m_engine = std::make_unique<CMusicPreviewPlayer>(item, owner);
        m_engineKind = eEngineMusic;
    } else {
        m_engine = std::make_unique<CSequencePlayer>(source, kind, owner);
        m_engineKind = eEngineSequence;
    }
    m_engine->SetOutputSize(width, height, flag != 0);
    if (m_engineKind == eEngineMusic) {
        // The graph knows the file's length once it is open; the item answers it from then on.
        auto* graph = static_cast<CGraphPreviewPlayer*>(m_engine.get());
        // On refusal the engine is dropped but m_source stays set, so the other methods must test
        // m_engine as well as m_source.
        if (!graph->SeekTo(0, 0)) {
            m_engine.reset();
            return 0;
        }
        // The graph counts in 100 ns units and the item in milliseconds: 1,800,000,000 / 10000 =
        // 180,000 ms, three minutes. This has to precede UpdateRange, which asks the source for
        // its duration.
        if (auto* music = dynamic_cast<CMusicItem*>(item))
            music->SetSourceDuration(static_cast<std::uint32_t>(graph->GetLength() / 10000));
    }
    if (m_volume)
        m_engine->SetVolume(m_volume->GetVolume());
    UpdateRange(TRUE);
    if (m_slider)
        m_slider->SetPos(0, TRUE);
    // The video engine gets its first frame here and, as m_state survives a change of source,
    // plays on if the bar was playing.
    if (m_engineKind == eEngineVideo) {
        m_engine->SeekTo(0, 1);
        if (m_state == ePlaying)
            m_engine->Play();
    }
    UpdatePlayButton();
    if (m_display)
        m_display->Invalidate(FALSE);
    return 1;
}

void CPlayerControlBar::DeleteEngine()
{
    // The source and the presenter stay; only playback ends, and the display is repainted without
    // a frame from the engine.
    m_engine.reset();
    if (m_display)
        m_display->Invalidate(FALSE);
}

void CPlayerControlBar::UpdateRange(int redraw)
{
    // A 10,000 ms source gives 10,000 / 25 = 400 slider steps; an unknown length gets a range of
    // 100 so that the slider still has one.
    const std::uint32_t duration = Duration();
    if (m_slider)
        m_slider->SetRange(0, duration == 0 ? 100 : static_cast<int>(duration / kSliderStepMs), redraw);
    // The video engine is reloaded here and the others in ReloadSource, so a caller that changed
    // the source needs both calls to cover every kind.
    if (m_engine && m_engineKind == eEngineVideo)
        m_engine->ReloadSource();
}

void CPlayerControlBar::ReloadSource()
{
    if (m_engine && m_engineKind != eEngineVideo)
        m_engine->ReloadSource();
}

std::uint32_t CPlayerControlBar::GetPosition() const
{
    return m_source && m_engine ? m_engine->GetPosition() : 0;
}

void CPlayerControlBar::SetVolume(int v)
{
    if (m_engine)
        m_engine->SetVolume(v);
}

std::unique_ptr<CRasterImage> CPlayerControlBar::CaptureDisplay()
{
    return m_engine ? m_engine->CopyShownFrame() : nullptr;
}

void CPlayerControlBar::UpdatePlayButton()
{
    // Without an engine or a known length the button keeps the look it has.
    if (!m_engine || !m_source || Duration() == 0)
        return;
    if (auto* play = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kPlayerPlayButton))))
        play->SetCheck(m_state == ePlaying ? 1 : 0);
}

void CPlayerControlBar::TogglePlay()
{
    if (!m_engine)
        return;
    // The branch follows the bar's state, not the engine's, so callers must set m_state correctly
    // first. When Play refuses, the state is left as it was.
    if (m_state == ePlaying) {
        m_engine->Pause();
        m_state = ePaused;
    } else if (m_engine->Play()) {
        m_state = ePlaying;
    }
    UpdatePlayButton();
}

int CPlayerControlBar::Stop(int resetPosition)
{
    if (!m_source)
        return 0;
    // The engine stops before the queue is emptied; in the other order its thread could post a new
    // report in between.
    if (m_engine)
        m_engine->Stop(0);
    m_state = eStopped;
    // A report already on its way must not move the slider or end play after the stop.
    RemovePostedMessages(m_hWnd, UM_PLAYER_POSITION);
    RemovePostedMessages(m_hWnd, UM_PLAYER_FINISHED);
    UpdatePlayButton();
    if (resetPosition) {
        if (m_slider)
            m_slider->SetPos(0, TRUE);
        if (m_timeCode)
            m_timeCode->SetTimeMs(0, 0);
    }
    return 1;
}

int CPlayerControlBar::SeekTo(std::uint32_t ms, int keepPaused)
{
    if (!m_source || !m_engine)
        return -1;
    // Seeking stops the render thread, so a bar that was playing has to start the engine again
    // afterwards.
    m_engine->SeekTo(ms, 1);
    if (m_state == ePlaying && !keepPaused)
        m_engine->Play();
    UpdatePlayButton();
    return 1;
}

int CPlayerControlBar::OnPosition(std::uint32_t ms, std::uint32_t extra)
{
    if (!m_slider || !m_source)
        return -1;
    // While the user drags the thumb, reports must not pull it away.
    if (m_seeking)
        return 0;
    const std::uint32_t duration = Duration();
    // Only the explicit end report ends play: (0, 0) is also what a real start at 0 reports.
    if (static_cast<std::uint64_t>(ms) + extra < duration)
        m_slider->SetPos(static_cast<int>(ms / kSliderStepMs), TRUE);
    else
        m_slider->SetPos(std::max(0, static_cast<int>(duration / kSliderStepMs) - 1), TRUE);
    return 1;
}

void CPlayerControlBar::OnFinished(std::uint32_t, bool failed)
{
    // An end report that arrives after a stop or pause is out of date and is dropped.
    if (m_state != ePlaying)
        return;
    m_state = eStopped;
    // After a failure the slider stays where playback broke off. The notification is posted, so
    // its receiver runs after this handler has finished.
    if (!failed && m_slider)
        m_slider->SetPos(std::max(0, static_cast<int>(Duration() / kSliderStepMs) - 1), TRUE);
    UpdatePlayButton();
    if (m_notifyWindow)
        ::PostMessage(m_notifyWindow, UM_PLAY_ENDED, 0, 0);
}

void CPlayerControlBar::SliderToEngine()
{
    // Callers have checked m_slider and m_engine. No seek is made when the engine stands exactly
    // one frame past the slider: step 40 is 1,000 ms, and with a 40 ms interval a position of
    // 1,040 counts as already there.
    const std::uint32_t t = static_cast<std::uint32_t>(m_slider->GetPos()) * kSliderStepMs;
    if (t + m_engine->GetFrameInterval() != m_engine->GetPosition())
        m_engine->SeekTo(t, 1);
}

void CPlayerControlBar::OnSlider(UINT code)
{
    if (!m_engine || !m_slider)
        return;
    // True for a video whose graph cannot seek; the kind is tested first because the cast is valid
    // only for a graph engine.
    const bool fixed = m_engineKind == eEngineVideo && !static_cast<CGraphPreviewPlayer*>(m_engine.get())->CanSeek();
    if (m_state != ePlaying) {
        // The thumb is put back to the engine's real position, as the drag cannot be carried out.
        if (fixed) {
            m_slider->SetPos(static_cast<int>(m_engine->GetPosition() / kSliderStepMs), TRUE);
            return;
        }
        // When not playing, the frame follows the thumb on each slider message.
        m_seeking = false;
        SliderToEngine();
        return;
    }
    if (fixed)
        return;
    // During play the drag only holds off position reports; the sound and pictures run on until
    // the thumb is released, and then a single seek is made.
    m_seeking = true;
    if (code == SB_ENDSCROLL) {
        Stop(0);
        SliderToEngine();
        m_seeking = false;
        // Stop left the state at stopped; any state but playing makes TogglePlay take its Play
        // branch, so playback resumes from the new place.
        m_state = ePaused;
        TogglePlay();
    }
}

int CPlayerControlBar::OnTimeCode(int newMs, int oldMs)
{
    // A time at or past the end is refused: with a duration of 10,000 the highest value accepted
    // is 9,999.
    if (!m_source || newMs < 0 || static_cast<std::uint32_t>(newMs) >= Duration())
        return 0;
    // This also sets m_state to stopped, so the SeekTo below shows the frame without resuming
    // play.
    Stop(0);
    // A step button moves by one frame, 1000 / 25 = 40 ms, so going from 1,000 to 1,040 becomes
    // StepForward. A typed time, or a step of another size, is reached by seeking.
    if (m_stepping && m_engine && std::abs(newMs - oldMs) == static_cast<int>(1000 / m_stepSize)) {
        if (newMs > oldMs)
            m_engine->StepForward();
        else
            m_engine->StepBackward();
    } else {
        SeekTo(static_cast<std::uint32_t>(newMs), 0);
    }
    m_stepping = false;
    return 1;
}

void CPlayerControlBar::TakeFocus()
{
    // The right pane and the storyboard take the keys back when they come; until then the bar.
    if (CWnd::GetFocus() != this)
        SetFocus();
}

void CPlayerControlBar::OnLButtonDown(UINT flags, POINT point)
{
    TakeFocus();
    CGraphPanel::OnLButtonDown(flags, point);
}

void CPlayerControlBar::ShowVolumePane()
{
    // A pane that has a window is already open, so nothing is done. The audio button is disabled
    // meanwhile, and OnVolumePaneClosed enables it again.
    if (!m_volume || m_volume->GetSafeHwnd() || !m_display)
        return;
    if (m_audioOn)
        m_audioOn->Enable(0, 1);
    RECT shown;
    m_display->GetWindowRect(&shown);
    // The pane is a popup and needs screen coordinates, hence the display's window rectangle added
    // to the button's place in the strip.
    const int x = (m_audioOn ? m_audioOn->x : 0) + m_volume->layout.width + shown.left + 3;
    const int y = (m_audioOn ? m_audioOn->y : 0) + shown.bottom;
    m_volume->CreateAt(this, WS_POPUP | WS_VISIBLE, x, y, 0, 0);
    m_volume->ShowWindow(SW_SHOW);
}

void CPlayerControlBar::OnVolumePaneClosed()
{
    if (m_audioOn)
        m_audioOn->Enable(1, 1);
}

BOOL CPlayerControlBar::OnCommand(WPARAM wParam, LPARAM)
{
    const UINT id = LOWORD(wParam);
    switch (id) {
    case kPlayerTimeUpButton:
    case kPlayerTimeDownButton:
        if (m_engine && m_timeCode) {
            // The flag is up only during the step call, in which the time code's validator can
            // reach OnTimeCode. Music leaves it down, having no frames to step, and so goes by a
            // seek.
            m_stepping = m_engineKind != eEngineMusic;
            if (id == kPlayerTimeUpButton)
                m_timeCode->StepUp(-1);
            else
                m_timeCode->StepDown(-1);
            m_stepping = false;
        }
        return TRUE;
    case kPlayerPlayButton:
        if (m_engine) {
            // The engine may have stopped or paused without the bar's doing. If the bar says
            // playing and the engine does not run, the state becomes paused, so that this click
            // starts play instead of pausing.
            const int engineState = m_engine->GetState();
            m_state = engineState == CSequencePlayer::eRun ? ePlaying
                                                           : (m_state == ePlaying ? ePaused : m_state);
            if (m_state != ePlaying && beforePlay)
                beforePlay();
            // The callback runs the owner's code, which may have deleted the engine, so it is
            // tested again.
            if (!m_engine)
                break;
            TogglePlay();
        }
        break;
    case kPlayerStopButton:
        if (m_engine) {
            m_engine->Stop(1);
            // An end report still queued needs no removal here, because OnFinished ignores it once
            // the state is stopped.
            RemovePostedMessages(m_hWnd, UM_PLAYER_POSITION);
            m_state = eStopped;
            if (m_slider)
                m_slider->SetPos(0, TRUE);
            if (m_timeCode)
                m_timeCode->SetTimeMs(0, 0);
        }
        break;
    case kPlayerToStartButton:
        if (m_engine) {
            // The slider is not set here, unlike for Stop; its place follows from the position
            // reports.
            m_engine->Rewind();
            m_state = eStopped;
        }
        break;
    case kPlayerToEndButton:
        if (m_engine) {
            m_engine->SeekToEnd();
            m_state = eStopped;
        }
        break;
    case kPlayerStepForwardButton:
    case kPlayerStepBackButton:
        if (!m_engine || m_engineKind == eEngineMusic) {
            MessageBeep(0);
        } else {
            if (id == kPlayerStepForwardButton)
                m_engine->StepForward();
            else
                m_engine->StepBackward();
            m_state = eStopped;
        }
        break;
    case kPlayerAudioButton: ShowVolumePane(); return TRUE;
    default: return FALSE;
    }
    UpdatePlayButton();
    return TRUE;
}

LRESULT CPlayerControlBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_PLAYER_POSITION:
        OnPosition(static_cast<std::uint32_t>(wParam), static_cast<std::uint32_t>(lParam));
        // The time code is held still during a drag, like the slider.
        if (m_timeCode && !m_seeking)
            m_timeCode->SetTimeMs(static_cast<int>(wParam), 0);
        return 0;
    case UM_PLAYER_FINISHED: OnFinished(static_cast<std::uint32_t>(wParam), lParam != 0); return 0;
    case WM_HSCROLL:
        // Scroll messages from another control are swallowed without moving the engine.
        if (m_slider && reinterpret_cast<HWND>(lParam) == m_slider->GetSafeHwnd())
            OnSlider(LOWORD(wParam));
        return 0;
    default: return CGraphPanel::WindowProc(message, wParam, lParam);
    }
}

// Called on the render thread, so it only queues the numbers and returns; touching the controls is
// left to the UI thread.
void CPlayerControlBar::PostPosition(std::uint32_t ms, std::uint32_t interval)
{
    ::PostMessage(m_hWnd, UM_PLAYER_POSITION, ms, interval);
}

// The second message parameter tells the two endings apart: 0 for a normal end, 1 for a failure.
void CPlayerControlBar::PostEnded(std::uint32_t ms) { ::PostMessage(m_hWnd, UM_PLAYER_FINISHED, ms, 0); }

void CPlayerControlBar::PostFailed() { ::PostMessage(m_hWnd, UM_PLAYER_FINISHED, 0, 1); }

void CPlayerControlBar::GetPresentSize(int* width, int* height)
{
    // Without a presenter the area is reported as 0 by 0, so the outputs are set on both paths.
    if (m_presenter) {
        m_presenter->GetSize(width, height);
        return;
    }
    *width = 0;
    *height = 0;
}

void CPlayerControlBar::Present(CImageBase* picture, int x, int y, int width, int height)
{
    // Drawn directly on the calling thread, not posted. The pointer needs no lock here because
    // Open replaces the presenter only after the old engine has gone.
    if (m_presenter)
        m_presenter->Present(picture, x, y, width, height);
}
