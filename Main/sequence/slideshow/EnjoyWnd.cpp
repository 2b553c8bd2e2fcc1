/*
 * Runs a full-screen slide show from a control bar along the bottom edge of the screen. StartShow
 * makes the show window, then the bar as a popup it owns; creating the bar builds the sequence,
 * its transitions and music, and the player. Commands from buttons, keys, the scroll bar, the
 * thumbnail strip and the show window end in the same few handlers, which change the sequence and
 * then seek by slide index. The player hands finished pictures back through Present, while slide
 * changes and the end of play come back as posted messages. m_playing holds what the user wants,
 * not what the player does at the moment, so a handler may stop the player and let the following
 * seek start it again. Exit posts a message, and EndShow then tears down bar, player, show window
 * and options in that order.
 */
#include "Main/sequence/slideshow/EnjoyWnd.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/player/SequencePlayer.h"
#include "Main/sequence/playerwindow/PlayerPresenter.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Platform/base/FileSystem.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/WindowPos.h"
#include "Platform/ui/windows/WindowShape.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <utility>

namespace {

// Each row ties a name in the skin's layout to a kind of element and a control id. OnCommand and
// FindControlById work with that id; rows with id 0 send no command handled here.
const SkinControlDesc kEnjoyControls[] = {
    {"ControlPane", eLayoutGroup, 0, 0},
    {"enjoyDisEffect", eLayoutButton, static_cast<int>(kEnjoyPlainButton), 11030},
    {"Back", eLayoutButton, static_cast<int>(kEnjoyBackButton), 11021},
    {"Option", eLayoutButton, static_cast<int>(kEnjoyOptionButton), 11022},
    {"Right", eLayoutButton, static_cast<int>(kEnjoyTurnRightButton), 11023},
    {"Left", eLayoutButton, static_cast<int>(kEnjoyTurnLeftButton), 11024},
    {"IncDur", eLayoutButton, static_cast<int>(kEnjoyLongerButton), 11028},
    {"DecDur", eLayoutButton, static_cast<int>(kEnjoyShorterButton), 11029},
    {"enjoyPlay", eLayoutButton, static_cast<int>(kEnjoyPlayButton), 11025},
    {"Scroll_Play", eLayoutScrollBar, static_cast<int>(kEnjoyScrollBar), 0},
    {"ThumbnailRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

constexpr UINT_PTR kHideTimer = 200;
constexpr UINT_PTR kSlideTimer = 201;
constexpr int kSlideTick = 10; // ms between the steps of the bar sliding away
constexpr int kSlideStep = 4;  // pixels per step
// Private to the window: the show ends, the player played to its end.
constexpr UINT UM_ENJOY_EXIT = WM_USER + 451;
constexpr UINT UM_ENJOY_ENDED = WM_USER + 452;
// Ids of texts loaded with LoadUIString. The two tips and the counter are printf formats: a tip
// takes the duration, the counter takes the file count and then the slide count.
constexpr UINT kNothingToShowText = 14201;
constexpr UINT kLongerTipText = 14137;
constexpr UINT kShorterTipText = 14138;
constexpr UINT kStopImportText = 14139;
constexpr UINT kCounterText = 11083;
// Upper limit, in seconds, for the time a picture stays. The lower limit is not fixed; it comes
// from MinimumShowDuration.
constexpr int kLongestPicture = 20;
constexpr int kRotateClockwise = 13;
constexpr int kRotateCounterClockwise = 15;
constexpr UINT kFirstSlideText = 14136;
// Number of transition types: without an option pane the types 0 to 58 are all offered to the
// sequence.
constexpr int kAllTransitions = 59;

} // namespace

CEnjoyWnd::CEnjoyWnd() : CGraphPanel("EnjoyImage", kEnjoyControls) {}

// The window has to go here and not in the base destructor: OnDestroy is overridden, and by then a
// message would no longer reach this class. It also runs before ReleaseShow because OnDestroy
// still uses the player, the show window and the sequence.
CEnjoyWnd::~CEnjoyWnd()
{
    if (GetSafeHwnd())
        DestroyWindow();
    ReleaseShow();
}

// A nonzero slideshow starts playing, with bar, cursor, transitions and music; zero starts a
// paused plain show with bar and cursor hidden. The call is refused while a window exists, for
// empty media or for a negative index. An index past the end is accepted and cut back in
// BuildShow.
BOOL CEnjoyWnd::StartShow(CWnd* frame, std::vector<SSlideSource> media, int startIndex, int slideshow)
{
    if (GetSafeHwnd() || media.empty() || startIndex < 0)
        return FALSE;
    m_frame = frame;
    m_media = std::move(media);
    m_startIndex = startIndex;
    m_playing = slideshow != 0;
    m_playWhenShown = m_playing;
    m_firstStripPaint = true;
    m_paneOnStart = m_cursorShown = slideshow != 0;
    m_plainShow = slideshow == 0;
    m_ending = false;
    m_slideMedia = -1;
    m_endedMedia = -1;
    // ReleaseShow drops the pane, so each new show normally reads its settings afresh. An explicit
    // path wins over the data folder, and with neither the pane gets an empty path.
    if (!m_options) {
        const std::string& data = AppResources().GetDataFolder();
        const std::string settings = !settingsPath.empty() ? settingsPath : data.empty() ? "" : AppResources().DataPath("Main.cfg");
        const std::string album = !audioAlbumPath.empty() ? audioAlbumPath
                                  : data.empty()          ? ""
                                                          : AppResources().DataPath("AudioAlbum.cfg");
        try {
            m_options = std::make_unique<CEnjoyOptionPane>(this, settings, album, m_importShow);
        } catch (...) {
            // A skin without the option pane: the show runs with every transition and without options.
            m_options.reset();
        }
    }
    // The pane's stored values replace the members; without a pane the members keep what they had.
    // This must come before the bar is created, since building the sequence uses both.
    if (m_options) {
        m_duration = m_options->Duration();
        m_displaySize = m_options->DisplaySize();
    }
    // Imported media follow each other quickly: each stays a second.
    if (m_importShow)
        m_duration = 1;
    // A positive screenWidth or screenHeight overrides the size of the primary display. With a
    // height of 1080 and a bar of 100 the bar's top lies at 980, the place it slides away from and
    // returns to.
    m_width = screenWidth > 0 ? screenWidth : GetSystemMetrics(SM_CXSCREEN);
    m_height = screenHeight > 0 ? screenHeight : GetSystemMetrics(SM_CYSCREEN);
    m_barHeight = layout.height;
    m_barTop = m_height - m_barHeight;
    const RECT place{0, m_barTop, m_width, m_height};
    // The bar belongs to the show window, so that the desktop keeps it above the full screen.
    m_show = std::make_unique<CEnjoyShow>(this, screenSaverBus);
    // The show window must exist before the bar: it is the bar's owner, and OnCreate needs its
    // handle for the presenter. On failure just m_show is dropped; the option pane stays and is
    // used by the next StartShow.
    if (!m_show->CreateShow(frame, m_width, m_height)) {
        m_show.reset();
        return FALSE;
    }
    try {
        Create(m_show.get(), WS_POPUP, &place);
    } catch (...) {
        // A skin without the strip's rectangle: no show.
    }
    // No handle means that OnCreate returned -1 or threw, possibly with the sequence, player or
    // music already made, so the whole show is released.
    if (!GetSafeHwnd()) {
        ReleaseShow();
        return FALSE;
    }
    // A plain show leaves the finished bar hidden until ShowControlPane is called.
    if (m_paneOnStart)
        PlaceBar(true);
    // The show plays from its window's first paint (RedrawFrame), when the first picture reaches
    // the screen: the desktop maps a full-screen window late, later still on a busy machine.
    // The bar's two seconds count from here: making the show may take longer than that, and the
    // bar would slide away before it was ever seen.
    SetTimer(kHideTimer, static_cast<UINT>(m_hideDelay * 1000));
    return TRUE;
}

// Builds the show while the window is being created, in an order that matters: the strip's
// rectangle, then the surface and sequence that depend on it, then the player, and last the
// controls that need the slide count. Returning -1 or throwing makes the creation fail, which
// StartShow sees as a missing handle.
int CEnjoyWnd::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_userActive = m_hiding = false;
    m_autoHide = true;
    if (!layout.GetRect("ThumbnailRect", &m_stripRect))
        throw EMyUIError();
    ShapeWindow();
    // ShowCursor counts its calls instead of setting a state. m_cursorHidden pairs each hide with
    // one show; an unpaired call would leave the pointer hidden or visible for the whole thread.
    if (!m_cursorShown && !m_cursorHidden) {
        ShowCursor(FALSE);
        m_cursorHidden = true;
    }
    // The strip grows with the screen.
    m_stripRect.right += m_width - layout.width;
    const int stripWidth = m_stripRect.right - m_stripRect.left;
    const int stripHeight = m_stripRect.bottom - m_stripRect.top;
    m_stripDisplay = std::make_unique<CDDrawDisplay>(m_hWnd, DDSCL_NORMAL);
    m_sequence = std::make_unique<CEnjoySequence>(static_cast<ISequenceWatcher*>(this));
    const int cellWidth = CEnjoySequence::CellWidthFor(stripWidth);
    // The surface is wider than the visible strip by five cells and 12 pixels, so the sequence can
    // pass an offset and have a shifted part of it copied to the window.
    m_stripSurface.reset(m_stripDisplay->CreateSurfaceImage(5 * cellWidth + stripWidth + 12, stripHeight, 32, 1, 0));
    if (m_stripSurface)
        FillImageRect(m_stripSurface.get(), 0, 0, m_stripSurface->width, m_stripSurface->height,
                      m_sequence->backColor);
    // The callback captures this and checks both pointers, as OnDestroy releases the surface and
    // display while the sequence lives on. The sequence draws into the surface; the callback
    // copies the part starting at offset into the bar.
    m_sequence->SetStrip(m_stripSurface.get(), stripWidth, stripHeight, [this, stripWidth, stripHeight](int offset) {
        if (!m_stripDisplay || !m_stripSurface)
            return;
        const RECT source{offset, 0, offset + stripWidth, stripHeight};
        m_stripDisplay->BlitImage(static_cast<CSurfaceImage*>(m_stripSurface.get()), m_stripRect.left,
                                  m_stripRect.top, &source, stripWidth, stripHeight);
    });

    if (!m_show)
        return -1;
    // The pointer belongs to the layout, not to this class. It stays null when the skin has no
    // such scroll bar, so each use tests it.
    m_scrollBar = dynamic_cast<CGraphScrollBar*>(layout.FindControlById(static_cast<int>(kEnjoyScrollBar)));
    if (!StartSequence())
        return -1;
    if (m_scrollBar) {
        RECT client;
        GetClientRect(&client);
        // m_scrollBar has just been set, so OnSize is called by hand to lay the bar under the
        // widened strip.
        OnSize(0, client.right, client.bottom);
        // A scroll position is a slide index: 12 slides give the range 0 to 11. The max keeps the
        // upper end at 0 for an empty sequence.
        m_scrollBar->SetRange(0, std::max(0, m_sequence->GetClipCount() - 1), FALSE);
        m_scrollBar->SetPos(m_startIndex, FALSE);
    }
    if (!m_options || m_importShow)
        if (CLayoutElement* button = layout.FindControlById(static_cast<int>(kEnjoyOptionButton)))
            button->Enable(0, 0);
    UpdatePlayButton();
    UpdatePlainButton();
    // Refresh only: raises a duration that is too short for transitions and sets the two buttons
    // and their tips, without a seek.
    ChangeDuration(false, true);
    m_show->SetFocus();
    return 0;
}

// Gives the bar its outline from the skin's mask image. A missing or unreadable mask is no error;
// the window then stays rectangular.
void CEnjoyWnd::ShapeWindow()
{
    std::unique_ptr<CRasterImage> mask;
    try {
        mask = AppResources().LoadSkinImage("EnjoyPane_mask");
    } catch (...) {
        return;
    }
    if (!mask)
        return;
    if (mask->width < m_width)
        mask = StretchSkinImage(mask.get(), true, m_width, m_stripRect.left + 10);
    if (!mask)
        return;
    const int w = std::min<int>(mask->width, m_width);
    const int h = std::min<int>(mask->height, m_barHeight);
    // One byte per pixel of the bar, row by row. It starts filled with 1, so any part the mask
    // image does not cover counts like a light pixel.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(m_width) * m_barHeight, 1);
    std::uint8_t* bits = nullptr;
    if (mask->Lock(&bits) != S_OK || !bits)
        return;
    const int step = std::max(1, mask->bpp / 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* p = bits + static_cast<std::size_t>(y) * mask->pitch + x * step;
            // With three or more bytes per pixel all of the first three must be 60 or less to
            // count as dark: 60, 60, 60 gives 0, while 60, 60, 61 gives 1. Smaller formats are
            // judged by their first byte alone.
            const bool dark = step >= 3 ? (p[0] <= 60 && p[1] <= 60 && p[2] <= 60) : p[0] <= 60;
            bytes[static_cast<std::size_t>(y) * m_width + x] = dark ? 0 : 1;
        }
    mask->Unlock();
    SetWindowMask(m_hWnd, bytes, m_width, m_barHeight);
}

// Transitions and captions are put in before the player is made, because they change the timeline
// that CreatePlayer seeks in. A false return makes OnCreate fail and so ends the start of the
// show. The message boxes belong to the frame, as the show window is not visible yet.
bool CEnjoyWnd::StartSequence()
{
    if (!BuildShow()) {
        char text[512];
        MessageBoxA(m_frame ? m_frame->GetSafeHwnd() : nullptr, AppResources().LoadUIString(kNothingToShowText, text),
                    "Tavelor", MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!m_plainShow) {
        ApplyCheckedTransitions();
        if (m_options)
            m_options->AttachCaptions();
        m_playlist = m_options ? m_options->GetCheckedMusic()
                     : playlistSource ? playlistSource() : std::vector<std::string>();
        m_show->StartMusic(m_playlist, m_playing ? 1 : 0);
    }
    if (CreatePlayer()) {
        m_show->ShowWindow(SW_SHOW);
        return true;
    }
    // The first slide cannot be shown: its file is marked and the user told.
    if (m_slideMedia >= 0) {
        char text[512];
        MessageBoxA(m_frame ? m_frame->GetSafeHwnd() : nullptr, AppResources().LoadUIString(kFirstSlideText, text),
                    "Tavelor", MB_OK | MB_ICONWARNING);
    }
    return false;
}

// Fills the sequence from the media list, with the duration turned from seconds into milliseconds
// (5 becomes 5000). The sequence may move the start index through the pointer, so the result is
// limited to the last clip before it is stored.
bool CEnjoyWnd::BuildShow()
{
    int start = m_startIndex;
    if (m_sequence->BuildShow(m_media, static_cast<std::uint32_t>(m_duration) * 1000u, &start) <= 0)
        return false;
    m_sequence->SetDisplaySize(m_displaySize);
    m_sequence->FitPicturesTo(m_width, m_height);
    m_startIndex = std::min(start, m_sequence->GetClipCount() - 1);
    m_slideMedia = m_sequence->SlideMediaId(m_startIndex);
    return true;
}

// The old player goes before its presenter is replaced, since it draws through Present. On failure
// m_slideMedia names the medium that could not be shown, which StartSequence uses to decide on its
// message.
bool CEnjoyWnd::CreatePlayer()
{
    m_player.reset();
    m_showPresenter = std::make_unique<CPlayerPresenter>(m_show->GetSafeHwnd());
    IPlayerOwner* owner = this;
    m_player = std::make_unique<CSequencePlayer>(m_sequence.get(), CSequencePlayer::eModeSlideshow, owner);
    m_player->SetCentred(m_displaySize == 0);
    // Opened without a frame: the seek below decodes the first picture, once.
    m_player->SetOutputSize(m_width, m_height, 0);
    // The first slide is shown from where it stands alone, for its whole time; the show's clock
    // starts when the picture is on the screen (RedrawFrame).
    if (!m_player->SeekTo(m_sequence->SlideStartTime(m_startIndex), 1)) {
        m_slideMedia = m_sequence->SlideMediaId(m_startIndex);
        return false;
    }
    return true;
}

// Shows one slide and keeps the show in its playing or paused state. Indexes out of range are
// ignored, so callers may pass the -1 of CurrentSlideForCommand. Handlers that stopped the player
// with StopForChange rely on the Play at the end to go on.
void CEnjoyWnd::SeekToSlide(int index, bool skipMissing)
{
    if (!m_sequence || !m_player || index < 0 || index >= m_sequence->GetClipCount())
        return;
    CClip* clip = m_sequence->GetClip(kMainTrack, index);
    if (!clip || (skipMissing && m_sequence->IsMissing(index)))
        return;
    // The middle of a picture stands clear of its transitions.
    const std::uint32_t t = clip->kind == eClipVideo ? clip->start : clip->start + clip->length / 2;
    if (!m_player->SeekTo(t, 1)) {
        // A slide that cannot be shown pauses the show rather than ending it.
        m_playing = true;
        TogglePlay();
    } else if (m_playing) {
        m_player->Play();
    }
}

// The one place where flag, button, music and player change together. A plain show leaves the
// music alone. The flag changes even without a player.
void CEnjoyWnd::TogglePlay()
{
    m_playing = !m_playing;
    UpdatePlayButton();
    if (!m_plainShow && m_show) {
        if (m_playing)
            m_show->ResumeMusic();
        else
            m_show->PauseMusic();
    }
    if (!m_player)
        return;
    if (m_playing)
        m_player->Play();
    else
        m_player->Pause();
}

void CEnjoyWnd::UpdatePlayButton()
{
    if (auto* play = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kEnjoyPlayButton))))
        play->SetCheck(m_playing ? 1 : 0);
}

