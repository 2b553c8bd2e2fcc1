/*
 * Plays a media source into the owner's window: a render thread reads frame after frame, writes
 * the sound to a segmented output, draws the picture and posts the position to the owner. Calls
 * that move or reopen the source end that thread first, because source and frame buffer are used
 * without a lock; pausing and resuming only change the state it polls. Opening is lazy and shows
 * the first frame, and a seek reads and draws a single frame on the caller's thread. In storyboard
 * mode a separate music player is sought, started, paused and stopped along with the pictures. The
 * picture last shown can be kept as a copy for other readers, under a mutex of its own.
 */
#include "Main/sequence/player/SequencePlayer.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/io/Trace.h"
#include "Main/media/sound/SoundOutput.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/player/FrameIntervalRecord.h"
#include "Main/sequence/player/PlayerOwner.h"
#include "Main/sequence/player/SequenceMusicPlayer.h"
#include "Platform/media/AutoResetEvent.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace {
constexpr int kSeekAudioBytes = 40000;
constexpr int kFrameAudioBytes = 65536;
// Segment numbers in Run go from 0 to 5 and wrap round by this count.
constexpr int kSegments = 6;
} // namespace

CSequencePlayer::CSequencePlayer(CMediaSource* source, int mode, IPlayerOwner* owner)
    : m_source(source), m_mode(mode), m_owner(owner)
{
    if (m_owner)
        m_owner->GetPresentSize(&m_presentWidth, &m_presentHeight);
}

// The thread goes first, as it uses the frame and the source. A derived class with its own Run
// must end the thread in its own destructor, because its members are already gone when this one
// runs.
CSequencePlayer::~CSequencePlayer()
{
    StopThread();
    m_music.reset();
    m_frame.reset();
}

void CSequencePlayer::Report(std::uint32_t ms, std::uint32_t interval)
{
    if (m_owner)
        m_owner->PostPosition(ms, interval);
}

// In milliseconds and never 0: without a source, or when the source gives 0, it is 40, which is 25
// frames a second.
std::uint32_t CSequencePlayer::GetFrameInterval()
{
    const std::uint32_t interval = m_source ? m_source->GetFrameInterval() : 40;
    return interval ? interval : 40;
}

void CSequencePlayer::StopThread()
{
    if (!m_thread.joinable())
        return;
    std::unique_lock lock(m_waitMutex);
    // Changed under the mutex the waits in Run use, so the wake-up cannot fall between their test
    // of the state and their sleep.
    m_state = eStop;
    m_wake.notify_all();
    if (!m_wake.wait_for(lock, std::chrono::milliseconds(kStopWaitMs), [&] { return m_threadDone; }))
        TraceMessage(0, "Render thread did not stop within %d ms", kStopWaitMs);
    // Run takes this mutex to report its end; joining a late thread with the mutex still held
    // would block both for good.
    lock.unlock();
    // Never killed: a hung thread is reported above and still waited for.
    m_thread.join();
}

// Only the size varies. The sound is always asked for as 48000 Hz, 16-bit, two channels, and the
// pictures at 25 a second.
MediaFormat PlayerRequest(int width, int height)
{
    MediaFormat request{};
    request.width = width;
    request.height = height;
    request.frameRate = 25.0;
    request.imageKind = 0;
    request.sourceKind = 0;
    request.streamKind = -1;
    request.tvStandard = eTvPal;
    request.channels = 2;
    request.sampleRate = 48000;
    request.bits = 16;
    request.audioKind = 2;
    return request;
}

