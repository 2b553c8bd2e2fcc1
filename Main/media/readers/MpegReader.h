#pragma once

#include "Main/media/demux/MpegAudioStream.h"
#include "Main/media/readers/MpegTimeline.h"
#include "Platform/base/WidePath.h"
#include "Platform/base/WinTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class CByteStream;
class CMpegDemuxer;
class CMpegVideoDecoder;

// What opening a file measured of it: its display clock and length. Another reader of the same
// file (a piece split off a clip) can take it instead of reading the file's GOPs again.
struct SMpegFileMeasure
{
    SMpegTimeline timeline;
    int duration = 0;
    bool timeCodesUsable = false;
    int64_t fileSize = 0; // the file measured; a file of another size is measured anew
    int64_t videoStamp = -1; // the time stamp (90 kHz) where its display clock starts; -1 none
};

// Reads an MPEG-1/MPEG-2 video file (elementary video stream or program stream): opening,
// duration, seeking by time or one picture back, decoding pictures and taking audio portions.
// Times are milliseconds of display from the first GOP (time codes read as frame numbers, drop-frame
// aware; repeated fields and joined sequences counted as shown). Result codes: 0 success, 1 end of
// data (and, where said, any failure), E_FAIL failure. No exception leaves the reader. One thread
// at a time.
class CMpegReader
{
public:
    CMpegReader();
    ~CMpegReader();
    CMpegReader(const CMpegReader&) = delete;
    CMpegReader& operator=(const CMpegReader&) = delete;

    // 0; 1 when the file cannot be opened; E_FAIL without a sequence header or a positive duration.
    // The path is UTF-8; the wide form converts it once and does the same.
    HRESULT Open(const char* path);
    HRESULT Open(const CWidePath& path);
    // As Open, taking the file's clock and length from `known` (may be null) when it measured a
    // file of the same size.
    HRESULT Open(const char* path, const SMpegFileMeasure* known);
    void Close();
    // What Open measured or took (empty before a successful Open).
    SMpegFileMeasure Measurement() const;