void CEnjoyWnd::Exit()
{
    // m_ending lets one exit message through, however often Exit is called. It is set after the
    // question, so a refused exit can be asked for again.
    if (m_ending || !GetSafeHwnd())
        return;
    if (m_importShow && !m_importDone && !AskEndImport())
        return;
    m_ending = true;
    // The window goes once the message that asked for it has been handled.
    PostMessage(UM_ENJOY_EXIT);
}

// The slide's medium is read first because ReleaseShow drops the sequence.
void CEnjoyWnd::EndShow()
{
    // The library selects the medium of the slide shown last (not after an import show).
    if (!m_importShow && m_sequence) {
        const int slide = CurrentSlideForCommand();
        m_endedMedia = slide >= 0 ? m_sequence->SlideMediaId(slide) : -1;
    }
    // The flag is copied for the callback but cleared after ReleaseShow, which needs it to choose
    // the duration to store. The callbacks come last, when there is no window any more and a new
    // StartShow would be accepted.
    const bool importShow = m_importShow;
    if (GetSafeHwnd())
        DestroyWindow();
    ReleaseShow();
    m_importShow = false;
    if (importShow && onImportShowEnded)
        onImportShowEnded();
    if (onEnded)
        onEnded();
}

// Also called for a show that was half built and again from the destructor, so each pointer is
// tested; a second call finds them empty. The bar's window must already be gone, as its owner is
// destroyed here.
void CEnjoyWnd::ReleaseShow()
{
    // The player draws into the show window and reads the sequence: it goes first.
    if (m_player)
        m_player->Stop(0);
    m_player.reset();
    m_showPresenter.reset();
    if (m_show)
        m_show->StopMusic();
    m_show.reset();
    // The settings are written as the show left them.
    if (m_options) {
        if (m_options->GetSafeHwnd())
            m_options->DestroyWindow();
        // An import show runs with a duration forced by StartShow. The pane's own value is handed
        // back instead, so that the user's setting survives the import.
        m_options->SetShowState(m_importShow ? m_options->Duration() : m_duration, m_displaySize);
        m_options.reset();
    }
    m_sequence.reset();
    m_stripSurface.reset();
    m_stripDisplay.reset();
    m_scrollBar = nullptr;
}

