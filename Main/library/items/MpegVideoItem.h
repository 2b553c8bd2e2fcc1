#pragma once

// The video items: a video file, or a range of it, as a media item (file information, thumbnail,
// picture at a size) and as a timed source of frames and sound for the storyboard, the players and
// the movie output. CMpegVideoItem reads MPEG program and elementary streams and is the base of
// the family; CDShowVideoItem and CQuickTimeVideoItem replace its reader-specific operations and
// share its range, transition, caption, frame-rate conversion and composition. A video scene is a
// video item whose range is the scene. One thread at a time per item.
//
// Times of the source operations are ms from the range start; the range is kept in the file
// information record (range start, range length; file length the whole file).

#include "Main/library/items/MediaItem.h"
#include "Main/media/readers/MediaSource.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

class CEffectHandle;
class CMpegReader;
class CMpegStreamParser;
class CTransitionHolder;
struct SMpegFileMeasure;

class CMpegVideoItem : public CMediaItem, public CMediaSource
{
public:
    // Kind video, the format code of the extension, the range from the arguments (a length of -1
    // or 0 is taken to the end of the file once the file is opened); nothing open.
    CMpegVideoItem(const char* path, int rangeStart, int rangeLength);
    ~CMpegVideoItem() override;

    // The picture at range start + picture offset fitted into the box (the first key frame when
    // both are 0), made on the display when one is given; null when the file does not decode.
    std::unique_ptr<CImageBase> LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display) override;
    // Fills size and times, frame size, duration (as range length and file length), sound format
    // and frame rate x 1000, and, for a frame of at least minWidth x minHeight, the first frame
    // fitted into the box as the thumbnail: nonzero when a thumbnail exists.
    int MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight,
                      int minSeconds) override;

    // The range (ms): always true.
    virtual bool SetRange(int start, int length);
    virtual void GetRange(int* start, int* length) const;
    // The position (ms from the range start).
    virtual std::uint32_t GetPosition() const { return m_position; }

    // The clip's picture effect and caption, owned by the item; a new one replaces (deletes) the
    // old one. Called by the storyboard's clip editing once it lands.
    virtual void SetTransition(std::unique_ptr<CTransitionHolder> holder);
    virtual CTransitionHolder* GetTransition() const { return m_transition.get(); }
    virtual void ClearTransition();
    virtual void SetEffect(std::unique_ptr<CEffectHandle> effect);
    virtual CEffectHandle* GetEffect() const { return m_effect.get(); }
    virtual void ClearEffect();

    // The current frame: the item's own picture, or a new one that `made` then owns; null when
    // there is none.
    virtual CImageBase* GetFrameImage(std::unique_ptr<CImageBase>& made);

    // The file's clock and length as the open reader measured them; null while none is open.
    std::shared_ptr<const SMpegFileMeasure> FileMeasure() const;
    // A piece of the same file (a split) opens its reader with the clock and length measured by
    // the item it came from instead of reading the file's GOPs again; null measures as usual.
    void TakeFileMeasure(std::shared_ptr<const SMpegFileMeasure> measure) { m_knownMeasure = std::move(measure); }
    // The 96 x 96 thumbnail of the frame at the range start: false when the file does not open or
    // the start cannot be reached.
    virtual bool MakeStartThumbnail();
    // Scaled: the still picture (range start + picture offset) converted into the whole picture.
    // Not scaled: the frame fitted into the picture, drawn at its top-left, the rectangle reported.
    // 1 when drawn, else 0.
    int DrawStartFrame(CImageBase* picture, RECT* placed, int scaled);

    // ---- CMediaSource
    std::uint32_t GetDuration() override;
    // Only when the reader is open and the position lies inside the file: steps one picture back
    // for a step of one to two frame intervals, otherwise seeks (far beyond a second). 1 done.
    int Seek(std::uint32_t ms) override;
    std::uint32_t GetFrameInterval() override;
    int GetSampleRate() override;
    // Opens the reader for the request; mode 1 (pass-through) only for a file whose own format is
    // the request's, and reports the stretch between the entry points found. 0 when refused.
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    // Segment mode 0 or 2: decoding from the position, converting the frame rate to the
    // request's when `timing` is 1. Segment mode 1: pass-through of the opened stretch.
    int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) override;
    int GetSegmentMode() override { return m_segmentMode; }
    // Decoding: the next frame (repeated or dropped to meet the request's frame rate) composed
    // into the target picture with the picture effect and caption, and its sound block (16-bit
    // PCM; silence where the file gave none). Pass-through: the next coded picture and its sound
    // frames into the target buffer and the sound buffer (each of kUnitBufferBytes of the stream
    // parser). 1 after a frame, 0 when not prepared, -1 when the file is gone or a block is
    // larger than the caller's buffer (pass-through needs kUnitBufferBytes of each).
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override;
    int GetPreviewPicture(CImageBase* picture, RECT* placed, int flag) override
    {
        return DrawStartFrame(picture, placed, flag);
    }
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override { return eSourceMpegItem; }
    int GrabFrame(CImageBase* picture) override;
    // The shape the stream is shown at by its aspect ratio code: 1 the frame's size; MPEG-2's 2 4:3,
    // 3 16:9, 4 221:100; MPEG-1's the frame's size over its samples' shape; others 0:0. -2 for a
    // null output.
    int GetAspectRatio(int* x, int* y) override;

    // The source format as last opened (for the players' and the tests' eyes).
    const MediaFormat& GetSourceFormat() const { return m_sourceFormat; }