    // The picture's display size (the decoder codes whole macroblocks, which may be larger).
    HRESULT GetFrameSize(int* width, int* height) const;
    // Pictures and planes handed out have the display size at the shift (each side >> shift);
    // bytesPerRow 0 is 4 x that width. DC images hold the macroblocks inside the display size.
    HRESULT SetOutputFormat(int shift, int formatCode, int bytesPerRow);
    // The size of the pictures and planes handed out at the current shift.
    HRESULT GetOutputSize(int* width, int* height) const;
    HRESULT GetFrameRate(double* rate) const;
    HRESULT GetVideoFormat(int* format) const;
    HRESULT IsMpeg2(int* mpeg2) const;
    HRESULT GetAspectRatioCode(int* code) const;
    // What the first sequence header declares: the bit rate in bit/s (0x3FFFF x 400 for a
    // variable-rate MPEG-1 stream) and the VBV buffer in bytes.
    HRESULT GetVideoRates(int64_t* bitRate, int* vbvBytes) const;
    HRESULT GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels);
    HRESULT SetAudioOutput(int portionSamples, int second);
    // The portion of the calls to come, near the one set up (at most twice it), keeping what is
    // buffered: frames whose sound is not a whole number of samples take one more now and then.
    HRESULT SetAudioPortion(int portionSamples);
    HRESULT EnableAudio(bool on);
    // The MPEG audio, AC-3 and LPCM streams of a program stream that start within its first
    // megabytes, in the order they first appear (none for an elementary stream), listed once per
    // file. E_FAIL before Open or for an index out of range.
    HRESULT GetAudioStreamCount(int* count);
    HRESULT GetAudioStream(int index, SMpegAudioStream* stream);
    // Decodes the listed stream at the index from the current position on (the audio buffered of
    // the stream played before is dropped); GetAudioInfo then describes it. Without a choice the
    // first stream met plays, LPCM of more than two channels passed over.
    HRESULT SelectAudioStream(int index);
    int GetDuration() const { return m_duration; }

    // 0, or 1 on any failure.
    HRESULT DecodeKeyFrame();
    HRESULT DecodeNextKeyFrame(uint8_t* picture);
    // Modes: 0 video only, 2 audio only, others both (the next picture, then a portion of audio
    // decoded ahead of it). A mode that decodes video answers 0 only with the next picture shown
    // (written to `picture` when given), one picture a call whatever the file's interleave:
    // pictures whose references are missing are decoded and passed over, and at the end of the
    // stream the last reference is shown; after the last picture it answers 1. With audio, each call fills a
    // portion of `pcm` (silence once the audio has ended while pictures remain); mode 2 answers 1
    // when less than a portion is left, E_FAIL without `pcm` or SetAudioOutput. After audio-only
    // calls the video resumes at the next GOP from where the audio was read.
    HRESULT DecodeFrame(int* decoded, uint8_t* picture, int16_t* pcm, int mode);
    // With the frame clock on, each DecodeFrame that decodes video stands for one frame of the
    // display clock from the position (its first picture's start, or the time sought): a picture
    // shown for more than a frame (repeated fields: film pulled down to 29.97) is given again for
    // each frame whose start it covers, `picture` left as it is and `*decoded` 2, the call's portion
    // of sound taken as ever. Off, every call shows the next picture.
    void SetFrameClock(bool on) { m_frameClock = on; }
    HRESULT DecodeIntraFrame(int16_t* y, int16_t* u, int16_t* v);
    HRESULT NextPicture(int kind);
    HRESULT OutputFrame(uint8_t* picture, int formatCode);
    HRESULT GetDecodedPlanes(uint8_t** y, uint8_t** u, uint8_t** v, bool decode);

    // Positions on the GOP at or after the time (clamped to the duration): 0, or 1.
    HRESULT SeekToFrame(int ms);
    // Exact: the key frame near the byte estimate of the time; otherwise the picture shown at the
    // time, which the next DecodeFrame shows (the last frame included).
    HRESULT SeekAndDecode(int ms, bool exact);
    // Positions so that the next DecodeFrame shows the picture shown before the last one shown (or
    // before the one a seek positioned on). E_FAIL at the first picture or before any.
    HRESULT StepBack();
    HRESULT SetStreamPosition(int64_t position);
    HRESULT GetPictureFilePosition(int64_t* position) const;
    HRESULT GetCurrentTime(int* ms) const;
    // Where the picture shown last, or that a seek stands on, starts to be shown (seconds of the
    // display clock), by the frame clock where its frame starts; E_FAIL when there is none.
    HRESULT GetShownStart(double* seconds) const;

    CMpegVideoDecoder* Decoder() const { return m_decoder.get(); }
    // Bytes read from the file since Open: what seeks and decoding cost.
    int64_t BytesRead() const;