// Runs inside DestroyWindow, before ReleaseShow, and lets go of what depends on this window
// handle. Player, show window and sequence are stopped or detached here but not freed.
void CEnjoyWnd::OnDestroy()
{
    KillTimer(kHideTimer);
    KillTimer(kSlideTimer);
    m_playlist.clear();
    if (m_player)
        m_player->Stop(0);
    if (m_show)
        m_show->StopMusic();
    if (m_cursorHidden) {
        ShowCursor(TRUE);
        m_cursorHidden = false;
    }
    // The strip draws on this window.
    if (m_sequence)
        m_sequence->SetStrip(nullptr, 0, 0, nullptr);
    m_stripSurface.reset();
    m_stripDisplay.reset();
    m_scrollBar = nullptr;
    // A slide change still waiting in the queue would refer to a window that is going away.
    RemovePostedMessages(m_hWnd, UM_SLIDE_CHANGED);
}

void CEnjoyWnd::OnSize(UINT type, int cx, int cy)
{
    CGraphPanel::OnSize(type, cx, cy);
    // The scroll bar runs under the whole strip.
    if (m_scrollBar && m_scrollBar->GetSafeHwnd() && m_stripRect.right > m_stripRect.left) {
        RECT bar;
        // The window rectangle is in screen coordinates, while MoveWindow on a child wants those
        // of its parent. Left and width come from the strip; top and height stay as the skin
        // placed them.
        m_scrollBar->GetWindowRect(&bar);
        ScreenToClient(&bar);
        m_scrollBar->MoveWindow(m_stripRect.left, bar.top, m_stripRect.right - m_stripRect.left, bar.bottom - bar.top);
    }
}

