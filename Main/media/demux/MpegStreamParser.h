#pragma once

// Cuts an MPEG-1 file (a pack-multiplexed program stream with MPEG audio, or a video elementary
// stream) into its coded pictures and audio frames without decoding them, so a time range can be
// copied as it stands. Open, SeekTime to find a GOP, SetPosition there with a length, then
// ReadFrameData until it answers both counts 0. One thread at a time.

#include "Main/media/demux/MpegFileBitReader.h"
#include "Main/media/demux/MpegParseBuffer.h"
#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <string>
#include <vector>

class CMpegStreamParser
{
public:
    // Size of each caller buffer of ReadFrameData.
    static constexpr std::size_t kUnitBufferBytes = CMpegParseBuffer::kCapacity;

    CMpegStreamParser();
    ~CMpegStreamParser();
    CMpegStreamParser(const CMpegStreamParser&) = delete;
    CMpegStreamParser& operator=(const CMpegStreamParser&) = delete;

    // E_INVALIDARG for a frame rate that is not positive; E_FAIL when the file cannot be
    // opened, memory cannot be had or no GOP header is found. Callers give 2097152 buffer bytes.
    HRESULT Open(const char* path, double frameRate, std::int64_t durationMs, bool programStream,
                 std::size_t readBufferBytes);

    // Finds the GOP at the time (first set) or the last one at or before it (first clear): its
    // time relative to the file's first GOP and the file position to hand to SetPosition.
    // A time at or past the duration answers the duration and the file size.
    HRESULT SeekTime(std::int64_t timeMs, std::int64_t* gopTimeMs, std::uint64_t* gopPosition, bool first);

    // How many pictures of the GOP at the position are shown before its I picture and cannot be
    // copied from there: the B pictures of an open GOP, which lean on the GOP before. 0 for a
    // closed GOP. E_FAIL when no GOP or picture header is found after the position.
    HRESULT PeekEntry(std::uint64_t gopPosition, int* leadPictures);

    // The range starts at the GOP at the position and shows the pictures of the length in display
    // order. Pictures come in coded order, so the range ends before the first picture shown at or
    // after its end, and an open GOP's B pictures before its I picture are left out: every picture
    // delivered can be decoded from those before it, and they show one after another without a
    // gap, their temporal_reference counted from the first one shown. E_INVALIDARG when the
    // position is at or past the end or the length exceeds the duration; E_FAIL when the length
    // holds no picture.
    HRESULT SetPosition(std::int64_t gopTimeMs, std::uint64_t gopPosition, std::int64_t lengthMs);

    // Delivers the next picture or audio frame (or both) into the caller's buffers of
    // kUnitBufferBytes each; both counts 0 when the range is done or the file ends. An I picture
    // quantised with matrices other than MPEG's defaults comes after the sequence header that
    // loads them (the file's headers are otherwise left out), so a copy can carry them.
    // E_INVALIDARG for a null argument; E_FAIL for a broken packet header, or an elementary
    // stream without any picture at the position.
    HRESULT ReadFrameData(std::uint8_t* pictureBuffer, std::uint8_t* audioBuffer, std::size_t* pictureBytes,
                          std::size_t* audioBytes);

    // Safe to repeat.
    void Close();

    // The 32 bits after a GOP start code as ms (time code hours, minutes, seconds, pictures).
    std::int64_t GopTimeToMs(std::uint32_t bits) const;
    // The length of an MPEG-1 layer I or II frame from its header; false for other headers.
    static bool GetAudioFrameBytes(std::uint32_t header, std::uint32_t* bytes);
    // The playing time of an MPEG audio frame (layer I, II or III) from its header; 0 for bytes
    // that do not start with one.
    static double AudioFrameSeconds(const std::uint8_t* frame, std::size_t bytes);

    // The quantiser matrices a sequence header loads, in the order the stream carries them; a
    // matrix not loaded is MPEG's default.
    struct SSequenceMatrices
    {
        bool intra = false, nonIntra = false;
        std::uint8_t intraValues[64] = {}, nonIntraValues[64] = {};
        bool Loads() const { return intra || nonIntra; }
    };
    // The sequence header's bytes after its start code hold at most this many.
    static constexpr std::size_t kSequenceHeaderBytes = 136;
    // Reads them from a sequence header's bytes after its start code; false for too few bytes or
    // a matrix value of 0, which no sequence header holds.
    static bool ReadSequenceMatrices(const std::uint8_t* bytes, std::size_t count, SSequenceMatrices* matrices);

private:
    // Hands the gathered audio frame out and counts its playing time; its size.
    std::size_t DeliverAudio(std::uint8_t* audioBuffer);
    // True (the range over, the frame dropped) for a frame after the range's pictures that would
    // play mostly after them.
    bool EndsSoundTail();
    enum class EWalk { Gop, End, BadHeader };
    // The stamp of the video packet that held the GOP goes to videoPacketPts (-1 none) when given.
    EWalk WalkToGop(std::uint32_t* timeCode, std::uint64_t* videoPacketPosition, std::uint64_t limit = UINT64_MAX,
                    std::int64_t* videoPacketPts = nullptr);
    bool ReadPesHeader(std::uint32_t packetLength, std::uint32_t* headerBytes, std::int64_t* pts);
    // Whether the audio frame just gathered belongs to the range's sound, which starts with the
    // range's first picture by the time stamps: false (the frame dropped) for one that plays
    // before it; the first one that does not may be led in by silent frames. Without time stamps
    // the sound is copied as it comes.
    bool StartsRangeSound();
    bool SkipPacket();

