#pragma once

// The one contract through which every timed thing is read: sequences, their clips, and the
// library's video and music items (which carry it as a second base). A consumer opens a source
// for the output it serves, prepares it at a position and pulls frames with their sound until the
// duration is reached or the segment mode says nothing more comes. Times are unsigned milliseconds.
// One thread at a time: the owner prepares on the UI thread, a render or export thread reads.

#include "Main/media/readers/VideoStandards.h"
#include "Platform/base/WinTypes.h"

#include <cstdint>

class CImageBase;
class ICopyOutput;

// A stream format: what a source delivers, or what a consumer asks for (then called a request).
struct MediaFormat
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    double frameRate = 0;        // below 0.1 (0 included) is read as 25
    std::int32_t imageKind = 0;  // the picture kind frames come in (4: an overlay surface)
    std::int32_t sourceKind = 0; // the producer's source kind (below)
    std::int32_t streamKind = 0; // MPEG system of a compressed source: 1 MPEG-2, 2 MPEG-1
    eTvSystem tvStandard = eTvNone;
    std::int32_t channels = 0;
    std::int32_t outChannels = 0; // of the blocks ReadFrame delivers
    std::int32_t outBits = 0;
    std::int32_t sampleRate = 0;
    std::int32_t bits = 0;
    std::int32_t audioKind = 0; // 2 MPEG audio that may be copied unchanged, 3 sound-file sound
    // What a compressed MPEG source's streams declare (0: unknown, or no such stream): the video
    // bit rate (bit/s) and VBV buffer (bytes) of its sequence header, the sound's bit rate
    // (kbit/s) and layer. In a request for pass-through they are the kind's limits (0: none): the
    // most the video may declare, and the one rate and layer the sound must have.
    std::int64_t videoBitRate = 0;
    std::int32_t videoBuffer = 0;
    std::int32_t audioBitRate = 0;
    std::int32_t audioLayer = 0;
    // In a request for pass-through, how the output's decoder is fed copied pictures, against which
    // a stretch is judged by the sizes of the pictures it carries (0: not judged): they reach its
    // buffer of copyBuffer bytes at copyBitRate bit/s while it has room, and the first leaves it
    // copyDelayMs after they begin to come.
    std::int64_t copyBitRate = 0;
    std::int32_t copyBuffer = 0;
    std::int32_t copyDelayMs = 0;
    // In a request for pass-through, the output whose pictures the stretch follows (null: none),
    // which tells the bytes that buffer holds when the stretch's first picture is due: where a
    // copied stretch joins another, or coded pictures, that is far from what an empty buffer fills
    // to. Asked only for a stretch that could otherwise be copied, since asking ends the GOP the
    // output is coding.
    ICopyOutput* copyOutput = nullptr;
    // Where the stretch joins other pictures: the bytes that buffer holds (the buffer its stream
    // declares; 0: copyBuffer), and the bytes of the packets that fill it. They arrive a packet at a
    // time, and only while a whole one has room: at a picture's time the buffer may lack up to a
    // packet of an even flow, and a full one up to another, so each picture is judged with two
    // packets to spare.
    std::int32_t copyJoinBuffer = 0;
    std::int32_t copyJoinPacket = 0;
    // The aspect_ratio_information of an MPEG source's sequence header, as its streamKind reads it
    // (MPEG-1: the shape of a sample, MPEG-2: of the display; 1 square samples), 0 for others. In
    // a request for an MPEG output: the code its headers carry and the shape of its frames, 0 the
    // kind's own (a TV's 4:3).
    std::int32_t aspectCode = 0;
};

// The aspect code a request for an MPEG output asks of a stream to be copied: its own, or the
// kind's TV 4:3 when it names none.
inline std::int32_t RequestedAspectCode(const MediaFormat& request)
{
    return request.aspectCode != 0 ? request.aspectCode : TvAspectCode(request.streamKind == 1, request.tvStandard);
}