int CSequencePlayer::OpenSource(int draw)
{
    if (m_opened)
        return 1;
    if (!m_source)
        return 0;
    m_request = PlayerRequest(m_outputWidth, m_outputHeight);
    if (!m_source->Open(eOpenPreview, &m_request, 0, 0xFFFFFFFFu, nullptr, nullptr) ||
        !m_source->Prepare(0, m_position.load(), m_mode, 0))
        return 0;
    // Set before SeekTo, which calls OpenSource itself: the flag makes that inner call return at
    // once instead of opening again without end.
    m_opened = true;
    // Made before the SeekTo below, so that the first seek already reaches the music.
    if (m_mode == eModeStoryboard && m_musicSequence)
        m_music = std::make_unique<CSequenceMusicPlayer>(m_musicSequence->GetTrack(kMusicTrack), 0);
    SeekTo(0, draw);
    // The read inside SeekTo may have moved the position past 0; Play takes 0 as the sign to start
    // from the beginning.
    m_position = 0;
    return 1;
}

// Makes sure m_frame fits the source's frame size, reusing the buffer while the size stays the
// same. An unknown size becomes 320 x 240, and a storyboard frame larger in either direction is
// cut to that too: 720 x 576 gives 320 x 240.
bool CSequencePlayer::MakePictures()
{
    if (m_noImages)
        return false;
    int w = 0, h = 0;
    m_source->GetFrameSize(&w, &h);
    if (w <= 0)
        w = 320;
    if (h <= 0)
        h = 240;
    if (m_mode == eModeStoryboard && (w > 320 || h > 240)) {
        w = 320;
        h = 240;
    }
    if (!m_frame || m_frame->width != w || m_frame->height != h) {
        m_frame = CRasterImage::CreateFilled(w, h, 32, nullptr);
        if (!m_frame)
            return false;
    }
    return true;
}

// Ends any playing, opens the source if needed, then moves it and, with draw set, reads and shows
// one frame. Playing does not resume by itself. A source of zero length shows black, reports 0 and
// returns 0.
int CSequencePlayer::SeekTo(std::uint32_t t, int draw)
{
    StopThread();
    if (!OpenSource(1))
        return 0;
    const std::uint32_t duration = m_source->GetDuration();
    if (duration == 0) {
        if (draw && MakePictures()) {
            FillImageRect(m_frame.get(), 0, 0, m_frame->width, m_frame->height, 0);
            DrawFrame(m_frame.get());
        }
        Report(0, 0);
        return 0;
    }
    const std::uint32_t interval = GetFrameInterval();
    if (t < duration) {
        // One interval ahead needs no seek, since the next read carries on from there: at 400 with
        // 40 ms frames, 440 is simply read. When a seek fails, only video mode takes t as the
        // position and tells the owner.
        if (t != m_position.load() + interval && !m_source->Seek(t)) {
            if (m_mode == eModeVideo) {
                m_position = t;
                if (m_owner)
                    m_owner->NotifySlideChanged();
            }
            return 0;
        }
        m_position = t;
    } else {
        // A source shorter than one frame goes back to 0 instead of wrapping below it.
        m_position = duration;
        // The position stands at the end while the source goes back one frame, so that there is
        // still a picture to read: 10000 ms with 40 ms frames seeks to 9960.
        m_source->Seek(duration > interval ? duration - interval : 0);
    }
    if (!draw)
        return 1;
    if (!MakePictures())
        return 0;
    // The read fills this as well, but a single frame is shown without sound, so it is dropped.
    std::vector<std::uint8_t> audio(kSeekAudioBytes);
    m_source->GetSegmentMode();
    int videoBytes = 0, audioBytes = 0, repeat = 0;
    std::uint32_t position = m_position.load();
    if (m_source->ReadFrame(m_frame.get(), 0, &videoBytes, audio.data(), kSeekAudioBytes, &audioBytes, nullptr,
                            &position, &repeat, nullptr) >= 0)
        m_position = position;
    DrawFrame(m_frame.get());
    // Must follow DrawFrame, which decides whether the centred picture or the plain frame is the
    // one on show.
    KeepShown(ShownPicture());
    // Stops the music thread too; it starts again with the next Play.
    if (m_music)
        m_music->Seek(t);
    Report(t, 40);
    return 1;
}

int CSequencePlayer::Rewind()
{
    const int result = SeekTo(0, 1);
    m_position = 0;
    return result;
}

