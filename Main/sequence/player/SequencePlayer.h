#pragma once

// Plays a media source (a sequence, or one library item) on a render thread of its own: frames
// are read one by one, each frame's sound goes into one segment of the six-segment sound output
// whose notifications pace the frames, and the pictures go to the owner, which shows them
// (IPlayerOwner::Present). The owner plays, pauses, stops, seeks and steps from the UI thread;
// every seek or step stops the render thread first. Stopping is cooperative: a state word,
// interruptible waits, a join.

#include "Main/media/readers/MediaSource.h"
#include "Platform/base/WinTypes.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CFrameIntervalRecord;
class CImageBase;
class CRasterImage;
class CMediaSequence;
class CSequenceMusicPlayer;
class IPlayerOwner;

// What a player asks of its source: pictures of the given size at 25 a second, 48 kHz 16-bit
// stereo sound.
MediaFormat PlayerRequest(int width, int height);

class CSequencePlayer
{
public:
    enum eMode
    {
        eModeSlideshow = 0,
        eModeStoryboard = 1, // the music track plays beside the render thread
        eModeVideo = 2,
        eModeItem = 3,
    };
    enum eState
    {
        eRun = 0,
        ePause = 1,
        eStop = 2,
    };
    // How long Stop waits before it reports the render thread as hung (it still waits for it).
    static constexpr int kStopWaitMs = 40000;

    // owner: where reports and pictures go (null: nowhere). The source is not owned.
    CSequencePlayer(CMediaSource* source, int mode, IPlayerOwner* owner);
    virtual ~CSequencePlayer();
    CSequencePlayer(const CSequencePlayer&) = delete;
    CSequencePlayer& operator=(const CSequencePlayer&) = delete;

    virtual int Rewind();
    virtual int SeekToEnd();
    // Stops the thread, positions the source at t and, with draw, shows that frame. 1, or 0.
    virtual int SeekTo(std::uint32_t t, int draw);
    // Resumes a paused thread or starts one (from 0 when at the end). 0 when the source refuses.
    virtual int Play();
    virtual void Stop(int rewind);
    virtual void Pause();
    virtual int StepForward();
    virtual int StepBackward();
    // volume = v + 1, clamped to 0 ... 100.
    virtual void SetVolume(int v);
    virtual void SetOutputSize(int width, int height, int draw);
    virtual void GetOutputSize(int* width, int* height) const;
    std::uint32_t GetPosition() const { return m_position.load(); }
    virtual void ReloadSource();
    // The owner's area lost its picture (exposed, resized): the frame on show is drawn again, at once
    // when no thread renders, else by the render thread with its next frame (a still picture is
    // otherwise drawn only once). False when there is no frame to draw. UI thread.
    bool RedrawShownFrame();
    int GetState() const { return m_state.load(); }
    int GetVolume() const { return m_volume; }
    bool IsStill() const { return m_still; }
    std::uint32_t GetFrameInterval();
    // The owner's area changed size: its new size is asked (GetPresentSize) and frames are fitted
    // into it. UI thread.
    void WindowSized();
    // The display-size switch: set, a frame smaller than the area is shown at its own size in the
    // middle of a black area; cleared, every frame is scaled to fit the area. Takes effect
    // from the next frame drawn.
    void SetCentred(bool centred) { m_centred = centred; }
    bool IsCentred() const { return m_centred.load(); }
    // A copy of the last frame drawn (null before any): what the area shows (a frame shown at its
    // own size, with its black margins), without reading the screen. UI thread.
    virtual std::unique_ptr<CRasterImage> CopyShownFrame();
    // For the storyboard: the sequence whose music track plays beside the pictures in mode 1.
    void SetMusicSequence(CMediaSequence* sequence) { m_musicSequence = sequence; }
    // Every frame the render thread puts on screen from now on is noted there (null: none). Not
    // owned; set while no thread runs.
    void SetFrameRecord(CFrameIntervalRecord* record) { m_record = record; }

protected:
    // The render thread.
    virtual void Run();
    // Shows the frame picture; the default has the owner present it fitted into its area.
    virtual void DrawFrame(CImageBase* frame);
    int OpenSource(int draw);
    bool MakePictures();
    void StopThread();
    void Report(std::uint32_t ms, std::uint32_t interval);

    CMediaSource* m_source;
    int m_mode;
    IPlayerOwner* m_owner;
    std::unique_ptr<CImageBase> m_frame;
    int m_outputWidth = 320;
    int m_outputHeight = 240;
    MediaFormat m_request;
    bool m_opened = false;
    bool m_still = false;
    bool m_noImages = false;
    int m_volume = 100;
    std::atomic<std::uint32_t> m_position{0};
    std::atomic<int> m_state{eStop};
    std::thread m_thread;
    std::mutex m_waitMutex;
    std::condition_variable m_wake;
    bool m_threadDone = true;
    // The size of the owner's area, asked on the UI thread.
    int m_presentWidth = 0;
    int m_presentHeight = 0;
    std::mutex m_presentMutex;
    std::atomic<bool> m_volumeChanged{false};
    std::atomic<bool> m_redraw{false};
    CMediaSequence* m_musicSequence = nullptr;
    CFrameIntervalRecord* m_record = nullptr;
    std::atomic<bool> m_centred{false};
    // The area's picture of a frame shown at its own size, when the last draw made one.
    std::unique_ptr<CRasterImage> m_centredPicture;
    std::unique_ptr<CRasterImage> m_black; // painted over the bars beside a fitted frame
    bool m_drewCentred = false;
    CImageBase* ShownPicture();
    std::unique_ptr<CSequenceMusicPlayer> m_music;
    // The frame last drawn, kept once someone asked for it (the render thread writes m_frame).
    std::mutex m_shownMutex;
    std::unique_ptr<CRasterImage> m_shown;
    std::unique_ptr<CRasterImage> m_shownSpare; // the one before, reused; only KeepShown touches it
    std::atomic<bool> m_keepShown{false};
    void KeepShown(CImageBase* frame);
};