void CEnjoyWnd::OnPaint()
{
    CGraphPanel::OnPaint();
    if (m_sequence)
        m_sequence->RedrawStrip(1);
}

int CEnjoyWnd::CurrentSourceKind() const { return m_sequence ? m_sequence->GetSourceKind() : eSourcePicture; }

bool CEnjoyWnd::IsBarVisible() const { return GetSafeHwnd() && IsWindowVisible() && !m_hiding; }

// Answers true once for a show that began without its bar, then false. The caller can thus drop
// the first mouse move, instead of bringing up the bar for a pointer nobody touched.
bool CEnjoyWnd::TakeFirstMoveIgnored()
{
    if (m_paneOnStart)
        return false;
    m_paneOnStart = true;
    return true;
}

// Puts the bar at its resting place, above other windows, without taking the focus. With show
// false the visibility is left as it is, so a hidden bar is moved back unseen.
void CEnjoyWnd::PlaceBar(bool show)
{
    m_barTop = m_height - m_barHeight;
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, m_barTop, m_width, m_barHeight,
                 show ? SWP_SHOWWINDOW | SWP_NOACTIVATE : SWP_NOACTIVATE);
}

// A bar that is sliding away is brought back by CancelHide. One that is fully visible is left
// alone, and its timer is not restarted.
void CEnjoyWnd::ShowControlPane()
{
    if (!GetSafeHwnd())
        return;
    if (m_hiding) {
        CancelHide();
        return;
    }
    if (IsWindowVisible())
        return;
    if (m_cursorHidden) {
        ShowCursor(TRUE);
        m_cursorHidden = false;
    }
    PlaceBar(true);
    Invalidate(FALSE);
    m_userActive = true;
    SetTimer(kHideTimer, static_cast<UINT>(m_hideDelay * 1000));
}

bool CEnjoyWnd::RedrawFrame()
{
    if (!m_player || !m_sequence || m_sequence->GetClipCount() == 0)
        return false;
    // The exchange clears the flag on the first call even if the show has been paused meanwhile,
    // so a later repaint cannot start it against the user's wish.
    const bool drawn = m_player->RedrawShownFrame();
    // The first slide's time starts now that its picture is on the screen.
    if (std::exchange(m_playWhenShown, false) && m_playing && m_player->GetState() != CSequencePlayer::eRun)
        m_player->Play();
    return drawn;
}

// Commands from the show window run the same handlers as the buttons of the bar. Both ids of a
// pair toggle: the pause command on a paused show starts it.
void CEnjoyWnd::OnShowCommand(UINT id)
{
    switch (id) {
    case kShowPause:
    case kShowPlay: TogglePlay(); break;
    case kShowFitSize:
    case kShowOriginalSize: ToggleDisplaySize(); break;
    case kShowTurnRight: RotateCurrent(1); break;
    case kShowTurnLeft: RotateCurrent(0); break;
    case kShowLonger: ChangeDuration(true, false); break;
    case kShowShorter: ChangeDuration(false, false); break;
    case kShowPlain: TogglePlainShow(); break;
    case kShowOptions: ShowOptions(); break;
    case kShowExit: Exit(); break;
    default: break;
    }
}

// ---- the bar sliding away and back