int CSequencePlayer::SeekToEnd() { return m_source ? SeekTo(m_source->GetDuration(), 1) : 0; }

// A live thread, paused or not, is only told to run. Otherwise the finished thread is joined, the
// source opened if needed and a new thread started from the current position.
int CSequencePlayer::Play()
{
    {
        std::lock_guard lock(m_waitMutex);
        if (m_thread.joinable() && !m_threadDone) {
            m_state = eRun;
            m_wake.notify_all();
            if (m_music)
                m_music->Play(m_position.load());
            return 1;
        }
    }
    // A thread that ran to its end is still joinable, and assigning a new std::thread over it
    // would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    if (!OpenSource(1))
        return 0;
    const std::uint32_t duration = m_source->GetDuration();
    // Showing the first frame has already read it from the source, so playing from 0 needs a seek
    // back. From the end it starts over; from elsewhere it goes on where the last read stopped.
    if (duration > 0 && (m_position.load() == 0 || m_position.load() >= duration)) {
        m_position = 0;
        if (!m_source->Seek(0))
            return 0;
    }
    {
        std::lock_guard lock(m_waitMutex);
        // Both are set before the thread starts: Run would leave its loop at once on an old eStop.
        m_state = eRun;
        m_threadDone = false;
    }
    m_thread = std::thread([this] { Run(); });
    if (m_music)
        m_music->Play(m_position.load());
    return 1;
}

// The music stops in either case; without rewind the picture position stays where the thread left
// it.
void CSequencePlayer::Stop(int rewind)
{
    StopThread();
    if (m_opened && rewind) {
        SeekTo(0, 1);
        m_position = 0;
    }
    if (m_music)
        m_music->Stop();
}

void CSequencePlayer::Pause()
{
    std::lock_guard lock(m_waitMutex);
    if (m_thread.joinable() && !m_threadDone) {
        m_state = ePause;
        m_wake.notify_all();
    }
    if (m_music)
        m_music->Pause();
}

int CSequencePlayer::StepForward()
{
    if (!m_source)
        return 0;
    // Limited to the duration, where SeekTo shows the last frame.
    return SeekTo(std::min(m_position.load() + GetFrameInterval(), m_source->GetDuration()), 1);
}

int CSequencePlayer::StepBackward()
{
    const std::uint32_t interval = GetFrameInterval();
    // Goes back two intervals: from 400 with 40 ms frames to 320. Below 80 the subtraction could
    // wrap, so it goes to the start instead.
    if (m_position.load() >= 2 * interval)
        return SeekTo(m_position.load() - 2 * interval, 1);
    const int result = SeekTo(0, 1);
    m_position = 0;
    return result;
}

void CSequencePlayer::SetVolume(int v)
{
    // 99 gives 100, -1 gives 0 and 150 stays at 100. The flag follows the value, so Run picks up
    // the new one with its next frame.
    m_volume = std::clamp(v + 1, 0, 100);
    m_volumeChanged = true;
    if (m_music)
        m_music->SetVolume(m_volume);
}

void CSequencePlayer::SetOutputSize(int width, int height, int draw)
{
    StopThread();
    m_outputWidth = width;
    m_outputHeight = height;
    WindowSized();
    // Makes OpenSource send a new request with the new size. Reopening also starts again at
    // position 0.
    m_opened = false;
    m_frame.reset();
    OpenSource(draw);
}

void CSequencePlayer::GetOutputSize(int* width, int* height) const
{
    if (width)
        *width = m_outputWidth;
    if (height)
        *height = m_outputHeight;
}

void CSequencePlayer::ReloadSource()
{
    StopThread();
    m_opened = false;
    m_frame.reset();
    if (m_source)
        m_source->Close();
    OpenSource(1);
}