private:
    // Where a picture lies on the display clock: its GOP (the decoder's GOP count) and its
    // temporal_reference, with its length in half frames.
    struct SPictureRef
    {
        int64_t gop = -1;
        int temporalReference = 0;
        int halves = 2;
    };
    struct SGopClock
    {
        int64_t gop = -1;
        int64_t startHalf = 0;
        std::array<uint8_t, 1024> halves{}; // by temporal_reference; 0 not seen yet
    };

    void MeasureLength();
    // The 90 kHz time stamp at which the display clock starts, from the first stamped picture of a
    // program stream; -1 without one. Leaves the demultiplexer anywhere.
    int64_t MeasureVideoStamp();
    // Drops the sound decoded before the picture shown at the new position, or puts silence in
    // front of sound that starts after it, by the time stamps.
    void AlignAudio();
    HRESULT SeekToHalf(int64_t target);
    HRESULT DecodeShownFrame(uint8_t* picture);
    // Whether the picture given out last is still shown at the start of the clock's next frame.
    bool ShownAtClock() const;
    // The clock after a picture was given out: on to the next frame, from the picture's own start
    // when the clock did not fall inside it (the position's first picture, time codes that jump).
    void ClockAfterShown();
    // Where the decoder converts a picture for `picture`: there, or the coded frame to crop from.
    uint8_t* ConversionTarget(uint8_t* picture);
    // The coded-size conversion buffer, made (zeroed) on first use.
    uint8_t* CodedFrame();
    void CropConverted(uint8_t* picture, int formatCode, bool bits24, int fromPitch, int toPitch);
    // One portion of audio into pcm: false when the audio has ended (with padWithSilence, false
    // only when nothing at all was left; the last samples are followed by silence).
    bool TakeAudio(int16_t* pcm, bool padWithSilence);
    int ParsePicture(int kind, bool fromNextGop);
    SPictureRef CurrentPicture();
    int64_t StartOf(const SPictureRef& picture) const;
    void ForgetPosition();
    int64_t HalvesPerSecond() const;
    int64_t BytesPerSecond() const;
    // A file position from which the first GOP is shown no later than the target (half frames)
    // and, when a few probes of the GOP time codes find one, less than a second before it.
    int64_t LocatePosition(int64_t target);
    static constexpr int kLocateProbes = 8;
    // Aimed that much before a target, the GOP found mostly has its I picture (which B pictures
    // of an open GOP precede on display) shown before the target too.
    static constexpr int64_t kLeadingHalves = 8;
    bool ListAudioStreams();

    class CCountingInput;
    std::unique_ptr<CByteStream> m_stream;
    std::unique_ptr<CCountingInput> m_input;
    std::unique_ptr<CMpegDemuxer> m_demuxer;
    std::unique_ptr<CMpegVideoDecoder> m_decoder;
    int m_audioPortion = 0, m_audioSecond = 0;
    // The decoded sound's rate and channels (known once GetAudioInfo answered), the display
    // clock's start as a time stamp, and whether the sound is to be lined up with the picture by
    // the stamps (after opening and after a seek).
    int m_soundRate = 0, m_soundChannels = 0;
    int64_t m_videoStamp = -1;
    bool m_alignAudio = false;
    int m_alignMs = -1; // the time a seek asked for, where the sound then starts (-1: the picture's)
    bool m_alignFromStart = false; // the lining up pending is the one at the file's start
    // Output: the display part of the decoder's coded frames, converted into m_codedFrame and
    // copied out when the two sizes differ.
    int m_outputWidth = 0, m_outputHeight = 0;
    int m_outputFormat = 0, m_outputPitch = 0, m_codedPitch = 0;
    bool m_outputBits24 = false;
    bool m_crop = false;
    bool m_rowsOnly = false; // the crop leaves out rows only, which the decoder does not convert
    std::vector<uint8_t> m_codedFrame;
    size_t m_codedFrameBytes = 0;
    std::vector<uint8_t> m_planes[3];
    std::vector<int16_t> m_dc[3];
    std::vector<SMpegAudioStream> m_audioStreams;
    bool m_audioListed = false;
    int m_duration = 0;
    int64_t m_fileSize = 0;
    bool m_timeCodesUsable = false; // the duration came from them, so seeks can probe them
    SMpegTimeline m_timeline;
    // The display clock of the pictures around the position: the last GOPs seen (a reference
    // is shown up to two GOPs after its own when GOPs hold one picture).
    SGopClock m_gops[4];
    SPictureRef m_parsed;        // the picture NextPicture stands on
    bool m_pending = false;      // it is parsed and not decoded yet
    SPictureRef m_reference;     // the last reference picture decoded (shown after the next one)
    int64_t m_shownStart = -1;   // display start (half frames) of the picture last shown or sought
    int m_shownHalves = 2;       // and its display length
    bool m_shownOut = false;     // it has been given out since the position was taken
    bool m_frameClock = false;
    int64_t m_clockHalf = -1;    // the start of the next frame of the display clock; -1 not known
    bool m_flushPending = false; // the stream has ended; the last reference is still to be shown
    bool m_ended = false;        // and it has been shown
    bool m_audioEnded = false;   // the file holds no audio after the position
    bool m_audioOnlyRead = false; // audio-only decoding moved the position since the last video
    int m_seekMs = 0;            // SeekToFrame's target, the current time until the next GOP
    int64_t m_seekGop = -1;
};