#pragma once

#include "Main/media/audio/MpegLpcmUnpacker.h"
#include "Main/media/demux/MpegAudioStream.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

class CByteStream;
class CMpegAudioDecoder;

// What the demultiplexer reads: a seekable file of bytes. Read answers the bytes read (0 at the
// end), Seek positions from the start and answers the new position or -1.
class IMpegInput
{
public:
    virtual ~IMpegInput() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Seek(int64_t position) = 0;
    virtual int64_t Tell() = 0;
    virtual int64_t GetSize() = 0;
};

// Reads an MPEG file in blocks of 40960 bytes for the video decoder and the reader: from an
// elementary video stream the bytes as they are; from a program stream (packet mode) only the
// payload of video packets of stream 0xE0, with audio packets met on the way decoded into a PCM
// buffer unless audio is skipped. The end of the file raises EMyFileEnd; a short last block is
// padded with sequence end codes so that the video parsers stop cleanly first. One thread at a
// time. File positions are 64-bit throughout.
class CMpegDemuxer
{
public:
    static constexpr int kBlockSize = 40960;
    static constexpr int kMaxPacketLength = 30720;

    explicit CMpegDemuxer(CByteStream* stream); // not owned
    explicit CMpegDemuxer(IMpegInput* input);   // not owned
    ~CMpegDemuxer();
    CMpegDemuxer(const CMpegDemuxer&) = delete;
    CMpegDemuxer& operator=(const CMpegDemuxer&) = delete;

    void ReadBlock();
    uint8_t ReadByte();
    uint16_t ReadUInt16();
    // The video decoder's refill: the next four bytes big-endian (video payload only in packet mode).
    uint32_t ReadUInt32();
    // The video bytes from the read position to the end of the block or of the video payload,
    // for a reader that takes them straight from memory; SkipVideoBytes moves past those it used.
    const uint8_t* VideoBytes(int* count) const
    {
        int64_t n = kBlockSize - m_pos;
        if (m_packetMode)
            n = std::min(n, m_payloadEnd - Tell());
        *count = n > 0 ? static_cast<int>(n) : 0;
        return m_block.data() + m_pos;
    }
    void SkipVideoBytes(int count) { m_pos += count; }
    int64_t Tell() const { return m_blockPosition + m_pos; }

    bool Seek(int64_t position, bool resetPayloadEnd, int64_t limit);
    void SetPosition(int64_t position);
    void SeekFile(int64_t position);
    void Restart(int offset);
    void EnablePacketMode() { m_packetMode = true; }
    bool IsPacketMode() const { return m_packetMode; }

    // Searches the video bytes for the start code `code` (0x000001xx), also where it begins in the
    // three `carried` bytes (in stream order, most significant first). 1 = found, the next byte is
    // the one after the code. The end of the file raises EMyFileEnd.
    int FindStartCode(uint32_t code, uint32_t carried);
    int NextVideoPacket();
    int64_t VideoPacketPosition() const { return m_videoPacketPosition; }

    // Flags driven by the reader.
    void SetSkipAudio(bool on) { m_skipAudio = on; }
    void SetAudioOnly(bool on) { m_audioOnly = on; }
    bool NavigationPacketsSeen() const { return m_navigationSeen; }

