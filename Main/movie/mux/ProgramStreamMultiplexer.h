#pragma once

// Packs the video and audio elementary streams into an MPEG-1 or MPEG-2 program stream of fixed
// sectors in the layouts of the five stream kinds (generic MPEG-1, VCD, generic MPEG-2, SVCD, DVD),
// paced by a model of the decoder's buffers. Units wait in two queues of 400; a queue that is full
// makes the multiplexer write sectors until there is room, so a refused unit is rare and leaves
// none of its bytes behind. One thread.

#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/video/MpegEncoderEngine.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class CBinaryOutput;
class CElementaryStreamBuffer;
struct MpegEncoderSettings;

struct SMuxParams
{
    eMpegPreset kind = eMpegPresetMpeg1;
    int sector = 2048;
    bool mpeg2Layout = false;
    int videoBufferKiB = 46;
    int audioBufferKiB = 4;
    bool padding = true;
    int startDelaySectors = 0;
    int decoderDelayMs = 180;
    bool iPicturesOnlyStamped = false;
    bool iPictureStartsPacket = false;
    bool stdFieldEveryPacket = false;
    // Video packet headers (MPEG-1 layout) hold only the stamps they carry, no stuffing in place
    // of the others: a packet without stamps carries 9 bytes more.
    bool compactVideoHeaders = false;
    bool vcdAudioTail = false;
    bool navigationPacks = false;
    double videoBitRate = 1150000;
    int audioKbps = 224;
};

SMuxParams MakeMuxParams(const MpegEncoderSettings& settings);

class CProgramStreamMultiplexer : public IVideoUnitSink, public IAudioUnitSink
{
public:
    static constexpr int kQueueLimit = 400;

    CProgramStreamMultiplexer(const SMuxParams& params, CBinaryOutput* output, CElementaryStreamBuffer* video,
                              CElementaryStreamBuffer* audio);

    // Both answer 0 when the unit was refused; its bytes are then taken out of the stream buffer.
    int QueueVideoUnit(int bytes, int pictureCodingType, double decodeTime27, double presentTime27) override;
    int QueueAudioUnit(int bytes, double presentTime27) override;
    // Writes sectors while more than a packet of each stream waits; 0 when the stream ended or failed.
    int Run() override;
    // Writes everything still queued, the end of the stream, and closes the output. -1 when the
    // multiplexer never started (nothing written), else 1 (0 when writing failed).
    int Finish();
    // Takes out of the video buffer the bytes written after its last unit that no unit carries
    // (headers written for pictures that never came).
    void DropUnitlessVideo();

    int MuxRate() const { return m_muxRate; }
    double TicksPerSector() const { return m_ticksPerSector; }
    int VideoPayload() const { return m_videoPayload; }
    int AudioPayload() const { return m_audioPayload; }
    long long Sectors() const { return m_sectorCount; }
    int Underflows() const { return m_underflows; }
    bool Failed() const { return m_failed; }
    // Why the stream stopped, when it failed.
    const std::string& LastError() const { return m_error; }

private:
    struct SUnit
    {
        int bytes = 0;
        int type = 0;
        long long dts = 0, pts = 0;
        bool begun = false;
        bool unstamped = false; // bytes that follow a unit already written (the sequence end code)
        int lead = 0;           // header bytes before a picture's start code
    };
    struct SEntry
    {
        int bytes;
        long long leave;
    };
    struct SStream
    {
        std::deque<SUnit> queue;
        SUnit current;
        bool hasCurrent = false;
        std::deque<SEntry> model;
        int modelBytes = 0;
        int bufferBytes = 0;
        long long offset = 0;
        bool stdWritten = false;
        CElementaryStreamBuffer* buffer = nullptr;
        int QueuedBytes() const;
    };

    bool Start();
    // Where the picture start code lies in the video unit just written (the last `bytes` bytes of
    // its buffer): after the sequence and group headers that open the unit; 0 when none is found.
    int PictureCodeOffset(int bytes) const;
    // Bytes of the video buffer that no queued unit carries join the last unit.
    void QueueVideoTail();
    int WriteSector();
    bool MakeRoom(SStream& stream);
    void TakeNext(SStream& stream);
    long long Quantise(double ticks) const;
    // At most `room` payload bytes (the decoder buffer's free space).
    bool WritePacket(SStream& stream, bool video, int room);
    bool WritePaddingSector(int systemHeader, bool vcdTail);
    bool WriteNavigationSector();
    bool WriteEnd();
    bool Emit();
    void PutPackHeader();
    void PutSystemHeader(int streams);
    void PutStamp(int prefix, long long ticks);
    void PutPaddingPacket(int total);
    void Put(std::uint8_t byte) { m_sector.push_back(byte); }

    SMuxParams m_params;
    CBinaryOutput* m_output;
    SStream m_video, m_audio;
    bool m_started = false, m_ended = false, m_failed = false;
    int m_videoPayload = 0, m_audioPayload = 0;
    int m_muxRate = 0;
    double m_ticksPerSector = 0;
    double m_scr = 0;
    long long m_sectorCount = 0;
    int m_firstPack = 0;
    bool m_navigationArmed = false;
    int m_underflows = 0;
    std::vector<std::uint8_t> m_sector;
    std::string m_error;
};