void CEnjoyWnd::OnTimer(UINT_PTR id)
{
    if (id == kSlideTimer) {
        HideStep();
        return;
    }
    // The timer keeps ticking while the bar is hidden; those ticks end here.
    if (id != kHideTimer || !m_autoHide || !IsWindowVisible() || m_hiding)
        return;
    // Activity costs one whole tick. With a delay of 2 seconds and a mouse move at 0.5, the tick
    // at 2 clears the flag and the tick at 4 hides the bar, unless the pointer rests on it or
    // something happened in between.
    if (m_userActive) {
        m_userActive = false;
        return;
    }
    POINT cursor{0, 0};
    RECT bar;
    GetWindowRect(&bar);
    if (GetCursorPos(&cursor) && cursor.x >= bar.left && cursor.x < bar.right && cursor.y >= bar.top &&
        cursor.y < bar.bottom)
        return;
    StartHide();
}

void CEnjoyWnd::StartHide()
{
    KillTimer(kHideTimer);
    m_hiding = true;
    m_hideStep = 0;
    SetTimer(kSlideTimer, kSlideTick);
}

// Moves the bar down one step, at most to its full height. A bar of 90 goes 4, 8 and so on to 88,
// and the 23rd step is cut to 90. Any activity, or auto-hide being switched off, brings it back
// instead.
void CEnjoyWnd::HideStep()
{
    if (m_userActive || !m_autoHide) {
        CancelHide();
        return;
    }
    m_hideStep = std::min(m_barHeight, m_hideStep + kSlideStep);
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, m_barTop + m_hideStep, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    if (m_hideStep < m_barHeight)
        return;
    KillTimer(kSlideTimer);
    if (!m_cursorHidden) {
        ShowCursor(FALSE);
        m_cursorHidden = true;
    }
    // Hidden first and then moved back; the other way round the whole bar would flash up at its
    // old place.
    ShowWindow(SW_HIDE);
    PlaceBar(false);
    m_hiding = false;
    if (m_show)
        m_show->SetFocus();
    SetTimer(kHideTimer, static_cast<UINT>(m_hideDelay * 1000));
}

// StartHide stopped the hide timer, so it must be set again here or the bar would stay up for
// good. The activity that caused the return is used up by clearing the flag.
void CEnjoyWnd::CancelHide()
{
    KillTimer(kSlideTimer);
    m_userActive = false;
    m_hiding = false;
    if (m_cursorHidden) {
        ShowCursor(TRUE);
        m_cursorHidden = false;
    }
    PlaceBar(true);
    SetTimer(kHideTimer, static_cast<UINT>(m_hideDelay * 1000 + m_hideStep));
}

void CEnjoyWnd::OnMouseMove(UINT flags, POINT point)
{
    CGraphPanel::OnMouseMove(flags, point);
    // Windows also sends mouse moves when the pointer has not moved; these must not keep the bar
    // up.
    if (point.x == m_lastMove.x && point.y == m_lastMove.y)
        return;
    // The bar sliding under a resting pointer is no move of the user's.
    const bool slid = m_hiding && point.x == m_lastMove.x && point.y < m_lastMove.y &&
                      m_lastMove.y - point.y <= kSlideStep;
    m_lastMove = point;
    if (!slid)
        m_userActive = true;
}

// ---- moving through the show

void CEnjoyWnd::OnKeyDown(UINT key, UINT, UINT)
{
    if (!m_sequence)
        return;
    m_userActive = true;
    if (key == VK_ESCAPE) {
        // An open option pane goes first; the next Escape ends the show.
        if (m_options && m_options->GetSafeHwnd())
            m_options->Cancel();
        else
            Exit();
        return;
    }
    StepSlides(key);
    // Keys belong to the show window; the focus goes back there if the bar or one of its controls
    // had it.
    if (m_show && CWnd::GetFocus() != m_show.get())
        m_show->SetFocus();
}

// Needs a sequence, which OnKeyDown has checked. With no current slide the show counts as standing
// on the last one. There is no wrap-around: with 5 slides, Down on index 4 gives 5 and is dropped.
void CEnjoyWnd::StepSlides(UINT key)
{
    const int count = m_sequence->GetClipCount();
    int current = m_sequence->CurrentSlide();
    if (current < 0)
        current = count - 1;
    int target = current;
    switch (key) {
    case VK_SPACE:
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN: target = current + 1; break;
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP: target = current - 1; break;
    case VK_END: target = count - 1; break;
    case VK_HOME: target = 0; break;
    default: return;
    }
    if (target < 0 || target >= count || target == current)
        return;
    CWaitCursor wait;
    if (IsBarVisible())
        m_sequence->RedrawStrip(1);
    SeekToSlide(target);
    FollowScrollBar();
}

// Moves the scroll bar to the current slide. It is left where it is while the sequence reports no
// current slide, as inside the last transition.
void CEnjoyWnd::FollowScrollBar()
{
    if (m_scrollBar && m_sequence && m_sequence->CurrentSlide() >= 0)
        m_scrollBar->SetPos(m_sequence->CurrentSlide(), TRUE);
}

void CEnjoyWnd::OnLButtonDown(UINT flags, POINT point)
{
    CGraphPanel::OnLButtonDown(flags, point);
    m_userActive = true;
    if (!m_sequence)
        return;
    // The hit test works in coordinates of the strip, so its corner is subtracted from the point
    // in the window.
    const int slide = m_sequence->HitTestStrip(point.x - m_stripRect.left, point.y - m_stripRect.top,
                                               m_stripRect.right - m_stripRect.left,
                                               m_stripRect.bottom - m_stripRect.top);
    if (slide < 0 || slide >= m_sequence->GetClipCount())
        return;
    // A picked slide stays on screen.
    if (m_playing)
        TogglePlay();
    m_sequence->RedrawStrip(1);
    SeekToSlide(slide);
    FollowScrollBar();
}

BOOL CEnjoyWnd::OnCommand(WPARAM wParam, LPARAM lParam)
{
    m_userActive = true;
    const UINT id = LOWORD(wParam);
    switch (id) {
    case kEnjoyBackButton: Exit(); return TRUE;
    case kEnjoyPlainButton: TogglePlainShow(); break;
    case kEnjoyOptionButton: ShowOptions(); break;
    case kEnjoyTurnRightButton: RotateCurrent(1); break;
    case kEnjoyTurnLeftButton: RotateCurrent(0); break;
    case kEnjoyLongerButton: ChangeDuration(true, false); break;
    case kEnjoyShorterButton: ChangeDuration(false, false); break;
    case kEnjoyPlayButton: TogglePlay(); break;
    default: return CGraphPanel::OnCommand(wParam, lParam);
    }
    m_userActive = true;
    // The handlers above can run messages, for instance in the option pane's loop, so the window
    // may be gone by now. While the pane is open it keeps the focus.
    if (GetSafeHwnd() && !(m_options && m_options->GetSafeHwnd()))
        SetFocus();
    return TRUE;
}