    // Audio: PCM portions of `portionSamples` 16-bit samples (interleaved stereo for MPEG audio and
    // AC-3; LPCM as coded); the buffer holds 40 x portionSamples x second samples before decoding
    // ahead stops.
    void SetAudioOutput(int portionSamples, int second);
    // A new portion size for the takes to come; the buffer and what it holds stay.
    void SetPortion(int portionSamples) { m_portion = portionSamples; }
    void DecodeAudioAhead();
    // 0 and one portion copied out, or -1 (E_FAIL) when less than a portion is buffered.
    int TakePcm(int16_t* destination);
    // At the end of the audio: the samples left (less than a portion) and silence up to a portion;
    // -1 when none are left.
    int TakeLastPcm(int16_t* destination);
    int IsAudioShort() const;
    void ResetAudio();
    // Empties the buffer and times the sound decoded next by its own packet's stamp, as after
    // ResetAudio, but reads on after the packets already decoded rather than decoding them again.
    void RestampAudio();
    int AvailablePcm() const { return m_available; }
    // The buffer holds all it takes: sound packets met now are passed undecoded.
    bool IsPcmFull() const { return m_capacity > 0 && m_available >= m_capacity; }
    // The presentation time stamp (90 kHz, 33 bits) of the first sample decoded since the last
    // ResetAudio, -1 when its packet had none or nothing is decoded yet; and the samples (of all
    // channels) taken or dropped since that one, less the silence put in front.
    int64_t PcmStartStamp() const { return m_pcmStamp; }
    int64_t PcmTaken() const { return m_pcmTaken; }
    // Drops samples from the front of the buffer (at most those buffered; the count dropped), or
    // puts silence in front of it.
    int DropPcm(int samples);
    void InsertSilence(int samples);
    // The time stamp of the first video packet of a program stream that has one, and the
    // temporal_reference of the picture it is for (the first that starts in it); false when the
    // file's first megabyte has none. Reads the file apart from the blocks: the caller sets the
    // position afterwards.
    bool FirstVideoStamp(int64_t* stamp, int* temporalReference);
    // 0 with the decoded audio stream's type (1 AC-3, 2 MPEG audio, 3 LPCM), rate, layer, bit rate
    // (or bits per sample) and channels (2 for AC-3, which is decoded to stereo); -1 when the file
    // has no audio the demultiplexer can report. Without a choice the stream is the first one found
    // (LPCM of more than two channels passed over), and it stays chosen.
    int GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels);
    // The audio streams whose packets start within the first kAudioListBytes of a program stream,
    // in the order they first appear; none for an elementary stream. The read position is kept.
    void ListAudioStreams(std::vector<SMpegAudioStream>* streams);
    // Decodes the stream with this id from the current position on (0: the first one met, LPCM of
    // more than two channels passed over); what was buffered of another stream is dropped.
    void SelectAudioStream(int id);
    static constexpr int64_t kAudioListBytes = 8 << 20;

    // Raw reading for the reader's seeks and measurements, on the same block and position. While
    // video-only raw reading is on (the default) and the file is a program stream, every byte that
    // is not video payload is skipped. Flags: 0x08 backward, 0x04 end on the last byte of the video
    // packet found, 0x20 return to the starting position, 0x10 take the first video packet found
    // backward (else the one before it); SearchPicture also 0x01 I, 0x02 B, 0x04 P and 0x20 treat
    // two field pictures as one frame.
    void SetVideoOnlyRawReading(bool on) { m_videoOnlyRaw = on; }
    bool ReadByteChecked(uint8_t* out, bool check);
    bool ReadUInt32Checked(uint32_t* out, bool check);
    bool ReadByteBackward(uint8_t* out, bool check);
    // Moves into video payload when the position is outside it; EMyInternalError when a backward
    // search goes more than 20 MiB or reaches the start of the file.
    void EnsureVideoPayload(int flags);
    // 0, or -1 (E_FAIL) when no video packet holds the position.
    int SetPayloadEnd(int64_t position);
    // The next start code (0x000001xx): forward, the position after it; backward (0x08), the
    // position on its first byte. EMyFileFormatError at the start of the file.
    uint32_t FindStartCodeRaw(int flags);
    // 1 with the position on the picture start code and the picture's type in bits 16-18 of
    // *flags; 0 when the file ends or a read fails.
    int SearchPicture(int* flags);
    // The masked time code (hours, minutes, seconds, pictures) of the next GOP header.
    uint32_t ReadGopTimeCode(int flags);
    uint32_t GetFirstTimeCode();
    // The last GOP's time code, and in *halves the display length of the pictures from it to the
    // end of the file in half frames (CountDisplayHalves); *position (may be null) is where it is.
    // `progressiveSequence` is the stream's own, for a last GOP with no sequence header before it.
    uint32_t GetLastTimeCode(int* halves, int64_t* position = nullptr, int progressiveSequence = 1);
    // The first GOP header at or after the file position: its position, masked time code and
    // drop_frame_flag. False when none follows.
    bool FindGopFrom(int64_t position, int64_t* gopPosition, uint32_t* timeCode, bool* dropFrame);
    // From the current position to `until` (a file position; -1 the end of the file): the display
    // length of the pictures whose start codes lie there, in half frames. A frame picture lasts two,
    // three with repeat_first_field, and in a progressive sequence four or six (repeated frames);
    // a field picture lasts one. `progressiveSequence` holds until a sequence extension says else.
    // `pictures` (may be null) gets the pictures counted (a field pair as one) and the length of
    // the first with temporal_reference 0.
    struct SPictureCount
    {
        int64_t pictures = 0;
        int firstShownHalves = 0;
    };
    int64_t CountDisplayHalves(int64_t until, int progressiveSequence, SPictureCount* pictures = nullptr);
    int64_t FileSize() const { return m_input->GetSize(); }
    // Finds the GOP at or after the target time code, starting at position and stepping back when
    // no earlier GOP was seen; 1 = found, the position just after its header.
    int SeekTimeCode(int64_t position, uint32_t target);

    // Time codes in the GOP word layout (hours 5 bits, minutes 6, marker, seconds 6, pictures 6, then
    // two low bits).
    static void SplitTimeCode(uint32_t word, int* hours, int* minutes, int* seconds, int* pictures);
    static int TimeCodeToMs(int hours, int minutes, int seconds, int pictures, int rate);
    static uint32_t MsToTimeCode(int ms, int rate);

