#pragma once

// The timeline of one slideshow: one main clip per slide, with the transitions the show attaches.
// It tells the slideshow window when playback enters another slide, and draws the bar's strip of
// eleven thumbnails: the current slide in the middle cell, five neighbours on each side, scrolled
// smoothly when the show moves by up to five slides and redrawn when it jumps further.
//
// The render thread only reads frames (and posts the slide change); building the show and every
// strip drawing run on the UI thread.

#include "Main/library/items/MediaItem.h"
#include "Main/sequence/model/MediaSequence.h"
#include "Main/sequence/model/SequenceWatcher.h"
#include "Platform/base/WinTypes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class CImageBase;
class CRasterImage;

// A medium of the current list as the show takes it.
struct SSlideSource
{
    MediaId id = -1;
    std::string path;
    int kind = eMediaPicture; // eMediaKind
    bool unavailable = false; // its file cannot be used now
};

class CEnjoySequence : public CMediaSequence
{
public:
    static constexpr int kCells = 11;
    static constexpr int kSideCells = 5;

    // watcher: the slideshow window, told of slide changes (may be null).
    explicit CEnjoySequence(ISequenceWatcher* watcher);
    ~CEnjoySequence() override;

    // A seek makes its slide the current one.
    int Seek(std::uint32_t t) override;
    // Renders the frame, then tells the watcher when the position (main clip or transition, clip
    // index) differs from the one last reported. Render thread.
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;

    // The slides of the list in order: pictures for `pictureMs`, videos for their length; audio is
    // never a slide, and media whose file is unavailable are skipped until the first usable one.
    // *start (the list position to begin at) moves back by the media skipped before it (not below
    // 0). The slide count.
    int BuildShow(const std::vector<SSlideSource>& media, std::uint32_t pictureMs, int* start);
    int GetClipCount() const;
    MediaId SlideMediaId(int i) const { return GetClipMediaId(i); }
    // The show is seen on a screen of square pixels of that size: pictures keep their shape and,
    // fitted, fill it as far as they can; at their own size they are drawn 1:1, centred, and only
    // pictures larger than the screen are made smaller (a slide always shows its whole picture).
    void FitPicturesTo(int screenWidth, int screenHeight);
    // 1 fits the pictures to the screen, 0 shows them at their own size (videos are the player's).
    // Not while a reader runs.
    void SetDisplaySize(int fit);
    int GetDisplaySize() const { return m_fitPictures; }
    // Every transition type in turn between the slides that can take one (1000 ms); an empty list
    // removes them all.
    void ApplyTransitions(const std::vector<int>& types);
    // Where a show that begins at slide i starts: where the slide stands alone, after the transition
    // that leads into it (a video from its start), so that it is shown for its whole time.
    std::uint32_t SlideStartTime(int i) const;
    // The slide playing now (the slide after a transition); -1 before the first frame.
    int CurrentSlide() const { return m_slide.load(); }
    bool IsMissing(int i) const;
    void MarkMissing(int i);

    // ---- the strip
    // The owner's strip picture (5 x cell width + strip width + 12 wide), the strip's size and how
    // a part of the picture reaches the screen (its x offset in the picture).
    void SetStrip(CImageBase* picture, int stripWidth, int stripHeight, std::function<void(int offset)> show);
    static int CellWidthFor(int stripWidth) { return (stripWidth - 2) / kCells - 2; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    // full 1: the strip again in place (all of it when the slide moved); 0: scrolled from the slide
    // drawn last to the current one, animated for moves of up to five slides.
    void RedrawStrip(int full);
    // The next redraw draws every cell again (after a rotation).
    void ForgetDrawnSlide() { m_drawnIndex = -1; }
    int DrawnSlide() const { return m_drawnIndex; }
    int ScrollOffset() const { return m_scrollOffset; }
    // The slide under a point of the strip (x relative to its left edge, y to its top), or -1: the
    // middle cell, the gaps and the frame band give -1; the caller rejects slides out of range.
    int HitTestStrip(int x, int y, int stripWidth, int stripHeight) const;

    std::uint32_t backColor = 0xD3E0EA; // 0xRRGGBB
    int scrollStep = 8;
    int scrollDelay = 5; // ms between animation steps

protected:
    // What the library says of a medium; the tests answer for it.
    virtual bool IsFileUnavailable(MediaId id, const char* path);
    virtual bool IsOnRemovableDisc(MediaId id);
    // Gives the item its thumbnail from the library.
    virtual void LoadThumbnail(CMediaItem* item);
    // A new clip for a video file, or null when it cannot be read.
    virtual std::unique_ptr<CClip> MakeVideoClip(const SSlideSource& medium);

private:
    void DrawFullStrip();
    void DrawScrolledStrip();
    int DrawCell(int slide, bool release, bool highlight, int x, int y);
    void AnimateBack(int cells);
    void AnimateForward(int cells);
    void DrawHighlight(const RECT& rect);
    void Show(int offset);
    void Pause() const;

    ISequenceWatcher* m_watcher;
    std::atomic<int> m_slide{-1};
    int m_fitPictures = 1;
    int m_notifiedRole = -1;
    int m_notifiedIndex = -1;
    int m_drawnIndex = -1;
    int m_scrollOffset = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_stripWidth = 0;
    CImageBase* m_strip = nullptr;
    std::function<void(int)> m_show;
    std::unordered_set<const CClip*> m_missing;
    std::unique_ptr<CRasterImage> m_videoIcon;
    std::unique_ptr<CRasterImage> m_sceneIcon;
    std::unique_ptr<CRasterImage> m_missingIcon;
    std::unique_ptr<CRasterImage> m_discIcon;
};