// While playing, the frame buffer belongs to the render thread, so only a flag is left for its
// next picture. Otherwise the frame is read again by a seek to the current position, which fails
// for an unopened or empty source.
bool CSequencePlayer::RedrawShownFrame()
{
    {
        std::lock_guard lock(m_waitMutex);
        if (m_thread.joinable() && !m_threadDone && m_state.load() == eRun) {
            m_redraw = true;
            return true;
        }
    }
    if (!m_opened || !m_source || m_source->GetDuration() == 0)
        return false;
    return SeekTo(m_position.load(), 1) != 0;
}

void CSequencePlayer::DrawFrame(CImageBase* frame)
{
    int width = 0, height = 0;
    {
        // The size is copied out so that the mutex is not held while the owner presents.
        std::lock_guard lock(m_presentMutex);
        width = m_presentWidth;
        height = m_presentHeight;
    }
    if (!m_owner || !frame || width <= 0 || height <= 0)
        return;
    // Centring needs a frame smaller in both directions: 320 x 240 in 640 x 480 is centred, 320 x
    // 480 is scaled. The choice is kept for ShownPicture.
    m_drewCentred = m_centred.load() && frame->width < width && frame->height < height;
    if (m_drewCentred) {
        // At its own size on black: the area's picture is made whole, so that no part of an
        // earlier, larger frame stays in the margins.
        if (!m_centredPicture || m_centredPicture->width != width || m_centredPicture->height != height ||
            m_centredPicture->bpp != frame->bpp)
            m_centredPicture = std::make_unique<CRasterImage>(width, height, frame->bpp);
        RECT placed{};
        FitRectShrink(frame->width, frame->height, width, height, &placed);
        FillOutsideRect(m_centredPicture.get(), placed.left, placed.top, placed.right - placed.left,
                        placed.bottom - placed.top, 0);
        ConvertImage(m_centredPicture.get(), &placed, frame, nullptr);
        m_owner->Present(m_centredPicture.get(), 0, 0, width, height);
        return;
    }
    // Scaled to the area, keeping the frame's own shape.
    RECT placed{};
    FitRect(frame->width, frame->height, width, height, &placed);
    m_owner->Present(frame, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top);
    // In a slideshow the bars beside a frame of another shape than the screen go black: an earlier
    // picture that filled more of it (a photo before a video slide) must not stay in them.
    if (m_mode != eModeSlideshow)
        return;
    // Left, right, top and bottom. A picture placed from 240 to 1680 across the full height of a
    // 1920 x 1080 area gives two side bars 240 wide; the top and bottom ones have no height and
    // are skipped.
    const RECT bars[] = {{0, 0, placed.left, height},
                         {placed.right, 0, width, height},
                         {placed.left, 0, placed.right, placed.top},
                         {placed.left, placed.bottom, placed.right, height}};
    for (const RECT& bar : bars)
        if (bar.right > bar.left && bar.bottom > bar.top) {
            // Made once and stretched over each bar.
            if (!m_black)
                m_black = CRasterImage::CreateFilled(4, 4, 32, nullptr);
            m_owner->Present(m_black.get(), bar.left, bar.top, bar.right - bar.left, bar.bottom - bar.top);
        }
}

CImageBase* CSequencePlayer::ShownPicture()
{
    if (m_drewCentred)
        return m_centredPicture.get();
    return m_frame.get();
}

void CSequencePlayer::WindowSized()
{
    int width = 0, height = 0;
    // The owner is asked before the mutex is taken. Without an owner the size becomes 0 x 0, and
    // DrawFrame draws nothing.
    if (m_owner)
        m_owner->GetPresentSize(&width, &height);
    std::lock_guard lock(m_presentMutex);
    m_presentWidth = width;
    m_presentHeight = height;
}