private:
    // Where the video reading stands, for scans that must leave it as it was.
    struct SReadState
    {
        int64_t blockPosition;
        int pos;
        int64_t payloadEnd, videoPacket, payloadStart, packetEnd;
        bool videoEnded;
        int paddingLeft;
    };
    SReadState SaveReadState() const;
    void RestoreReadState(const SReadState& state);
    void Start();
    uint8_t PeekByte();
    int ScanPackets();
    void LoadBlockAt(int64_t position);
    uint32_t ReadTimeCodeAfterCode(bool backward);
    int ParseAudioPacket(int64_t startPosition);
    bool ProbeAudioPayload(int payload);
    void DecodeAudio(int payload);
    void SkipBytes(int64_t count);
    bool ParseMpeg1Stuffing(int* consumed);
    // The 33-bit time stamp whose first byte is given, the four after it read.
    int64_t ReadStamp(uint8_t first);
    // The MPEG-2 PES header after the length: flags, header length and data, the stamp kept.
    // The header data length, or -1 when it does not fit the packet's length.
    int SkipMpeg2Header(int length, int* consumed);

    std::unique_ptr<IMpegInput> m_streamInput; // the adapter over a byte stream
    IMpegInput* m_input;
    std::vector<uint8_t> m_block;
    int m_pos = kBlockSize; // read index in the block; kBlockSize = used up
    int64_t m_blockPosition = 0;
    int64_t m_blockFill = 0;
    int64_t m_payloadEnd = 0; // file offset where the current video payload ends
    bool m_packetMode = false;
    bool m_skipAudio = false;
    bool m_audioProbe = false;
    bool m_audioOnly = false;
    bool m_navigationSeen = false;
    int m_pendingKind = 0;
    int m_pendingId = 0; // stream_id of the MPEG audio packet found
    int m_packetLength = 0;
    int m_audioStream = 0; // id of the stream decoded; 0 until chosen
    SMpegAudioStream m_probed; // what the audio probe found
    const std::vector<SMpegAudioStream>* m_listed = nullptr; // while listing: the streams found so far
    int m_lpcmBits = 16, m_lpcmChannels = 2, m_lpcmFirstUnit = 0;
    int64_t m_videoPacketPosition = 0;
    int64_t m_videoPayloadStart = -1;
    int64_t m_videoPacketEnd = 0;
    int64_t m_furthestAudio = -1;
    int64_t m_lastAudioLength = 0;
    int64_t m_packetPts = -1;      // of the packet header read last
    int64_t m_audioPacketPts = -1; // of the audio packet being decoded
    bool m_pcmStampPending = true;
    int64_t m_pcmStamp = -1;
    int64_t m_pcmFirstPts = -1; // the stamp of the first payload fed to the decoder since the reset
    int64_t m_pcmTaken = 0;
    std::unique_ptr<CMpegAudioDecoder> m_audioDecoder;
    std::vector<int16_t> m_pcm; // m_available samples are buffered at its front
    int m_capacity = 0;
    std::vector<uint8_t> m_scratch;
    int m_portion = 0;
    int m_available = 0;
    bool m_probeDone = false;
    bool m_bufferFull = false;
    bool m_videoOnlyRaw = true;
    bool m_videoEnded = false;  // packet mode: the file ended while looking for video
    int m_videoPaddingLeft = 0; // sequence end code bytes still to hand out after that
    int64_t m_pendingPosition = 0;
    bool m_lastDropFrame = false;
    CMpegLpcmUnpacker m_lpcm;
    // While the last GOP is looked for: the backward reading stops at the floor and after the
    // number of steps left (-1: no limit), and the file's size is taken as it was at the start.
    int64_t m_backwardFloor = 0;
    int64_t m_backwardStepsLeft = -1;
    int64_t m_knownSize = -1;
    int64_t InputSize() const { return m_knownSize >= 0 ? m_knownSize : m_input->GetSize(); }
    bool BackwardStepsTaken(int64_t steps);
};