protected:
    // Opens the file's reader and fills the source format: nonzero when open.
    virtual int OpenReader();
    virtual void CloseReaders();
    // Decodes the next frame into the caller's surface (surface output) or the item's frame
    // picture, and its sound into the buffer when one is given: 0 a frame, 1 the end of the data,
    // negative a failure. *audioBytes: the block's bytes (0 without sound).
    virtual int DecodeNextFrame(CImageBase* surface, void* audioBuffer, int* audioBytes);
    // An output picture that shows the frame of the one before again (a rate converted upwards)
    // is about to be made from the frame picture.
    virtual void HoldPicture() {}
    // The picture the last frame was decoded into (surface output aside).
    virtual CImageBase* FramePicture() { return m_framePicture.get(); }
    // The display aspect the frame is drawn at (0:0 a plain scaled copy).
    virtual void GetDisplayAspect(int* a, int* b) const;
    // Draws the frame into the output: a plain scaled copy for conversion 3, else at the display
    // aspect with the picture effect and the caption at the current position.
    void ComposeFrame(CImageBase* frame, CImageBase* output);
    // The first steps of opening for a request: keeps it, chooses surface output and opens the
    // reader for decoding. False when the request is null or the reader does not open.
    bool BeginOpen(const MediaFormat* request);
    // A new frame picture of the source's size at the screen's depth: false without memory.
    bool MakeFramePicture();
    // Converts the picture the last seek decoded into the frame picture, if still pending.
    void ConvertSeekPicture();
    // The first steps of making a thumbnail: forgets the old one and fills size and file times;
    // false when the file cannot be opened.
    bool BeginThumbnail();
    // Records the frame size; for a frame of at least the minimum size also the duration as range
    // length and file length, and answers true.
    bool RecordFrame(int width, int height, std::int64_t durationMs, int minWidth, int minHeight);
    // Counts and position back to the start of a read after a seek to ms.
    void ResetCounts(std::uint32_t ms);
    // The file's range once its length is known: a range running past the end, or without a
    // length, ends at the end.
    void SettleRange(int fileLengthMs);
    // The file's frame rate as it is (29.97 is not 29: the rate conversion would drift).
    double SourceRateOr25() const;
    double TargetRate() const;
    // The sound samples (per channel) of the file's frame n counted from a seek: frame n holds
    // those from n x rate / fps to (n + 1) x rate / fps, so that frames keep the fraction and a
    // long clip's sound keeps to its pictures.
    int SoundSamplesOfFrame(std::int64_t frame) const;

    std::unique_ptr<CTransitionHolder> m_transition;
    std::unique_ptr<CEffectHandle> m_effect;
    MediaFormat m_sourceFormat;
    MediaFormat m_targetFormat;
    std::unique_ptr<CMpegReader> m_reader;
    std::shared_ptr<const SMpegFileMeasure> m_knownMeasure;
    std::unique_ptr<CMpegStreamParser> m_parser;
    std::int64_t m_passStart = 0;   // the copy's first picture shown (an open GOP's I picture)
    std::int64_t m_passGopTime = 0; // its GOP's
    std::uint64_t m_passPosition = 0;
    std::int64_t m_passLength = 0;  // to the GOP at or after its end
    std::int64_t m_passShown = 0;   // the pictures asked for, as a length
    int m_segmentMode = 2;
    int m_segmentValue = 0;
    int m_readState = 1; // 0 closed, 1 decoding, 2 pass-through
    int m_conversion = 0;
    bool m_sound = true;
    int m_soundRate = 44100; // of the sound handed out (44100 for the silence of a file without)
    double m_rateDifference = 0;    // target minus source rate; 0 without conversion
    // The frame picture's pixels when it is large enough for huge pages (null otherwise); declared
    // first, so the picture over them goes first.
    struct SFreePixels
    {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, SFreePixels> m_framePixels;
    std::unique_ptr<CImageBase> m_framePicture;
    std::uint32_t m_position = 0;
    int m_aspectCode = 2;
    std::int64_t m_outputCount = 0;
    std::int64_t m_decodedCount = 0;
    bool m_afterSeek = false;
    // How long before the time of the last seek the picture shown there began (s, under a frame).
    double m_seekPhase = 0;
    // The reader's decoded picture at the last seek, not yet converted into the frame picture.
    bool m_seekPicturePending = false;
    // The reader stands where the last seek put it, and seeking there again would change nothing.
    bool m_seekStanding = false;
    bool m_readerOpen = false;
    bool m_surfaceOutput = false;
    // Sound is decoded here first, so a caller's short buffer is never written past.
    std::vector<std::uint8_t> m_soundBlock;
};

// The TV standard of an MPEG stream: by its line count where that names one (480 and 240 NTSC,
// 576 and 288 PAL), else by its frame rate (25 and 50 PAL; 30, 29.97, 24, 23.976, 60 and 59.94
// NTSC), else the stream's own video_format (1 PAL, 2 NTSC); PAL when nothing tells.
eTvSystem MpegTvStandard(int height, double frameRate, int videoFormat);