// Handles the posted notice by asking the sequence where it stands now. When several notices pile
// up, the later ones find the slide already drawn and stop early.
void CEnjoyWnd::OnSlideChanged()
{
    if (!m_sequence)
        return;
    const int count = m_sequence->GetClipCount();
    const int current = m_sequence->CurrentSlide();
    if (current >= 0 && current == count - 1) {
        // The last slide keeps the bar up for the way back.
        m_autoHide = false;
        MessageBeep(0);
        ShowControlPane();
    } else {
        m_autoHide = true;
    }
    if (current < 0 || current == m_sequence->DrawnSlide())
        return;
    FollowScrollBar();
    if (!IsBarVisible())
        return;
    // The player is paused while the strip is drawn and then started again directly, not through
    // TogglePlay, so that button, music and m_playing stay untouched.
    const bool wasRunning = m_player && m_player->GetState() == CSequencePlayer::eRun;
    if (wasRunning)
        m_player->Pause();
    m_sequence->RedrawStrip(m_firstStripPaint ? 1 : 0);
    m_firstStripPaint = false;
    if (wasRunning)
        m_player->Play();
}

// Posted, not called: the sequence gets control back at once and OnSlideChanged runs later from
// the window's message loop. PostEnded works the same way.
void CEnjoyWnd::NotifySlideChanged() { ::PostMessage(m_hWnd, UM_SLIDE_CHANGED, 0, 0); }

void CEnjoyWnd::PostEnded(std::uint32_t) { ::PostMessage(m_hWnd, UM_ENJOY_ENDED, 0, 0); }

// Without a presenter the size is 0 by 0 and Present drops the picture.
void CEnjoyWnd::GetPresentSize(int* width, int* height)
{
    if (m_showPresenter) {
        m_showPresenter->GetSize(width, height);
        return;
    }
    *width = 0;
    *height = 0;
}

void CEnjoyWnd::Present(CImageBase* picture, int x, int y, int width, int height)
{
    if (m_showPresenter)
        m_showPresenter->Present(picture, x, y, width, height);
}

LRESULT CEnjoyWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case UM_SLIDE_CHANGED: OnSlideChanged(); return 0;
    case UM_ENJOY_EXIT: EndShow(); return 0;
    case UM_ENJOY_ENDED:
        // While an import goes on the show waits at its end for the next picture, still playing
        // (the next one added plays on); otherwise it stays on its last slide, paused, bar up.
        if (m_importShow && !m_importDone)
            return 0;
        // Paused before the seek. Were m_playing still set, SeekToSlide would play the last slide
        // again and its end would bring the same message back.
        if (m_playing)
            TogglePlay();
        if (m_sequence && m_sequence->GetClipCount() > 0)
            SeekToSlide(m_sequence->GetClipCount() - 1);
        return 0;
    case UM_PLAYER_POSITION:
    case UM_TIMECODE_CHANGED: return 0;
    case WM_HSCROLL:
        // The seek is made for a thumb position alone, not for each step of a drag. A position
        // equal to the current slide is skipped, so the show does not jump within a slide it
        // already shows.
        if (m_scrollBar && reinterpret_cast<HWND>(lParam) == m_scrollBar->GetSafeHwnd() &&
            LOWORD(wParam) == SB_THUMBPOSITION && m_sequence) {
            const int position = m_scrollBar->GetPos();
            if (position != m_sequence->CurrentSlide()) {
                m_sequence->RedrawStrip(1);
                SeekToSlide(position);
            }
            m_userActive = true;
        }
        return 0;
    default: return CGraphPanel::WindowProc(message, wParam, lParam);
    }
}

// ---- the commands

int CEnjoyWnd::CurrentSlideForCommand() const
{
    if (!m_sequence || m_sequence->GetClipCount() <= 0)
        return -1;
    // Inside the last transition (or before the first frame) the show stands on the last slide.
    const int current = m_sequence->CurrentSlide();
    return current >= 0 ? current : m_sequence->GetClipCount() - 1;
}

// Halts the player for a change to the sequence but leaves m_playing set, so the seek that follows
// plays on. Positions reported before the stop are taken off the queue because they describe the
// old timeline.
void CEnjoyWnd::StopForChange()
{
    if (m_playing && m_player) {
        m_player->Stop(0);
        RemovePostedMessages(m_hWnd, UM_PLAYER_POSITION);
    }
}

void CEnjoyWnd::ApplyDuration()
{
    if (!m_sequence)
        return;
    const int slide = CurrentSlideForCommand();
    StopForChange();
    m_sequence->SetDefaultDurations(static_cast<std::uint32_t>(m_duration) * 1000u, 1000, 0);
    SeekToSlide(slide);
}

// Moves by one second between the lower limit and 20; at a limit just the buttons are refreshed.
// With transitions the value is raised to 3 first, so "longer" from 2 gives 4.
void CEnjoyWnd::ChangeDuration(bool longer, bool refreshOnly)
{
    const bool transitions = m_sequence && m_sequence->HasTransitions();
    if (transitions && m_duration < 3)
        m_duration = 3;
    const int shortest = MinimumShowDuration(transitions, m_importShow);
    if (!refreshOnly && m_sequence) {
        if (longer && m_duration < kLongestPicture) {
            ++m_duration;
            ApplyDuration();
        } else if (!longer && m_duration > shortest) {
            --m_duration;
            ApplyDuration();
        }
    }
    UpdateDurationButtons();
}