// Whether a stream of this aspect code may be copied into the request's output: the code asked for,
// or square samples where a disc's TV 4:3 is asked. Tools write square samples for disc-size
// pictures made from square ones, and a disc's player shows them at its TV's shape as it shows
// the disc's other pictures.
inline bool AspectCodesAgree(std::int32_t source, const MediaFormat& request)
{
    const std::int32_t wanted = RequestedAspectCode(request);
    return source == wanted || (source == 1 && wanted == TvAspectCode(request.streamKind == 1, request.tvStandard));
}

// Source kinds (GetSourceKind, MediaFormat::sourceKind).
enum eSourceKind : std::int32_t
{
    eSourceMpegItem = 0,
    eSourceDShowItem = 1,
    eSourceQuickTimeItem = 2,
    eSourceMusic = 3,
    eSourcePicture = 4,
    eSourceTransition = 5,
    eSourceText = 6,
};

// The output a consumer copies compressed data into, as far as judging a copied stretch needs:
// how many bytes its decoder's buffer will hold when the next picture is due. Asking ends what the
// output holds back (pictures waiting for later ones to be coded), so the answer is the level a
// copy from here starts from. The consumer's thread.
class ICopyOutput
{
public:
    virtual std::int32_t DecoderHeldBytes() = 0;

protected:
    ~ICopyOutput() = default;
};

// Open modes: 0 preview (decoded pictures and PCM), 1 export with pass-through of compressed MPEG
// where the source can, 2 export decoded.
enum eOpenMode : int
{
    eOpenPreview = 0,
    eOpenPassThrough = 1,
    eOpenDecoded = 2,
};

class CMediaSource
{
public:
    // The total length in ms.
    virtual std::uint32_t GetDuration() = 0;
    // 1 when repositioned, 0 on failure.
    virtual int Seek(std::uint32_t ms) = 0;
    // The length of one frame in ms (40 when nothing else is known).
    virtual std::uint32_t GetFrameInterval() = 0;
    // Hz of the sound ReadFrame delivers.
    virtual int GetSampleRate() = 0;
    // Accepts (nonzero) or refuses the mode for the request, which the source keeps. For
    // pass-through, start and length (-1: to the end) choose the stretch and the outputs report
    // what can be delivered unchanged; decoded opens pass 0, -1 and null outputs.
    virtual int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
                     std::uint32_t* actualStart, std::uint32_t* actualLength) = 0;
    // The source's own format with outChannels and outBits as ReadFrame delivers; 0 for null.
    virtual int GetFormat(MediaFormat* format) = 0;
    // Ready to read in the segment mode from the position; timing and flags pass down from the
    // consumer unchanged. 1 on success.
    virtual int Prepare(int segmentMode, std::uint32_t position, int timing, int flags) = 0;
    // 0 decoded frames come, 1 compressed data comes, anything else: nothing more.
    virtual int GetSegmentMode() = 0;
    // The next frame: in segment mode 0 the target is a picture drawn at its own size (its
    // capacity is not read), in mode 1 a byte buffer of targetCapacity bytes for compressed video.
    // The sound block goes into audioBuffer of audioCapacity bytes. A block larger than its buffer
    // is refused (negative), never written past the capacity. Every output may be null. Negative
    // when reading failed.
    virtual int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                          int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                          std::uint32_t* interval) = 0;
    // Releases the decoding state; the source may be opened again.
    virtual void Close() = 0;
    // The output that the stretches a pass-through source copies join (null: none), asked for its
    // level each time one is judged. It must outlive its use; sources that copy nothing ignore it.
    virtual void SetCopyOutput(ICopyOutput* output) { (void)output; }
    // A still picture of the source into the picture; the interface's own answer is 0 (none).
    virtual int GetPreviewPicture(CImageBase* picture, RECT* placed, int flag)
    {
        (void)picture, (void)placed, (void)flag;
        return 0;
    }
    virtual int GetFrameSize(int* width, int* height) = 0;
    virtual int GetSourceKind() = 0;
    // The current frame into the picture without advancing: 1, or -1.
    virtual int GrabFrame(CImageBase* picture) = 0;
    virtual int GetAspectRatio(int* x, int* y) = 0;

protected:
    // Library items carry the interface inside themselves and delete it with the item.
    ~CMediaSource() = default;
};