// Copies the picture just drawn into m_shown, but only after CopyShownFrame has asked once, so
// that playing costs no copy nobody wants. Two buffers change places: the new copy is filled
// outside the lock, and the one it replaces becomes the spare.
void CSequencePlayer::KeepShown(CImageBase* frame)
{
    if (!m_keepShown.load() || !frame)
        return;
    std::uint8_t* bits = nullptr;
    if (FAILED(frame->Lock(&bits)) || !bits) {
        frame->Unlock();
        return;
    }
    // Copied into the buffer the copy before last used, so that a playing frame allocates nothing.
    std::unique_ptr<CRasterImage> copy = std::move(m_shownSpare);
    // The spare is missing on the first calls and of no use after a change of size or depth.
    if (!copy || copy->width != frame->width || copy->height != frame->height || copy->bpp != frame->bpp)
        copy = std::make_unique<CRasterImage>(frame->width, frame->height, frame->bpp);
    if (copy->pixels)
        for (int y = 0; y < frame->height; ++y)
            std::memcpy(copy->pixels + static_cast<std::ptrdiff_t>(y) * copy->pitch,
                        bits + static_cast<std::ptrdiff_t>(y) * frame->pitch,
                        static_cast<std::size_t>(std::min(copy->pitch, frame->pitch)));
    frame->Unlock();
    {
        std::lock_guard lock(m_shownMutex);
        m_shown.swap(copy);
    }
    m_shownSpare = std::move(copy);
}

// Switches the keeping on and returns a copy the caller owns. If the first call comes while a
// thread renders, the result is null until that thread has drawn its next picture.
std::unique_ptr<CRasterImage> CSequencePlayer::CopyShownFrame()
{
    if (!m_keepShown.exchange(true)) {
        // The first call: while no thread renders, the frame buffer is the one on show.
        std::lock_guard lock(m_waitMutex);
        // The buffer may be read here only because the thread is done; m_waitMutex keeps Play from
        // starting one meanwhile.
        if (m_threadDone && m_frame)
            KeepShown(ShownPicture());
    }
    std::lock_guard lock(m_shownMutex);
    if (!m_shown || !m_shown->pixels)
        return nullptr;
    auto copy = std::make_unique<CRasterImage>(m_shown->width, m_shown->height, m_shown->bpp);
    if (copy->pixels)
        std::memcpy(copy->pixels, m_shown->pixels, static_cast<std::size_t>(m_shown->size));
    return copy;
}