void CEnjoyWnd::UpdateDurationButtons()
{
    const bool transitions = m_sequence && m_sequence->HasTransitions();
    const int shortest = MinimumShowDuration(transitions, m_importShow);
    const struct
    {
        UINT id;
        bool enabled;
        UINT tip;
    } buttons[] = {{kEnjoyLongerButton, m_duration < kLongestPicture, kLongerTipText},
                   {kEnjoyShorterButton, m_duration > shortest, kShorterTipText}};
    for (const auto& b : buttons) {
        CLayoutElement* element = layout.FindControlById(static_cast<int>(b.id));
        if (!element)
            continue;
        // A button is disabled once its limit is reached: at 20 for longer, at the shortest value
        // for shorter. Both tips show the duration now in force.
        element->Enable(b.enabled ? 1 : 0, 1);
        char format[512];
        AppResources().LoadUIString(b.tip, format);
        char text[600];
        std::snprintf(text, sizeof text, format, m_duration);
        if (auto* button = dynamic_cast<CGraphButton*>(element))
            UpdateSkinToolTipText(button, text);
    }
}

void CEnjoyWnd::UpdatePlainButton()
{
    if (auto* plain = dynamic_cast<CGraphButton*>(layout.FindControlById(static_cast<int>(kEnjoyPlainButton))))
        plain->SetCheck(m_plainShow ? 1 : 0);
}

// Keeps the time position and not the slide index, as the clips' lengths do not change. Size 0
// goes with a centred player, size 1 with one that is not.
void CEnjoyWnd::ToggleDisplaySize()
{
    m_displaySize = m_displaySize ? 0 : 1;
    if (!m_sequence || !m_player)
        return;
    // The pictures are drawn again at the new size where the show stands.
    const std::uint32_t position = m_player->GetPosition();
    StopForChange();
    m_sequence->SetDisplaySize(m_displaySize);
    m_player->SetCentred(m_displaySize == 0);
    m_player->SeekTo(position, 1);
    if (m_playing)
        m_player->Play();
}

// Applies the types ticked in the pane, or all of them if there is no pane. The duration is
// corrected afterwards, because HasTransitions can answer for the new state only then.
void CEnjoyWnd::ApplyCheckedTransitions()
{
    if (!m_sequence)
        return;
    std::vector<int> types;
    if (m_options) {
        types = m_options->GetCheckedTransitions();
    } else {
        for (int i = 0; i < kAllTransitions; ++i)
            types.push_back(i);
    }
    m_sequence->ApplyTransitions(types);
    // With transitions a picture stays at least three seconds.
    if (m_sequence->HasTransitions() && m_duration < 3) {
        m_duration = 3;
        m_sequence->SetDefaultDurations(static_cast<std::uint32_t>(m_duration) * 1000u, 1000, 0);
    }
}

// Builds the playlist anew, so music ticked since the last start is picked up: from the pane, else
// from playlistSource, else empty.
void CEnjoyWnd::RestartMusic(bool play)
{
    if (!m_show)
        return;
    m_show->StopMusic();
    m_playlist = m_options ? m_options->GetCheckedMusic() : playlistSource ? playlistSource() : std::vector<std::string>();
    m_show->StartMusic(m_playlist, play ? 1 : 0);
}

// Clears the flag and the button's check mark, nothing more. Transitions, captions and music stay
// as they are.
void CEnjoyWnd::EndPlainShow()
{
    m_plainShow = false;
    UpdatePlainButton();
}

void CEnjoyWnd::ResumeMusic()
{
    if (m_show)
        m_show->ResumeMusic();
}

// The slide is noted and the player stopped before clips are removed or added. m_playing is raised
// after StopForChange and before the final seek, which then starts the player.
void CEnjoyWnd::TogglePlainShow()
{
    if (!m_sequence)
        return;
    CWaitCursor wait;
    const int slide = CurrentSlideForCommand();
    m_plainShow = !m_plainShow;
    StopForChange();
    UpdatePlainButton();
    // A plain show is a show: it plays at once, also when it was asked for while paused.
    if (m_plainShow && !m_playing) {
        m_playing = true;
        UpdatePlayButton();
    }
    if (m_plainShow) {
        m_sequence->RemoveAllTransitionClips();
        m_sequence->RemoveAllCaptions();
        if (m_show)
            m_show->StopMusic();
    } else {
        ApplyCheckedTransitions();
        if (m_options)
            m_options->AttachCaptions();
        RestartMusic(m_playing);
    }
    // The shortest allowed duration depends on transitions, so the buttons may change even if the
    // duration does not.
    UpdateDurationButtons();
    SeekToSlide(slide);
}

// A nonzero direction turns clockwise. After a turn the show stays paused on the slide; if the
// picture cannot be turned it beeps and plays on as before.
void CEnjoyWnd::RotateCurrent(int direction)
{
    if (!m_sequence || !m_player)
        return;
    CWaitCursor wait;
    if (m_playing) {
        m_player->Pause();
        RemovePostedMessages(m_hWnd, UM_PLAYER_POSITION);
    }
    const int slide = CurrentSlideForCommand();
    CClip* clip = slide >= 0 ? m_sequence->GetClip(kMainTrack, slide) : nullptr;
    auto* picture = clip && clip->kind == eClipPicture ? static_cast<CImageClip*>(clip) : nullptr;
    std::string path;
    if (picture)
        picture->GetPictureInfo(&path, nullptr, nullptr, nullptr, nullptr);
    std::string extension = std::filesystem::path(path).extension().string();
    // The case is levelled so that ".JPG" passes too. The cast to unsigned char is needed because
    // tolower is undefined for negative values, which a plain char may hold.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Only a JPEG the user may write is turned in its file.
    if (!picture || (extension != ".jpg" && extension != ".jpeg") || !CanWriteFile(path.c_str())) {
        MessageBeep(0);
        if (m_playing)
            m_player->Play();
        return;
    }
    if (m_show)
        m_show->PauseMusic();
    m_player->Stop(0);
    // Set before the seeks below, so they show the slide without starting the player.
    m_playing = false;
    SeekToSlide(slide);
    RotateMediaFile(path.c_str(), picture->mediaId, direction ? kRotateClockwise : kRotateCounterClockwise, -1,
                    -1);
    // The slide and its thumbnail come from the turned file.
    picture->Close();
    picture->thumbnail.reset();
    if (g_mediaLibrary)
        g_mediaLibrary->UpdateMedia(picture, 1);
    // OnSlideChanged skips a slide that equals the one drawn last. Forgetting it lets the same
    // index be drawn again with its new thumbnail.
    m_sequence->ForgetDrawnSlide();
    Invalidate(FALSE);
    UpdateWindow();
    SeekToSlide(slide);
    UpdatePlayButton();
}