    // Returns true when a whole unit is ready in its buffer.
    bool FeedVideo();
    bool FeedAudio();
    void VideoByte(std::uint8_t byte);
    bool VideoStartCode(std::uint8_t code);
    bool DeliverPicture(std::uint8_t* out, std::size_t* bytes);
    enum class EAdmit { Deliver, Drop, End };
    // Whether a gathered picture belongs to the range, its temporal_reference renumbered.
    EAdmit AdmitPicture(std::uint8_t* picture);
    // DeliverPicture, then AdmitPicture.
    EAdmit TakePicture(std::uint8_t* out, std::size_t* bytes);
    // The header of the matrices in use put before a delivered I picture; false (left as it is)
    // when it does not fit, which no picture of a level MPEG names comes near.
    bool PutMatricesBefore(std::uint8_t* out, std::size_t* bytes) const;
    void EndSequenceCapture();

    // The file's first sequence header and the one met last, start code included, while they
    // load a matrix (empty for the defaults): a copy starting at a GOP without a header of its own
    // is quantised with the last one.
    std::vector<std::uint8_t> m_fileMatrixHeader;
    std::vector<std::uint8_t> m_matrixHeader;
    // m_matrixHeader as it was where the picture being gathered started.
    std::vector<std::uint8_t> m_pictureMatrixHeader;
    // The bytes of the sequence header being read, until the next start code.
    std::vector<std::uint8_t> m_sequenceBytes;
    bool m_sequenceCapture = false;

    double m_frameRate = 0;
    std::string m_path;
    std::int64_t m_durationMs = 0;
    std::int64_t m_currentMs = 0;
    std::int64_t m_gopTimeMs = 0;
    std::uint64_t m_gopPosition = 0;
    std::int64_t m_firstGopMs = 0;
    // The stamp (90 kHz) at which the file's first GOP starts to be shown; -1 unknown.
    std::int64_t m_fileStartPts = -1;
    bool m_firstGopFlag = true;
    bool m_programStream = false;
    bool m_closed = false;

    std::int64_t m_picturesLeft = 0; // pictures to deliver plus one; 0 = nothing
    bool m_deliveredSincePosition = false;
    // The range's pictures are out; the sound that plays with them, multiplexed after them, is
    // still delivered until it lasts as long as they do.
    bool m_soundTail = false;
    double m_rangeSeconds = 0;  // the range's pictures' playing time
    double m_soundSeconds = 0;  // the playing time of the audio frames delivered
    std::int64_t m_tailPictures = 0; // pictures passed over after the range for its sound

    // Presentation time stamps (90 kHz, -1 unknown): of the video packet being read until the
    // picture that starts first in it takes it, of the picture starting now, and of the range's
    // first picture (its first bytes kept once it is out).
    std::int64_t m_videoPacketPts = -1;
    std::uint64_t m_videoPacketRead = 0; // its payload bytes read so far
    std::int64_t m_pictureStartPts = -1;
    std::int64_t m_firstPicturePts = -1;
    bool m_firstPictureSeen = false;
    bool m_firstPictureDelivered = false;
    std::uint8_t m_firstPictureHead[6] = {};
    // Of the audio packet being read until the frame that starts first in it takes it, of the
    // frame gathered, and of the frame after it.
    std::int64_t m_audioPacketPts = -1;
    std::uint64_t m_audioPacketRead = 0;
    std::int64_t m_audioFramePts = -1;
    std::int64_t m_nextAudioPts = -1;
    // The range's sound has begun; silent frames still to hand out before the frame held.
    bool m_soundStarted = false;
    bool m_audioHeld = false;
    int m_silentFrames = 0;

    std::uint32_t m_audioFrameDue = 0;
    std::uint32_t m_audioHeader = 0;
    int m_audioHeaderCount = 0;
    std::uint64_t m_audioPayloadLeft = 0;

    int m_videoPending = 0;           // 00 00 01 prefix bytes held back: 0-3
    bool m_pictureStartPending = false; // the next picture's start code is held for the next unit
    bool m_extensionPending = false;    // 00 00 01 B5 held until its id byte
    std::uint64_t m_videoPayloadLeft = 0;
    bool m_skipMode = false;
    bool m_waitForGop = false;          // bytes before the position's GOP belong to no delivered picture

    // GOP headers: bytes of the one being read still to come, and whether a picture follows one
    // (open: its closed_gop flag clear); the picture being gathered takes both over.
    int m_gopHeaderLeft = 0;
    bool m_gopPending = false;
    bool m_gopOpenPending = false;
    bool m_pictureAfterGop = false;
    bool m_pictureGopOpen = false;
    // The range in display order: its pictures, the GOPs begun, the pictures of the first GOP left
    // out before its I picture, the first picture of the current GOP and those delivered of it.
    std::int64_t m_displayLimit = 0;
    int m_gopsSeen = 0;
    int m_lead = 0;
    int m_entryLead = 0; // as PeekEntry found it at the position
    std::int64_t m_gopBase = 0;
    std::int64_t m_gopDelivered = 0;
    std::int64_t m_delivered = 0;
    std::vector<int> m_gopSkipped; // temporal_reference of the GOP's D pictures

    CMpegFileBitReader m_reader;
    CMpegParseBuffer m_picture;
    CMpegParseBuffer m_audio;
};
