#pragma once

// The storyboard's sequence: six tracks that the storyboard view shows as a grid of cells (one per
// main-track clip, with its transition slots and markers), that the player plays and the movie
// output reads. Besides the sequence it keeps the selection (per-cell part flags and the range that
// covers them), the cell metrics the view lays out with, the feedback to the view while a player
// plays it, and the music extension from the editor's music list.
//
// Everything but ReadFrame runs on the UI thread; ReadFrame runs on the render thread and only
// tells the watcher and sets the atomic follow flag.

#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/SequenceWatcher.h"
#include "Main/sequence/model/timeline/MusicRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Part flags of a storyboard cell.
constexpr int kPartClip = 1;
constexpr int kPartTransitionBefore = 2;
constexpr int kPartTransitionAfter = 4;
constexpr int kPartText = 8;
constexpr int kPartEffect = 16;

class CStoryTimeline : public CMediaSequence
{
public:
    explicit CStoryTimeline(int trackCount = kMaxTracks);
    ~CStoryTimeline() override;

    // ---- CMediaSource
    int Seek(std::uint32_t t) override;
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;

    int GetClipCount() const;
    // 1 strip (the pane), 2 the full-window editor.
    void SetMode(int newMode) { mode = newMode; }

    // ---- selection
    // Sets or clears the part of cell index (on: widens the range to it).
    void SelectCell(int index, int on, int part);
    // 1 selected, 0 not, 2 when the clip has no such part (or there is no clip at index).
    int TestCellFlag(int index, int part) const;
    // The count of the range, and its first index (-1 none).
    int GetSelection(int* first) const;
    void ExtendSelection(int a, int b);
    // Every part of every cell unselected, no range.
    void ClearSelection();
    void ClearMarkerSelection();
    // The indices inside the range whose video, picture or text clip is selected.
    std::vector<int> GetSelectedClipIndices() const;
    void GetCellParts(int index, int* before, int* after, int* caption, int* effect) const;

    // ---- editing (UI thread, any reader stopped)
    // Splits the clip that plays at the position: its new index, or -1.
    int SplitCurrentClip();
    // Whether the clips of the indices join into one: consecutive pieces of one medium (a video's
    // pieces touching in time), no transition between them, no text clip.
    bool CanCombine(const std::vector<int>& indices) const;
    // 1, or -1 when the selected clips cannot be joined.
    int CombineSelectedClips();
    // 1, or -1 for no range; *failed set when a removal failed (the walk stopped there).
    int DeleteSelected(bool* failed = nullptr);
    void ClearStoryboard();
    // Moves the clips of the sorted indices before target; -1 on bad arguments. The moved block's
    // first index in *firstOut.
    int MoveClips(const std::vector<int>& indices, int target, int* firstOut);
    // Lays the music list after the music until the project's end; 0 with an empty list.
    int ExtendMusic();
    // The music track laid anew from the songs, end to end and over again until the project's
    // end: a song counts only when longer than ten frames, and is cut to whole frames and to what
    // is left. The songs become the music list. A song whose file is missing keeps its place (the
    // movie is silent there and names it, the songs after it keep their times): 0 then, else 1.
    int LayMusic(const std::vector<SMusicRecord>& songs);
    bool IsMusicLongEnough() const;
    // Whether the editor's "Split" button is to be enabled at the current position.
    bool CanSplitHere() const;
    void UpdateSplitCommand();
    void EnableCommand(const char* name, bool on);

    int IsClipFileAvailable(int index) const;
    double GetClipFrameRate(int index) const;
    std::string GetClipName(int index) const;

    // Takes every clip of the other timeline; the other gets this one's (a load swaps its result in).
    void SwapContent(CStoryTimeline& other);

    // ---- display state
    int firstVisible = 0;
    int visibleCount = 0;
    int selectionStart = -1;
    int selectionCount = 0;
    int mode = 1;
    // The storyboard view, told in mode 2 which clip plays (none while a movie export reads).
    std::atomic<ISequenceWatcher*> watcher{nullptr};
    std::atomic<int> postingMode{1}; // 2 while a movie export reads the timeline
    std::atomic<int> followFlag{1};
    int lastPostedPart = -1;
    int lastPostedClip = -1;
    int markerSelectionCount = 0;
    int lastMarker = -1;

    // The editor's command bar: enables a named button ("Copy", "Save", ...). Only called in mode 2.
    std::function<void(const char*, bool)> commandSink;
    // The picture behind text clips ("textclip.UI" of the skin); may be empty.
    std::string textClipBackground;
    // The editor's music list (empty when the editor has none).
    std::vector<SMusicRecord> musicList;

private:
    SClipAttachments* Cell(int index) const;
    CTransitionClip* TransitionAt(int track3Index) const;
    int RemoveTrack3(int index);
};