// Opens the pane above the bar with both show windows disabled, so that input goes to the pane. It
// does nothing for an import show, without a pane or when the pane is already open.
void CEnjoyWnd::ShowOptions()
{
    if (!m_options || !m_sequence || m_importShow || m_options->GetSafeHwnd())
        return;
    KillTimer(kHideTimer);
    StopForChange();
    if (m_show)
        m_show->EnableWindow(FALSE);
    EnableWindow(FALSE);
    if (!m_plainShow && m_show)
        m_show->PauseMusic();
    const int height = m_options->layout.height;
    try {
        if (!m_options->CreateAt(this, WS_POPUP, 5, m_barTop, -1, -1)) {
            // Undoes what was switched off above: both windows are enabled again, the slide is
            // sought and the hide timer restarted.
            OptionPaneClosed();
            return;
        }
    } catch (...) {
        OptionPaneClosed();
        return;
    }
    // The pane slides up out of the bar.
    for (int i = 0; i < height; i += 6) {
        if (!m_options->GetSafeHwnd())
            return;
        SetWindowPos(m_options->GetSafeHwnd(), nullptr, 5, m_barTop - i, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
        DispatchPendingMessages();
    }
    if (!m_options->GetSafeHwnd())
        return;
    SetWindowPos(m_options->GetSafeHwnd(), HWND_TOPMOST, 5, m_barTop - height, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
    if (modalOptions)
        m_options->RunModalLoop();
}

// The show window is enabled even if the bar is already gone. The bar is enabled before SetFocus,
// as a disabled window cannot take the focus.
void CEnjoyWnd::OptionPaneClosed()
{
    if (m_show)
        m_show->EnableWindow(TRUE);
    if (!GetSafeHwnd())
        return;
    EnableWindow(TRUE);
    SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetFocus();
    if (m_show)
        m_show->Invalidate(FALSE);
    if (m_sequence && m_sequence->HasTransitions() && m_duration < 3)
        m_duration = 3;
    UpdateDurationButtons();
    // The lengths follow the transitions and captions the pane may have changed.
    if (m_sequence) {
        // ShowOptions stopped the player but left m_playing set, so this seek also resumes a show
        // that was playing.
        const int slide = CurrentSlideForCommand();
        m_sequence->SetDefaultDurations(static_cast<std::uint32_t>(m_duration) * 1000u, 1000, 0);
        SeekToSlide(slide);
    }
    SetTimer(kHideTimer, static_cast<UINT>(m_hideDelay * 1000));
}

// ---- the show while importing

BOOL CEnjoyWnd::BeginImportShow(CWnd* frame)
{
    if (GetSafeHwnd())
        return FALSE;
    m_frame = frame;
    m_importShow = true;
    m_importDone = false;
    m_importFiles = 0;
    m_importedSlides = 0;
    return TRUE;
}

void CEnjoyWnd::SetImportFileCount(int files)
{
    m_importFiles = files;
    RedrawCounter();
}

// Does nothing outside an import show or before its window exists. An empty format clears the
// counter instead of showing a blank result of the formatting.
void CEnjoyWnd::RedrawCounter()
{
    if (!m_show || !m_importShow)
        return;
    char format[512];
    AppResources().LoadUIString(kCounterText, format);
    char text[600];
    std::snprintf(text, sizeof text, format, m_importFiles, m_importedSlides);
    m_show->SetSlideCounter(format[0] ? text : "");
    if (m_show->GetSafeHwnd())
        m_show->DrawSlideCounter();
}

// Returns 1 if the medium became a slide and 0 if it was refused or added nothing. Media need a
// path, an id of 0 or more, and one of the picture or video kinds tested below.
int CEnjoyWnd::AddImportedMedia(const char* path, MediaId id, int kind)
{
    if (!m_importShow || m_importDone || !path || !*path || id < 0)
        return 0;
    if (kind != eMediaPicture && kind != eMediaVideo && kind != eMediaVideoScene)
        return 0;
    SSlideSource medium{id, path, kind, false};
    if (!GetSafeHwnd()) {
        // The first medium starts the show.
        if (!StartShow(m_frame, {medium}, 0, 1))
            return 0;
        m_importedSlides = 1;
        RedrawCounter();
        return 1;
    }
    if (!m_sequence || !m_show)
        return 0;
    // Counts the slides already in the show, so the stop applies from the fourth one on.
    if (m_importedSlides > 2)
        StopForChange();
    const int before = m_sequence->GetClipCount();
    m_sequence->BuildShow({medium}, static_cast<std::uint32_t>(m_duration) * 1000u, nullptr);
    // BuildShow appends to the existing sequence; an unchanged clip count shows that the medium
    // gave no slide.
    if (m_sequence->GetClipCount() == before)
        return 0;
    m_sequence->FitPicturesTo(m_width, m_height);
    ++m_importedSlides;
    if (m_scrollBar)
        m_scrollBar->SetRange(0, std::max(0, m_sequence->GetClipCount() - 1), TRUE);
    // Also wakes a show that ran out of pictures: its end message was ignored with m_playing still
    // set, so it goes on with the new slide.
    if (m_playing && m_player && m_player->GetState() != CSequencePlayer::eRun)
        m_player->Play();
    RedrawCounter();
    return 1;
}

// True means the import may end. The bar then stays disabled and the show paused, since Exit
// closes it next.
bool CEnjoyWnd::AskEndImport()
{
    // The message box runs its own message loop, so the bar's timer goes on ticking; without this
    // the bar would slide away during the question.
    m_autoHide = false;
    if (pauseImport)
        pauseImport(2);
    const bool wasPlaying = m_playing;
    if (wasPlaying)
        TogglePlay();
    // The box disables just its owner, the show window. The bar is a window of its own and has to
    // be disabled by hand, or its buttons would still work.
    EnableWindow(FALSE);
    ShowControlPane();
    RedrawCounter();
    char text[512];
    AppResources().LoadUIString(kStopImportText, text);
    const int answer = MessageBoxA(m_show ? m_show->GetSafeHwnd() : m_hWnd, text, "Import",
                                   MB_ICONWARNING | MB_YESNO);
    if (answer == IDYES)
        return true;
    // The import and the show go on, playing.
    m_autoHide = true;
    if (pauseImport)
        pauseImport(0);
    if (!m_playing)
        TogglePlay();
    EnableWindow(TRUE);
    if (m_show)
        m_show->Invalidate(FALSE);
    return false;
}
