#pragma once

// Players of one library file played directly by the platform's media graph, without decoding it
// here: a video file, whose frames the graph hands over, and a sound file (CMusicPreviewPlayer,
// MusicPreviewPlayer.h, which shows a picture of its own). They play only the stretch the item's
// range selects and keep the sequence player's interface, so the player control bar drives them
// alike. A position thread reports every 50 ms.

#include "Main/sequence/player/SequencePlayer.h"
#include "Platform/media/MediaTypes.h"

#include <memory>
#include <mutex>
#include <string>

class CFilterGraph;
class CMediaItem;
class CRasterImage;

class CGraphPreviewPlayer : public CSequencePlayer
{
public:
    ~CGraphPreviewPlayer() override;

    int Rewind() override { return Stop(1), 1; }
    int SeekToEnd() override;
    // For t > 0 the graph must seek absolutely; paused at the item's start + t. 1, or 0.
    int SeekTo(std::uint32_t t, int draw) override;
    // Resumes, or builds the graph and plays from the start of the range (again when the
    // position has reached the play length). 0 when the file does not play.
    int Play() override;
    void Stop(int rewind) override;
    void Pause() override;
    // No stepping in a file played by the graph.
    int StepForward() override { return 0; }
    int StepBackward() override { return 0; }
    // volume = v + 1 clamped to 0 ... 100, then turned into the graph's attenuation.
    void SetVolume(int v) override;
    void SetOutputSize(int width, int height, int draw) override;
    void GetOutputSize(int* width, int* height) const override;
    void ReloadSource() override;

    // The item's range and the file's duration, 100-ns units.
    STREAM_TIME GetStart() const { return m_start; }
    STREAM_TIME GetLength() const { return m_length; }
    bool CanSeek() const;

protected:
    CGraphPreviewPlayer(CMediaItem* item, IPlayerOwner* owner);
    int OpenGraph();
    void ReadRange();
    void Cue();
    void Run() override;

    CMediaItem* m_item;
    std::string m_path;
    std::unique_ptr<CFilterGraph> m_graph;
    STREAM_TIME m_start = 0;
    STREAM_TIME m_length = 0;
    STREAM_TIME m_duration = 0;
    bool m_graphOpen = false;
};

class CVideoPreviewPlayer : public CGraphPreviewPlayer
{
public:
    CVideoPreviewPlayer(CMediaItem* item, IPlayerOwner* owner);
    ~CVideoPreviewPlayer() override;

    // A copy of the frame on show (null before any); for the window layer and the tests.
    std::unique_ptr<CRasterImage> CopyShownFrame() override;

protected:
    void OnFrame(const std::uint8_t* pixels, int width, int height, int pitch);

    std::mutex m_frameMutex;
    std::unique_ptr<CRasterImage> m_shown;
    friend class CGraphPreviewPlayer;
};