// The render thread: each pass reads one frame with its sound, hands the sound on, then shows the
// picture. With sound, the wait for a free segment sets the pace; without it, the clock does. It
// ends on a stop, a failed read or the end of the source.
void CSequencePlayer::Run()
{
    // Declared before the sound output, which is given its address, so it is destroyed after it.
    CAutoResetEvent event;
    std::unique_ptr<CSoundOutput> sound;
    int soundRate = -1;
    std::uint32_t soundInterval = 0;
    std::uint32_t segmentBytes = 0;
    int segment = 0;
    std::vector<std::uint8_t> audio(kFrameAudioBytes);
    // Frames carry a fraction of a segment more or less; what is over waits here for the next one.
    std::vector<std::uint8_t> carry;
    auto running = [&] { return m_state.load() == eRun; };
    while (m_state.load() != eStop) {
        if (m_state.load() == ePause) {
            if (sound && sound->IsPlaying())
                sound->Pause();
            std::unique_lock lock(m_waitMutex);
            // Wakes early when the state changes; the 500 ms only limit a single sleep.
            m_wake.wait_for(lock, std::chrono::milliseconds(500), [&] { return m_state.load() != ePause; });
            continue;
        }
        if (sound && !sound->IsPlaying())
            sound->Play();
        m_source->GetSegmentMode();
        MakePictures();
        const auto began = std::chrono::steady_clock::now();
        int videoBytes = 0, audioBytes = 0, compressed = 0, repeat = 0;
        std::uint32_t position = 0, interval = 0;
        const int result = m_source->ReadFrame(m_frame.get(), 0, &videoBytes, audio.data(), kFrameAudioBytes,
                                               &audioBytes, &compressed, &position, &repeat, &interval);
        // Position 0 without sound counts as a failure too, and the position goes back to 0 before
        // the owner is told.
        if (result < 0 || (audioBytes == 0 && position == 0)) {
            m_position = 0;
            if (m_owner)
                m_owner->PostFailed();
            break;
        }
        // Keeps the division for the frame rate below from dividing by 0.
        if (interval < 1)
            interval = 1;
        const int rate = m_source->GetSampleRate();
        // Rate and frame length are settled when the output opens, so a change in either needs a
        // new one. The carried bytes belong to the old format and go with it.
        if (interval != soundInterval || rate != soundRate || !sound) {
            if (sound)
                sound->Stop();
            sound.reset();
            carry.clear();
            MediaFormat format;
            m_source->GetFormat(&format);
            // When the format names no rate, it follows from the interval: 40 ms gives 25.
            const double fps = format.frameRate > 0 ? format.frameRate : 1000.0 / interval;
            auto made = std::make_unique<CSoundOutput>(nullptr);
            if (rate > 0 && SUCCEEDED(made->Open(&event, format.outChannels > 0 ? format.outChannels : 2, rate,
                                                 format.outBits > 0 ? format.outBits : 16, fps))) {
                made->FillSilence(format.outBits > 0 ? format.outBits : 16);
                made->SetVolume(m_volume);
                segment = kSegments - 1;
                segmentBytes = made->GetSegmentBytes();
                made->Play();
                sound = std::move(made);
            }
            soundInterval = interval;
            soundRate = rate;
        }
        if (sound && m_volumeChanged.exchange(false))
            sound->SetVolume(m_volume);
        if (audioBytes > 0 && rate > 0 && sound && segmentBytes > 0) {
            carry.insert(carry.end(), audio.begin(), audio.begin() + audioBytes);
            // With segments of 7680 bytes, 8000 bytes of sound fill one and leave 320 for the next
            // frame. A pause or stop ends the loop, and after a pause the rest is still there.
            while (carry.size() >= segmentBytes && running()) {
                bool signalled = false;
                // Waits in steps of 100 ms, so that a stop or pause is noticed even if no signal
                // comes.
                while (!signalled && running())
                    signalled = event.Wait(100);
                if (!signalled)
                    break;
                int next = segment;
                // The segment being played must not be overwritten: if 0 is next and playing, 5 is
                // written instead, and 0 comes next again.
                if (next == sound->GetPlaySegment())
                    next = (next + kSegments - 1) % kSegments;
                sound->WriteSegment(carry.data(), next);
                segment = (next + 1) % kSegments;
                carry.erase(carry.begin(), carry.begin() + segmentBytes);
            }
        } else if (!sound || rate == 0) {
            const auto spent = std::chrono::steady_clock::now() - began;
            // The time spent reading is taken off: 15 ms of a 40 ms frame leaves 25 to wait. A
            // change of state ends the wait.
            const auto rest = std::chrono::milliseconds(soundInterval) - spent;
            if (rest > std::chrono::milliseconds(0)) {
                std::unique_lock lock(m_waitMutex);
                m_wake.wait_for(lock, rest, [&] { return !running(); });
            }
        }
        if (videoBytes > 0) {
            m_position = position;
            m_still = repeat != 0;
            // A repeated picture is not drawn again unless a redraw was asked for. The flag is
            // tested first, so a new picture also uses up the request.
            if (m_redraw.exchange(false) || !m_still) {
                DrawFrame(m_frame.get());
                KeepShown(ShownPicture());
            }
            if (m_record)
                m_record->Presented(position, interval);
            Report(position, interval);
        }
        if (position >= m_source->GetDuration()) {
            // Back to 0, so that the next Play starts from the beginning.
            m_position = 0;
            if (m_owner)
                m_owner->PostEnded(position);
            break;
        }
    }
    if (sound) {
        sound->Stop();
        sound->Close();
    }
    // Done is set under the mutex as the last step, after the sound is closed; StopThread and Play
    // rely on it to tell a finished thread from a live one.
    std::lock_guard lock(m_waitMutex);
    m_state = eStop;
    m_threadDone = true;
    m_wake.notify_all();
}
