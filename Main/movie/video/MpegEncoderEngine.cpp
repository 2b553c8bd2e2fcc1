/*
 * Runs the video side of an MPEG encoder: it sets up the coder, decides when pictures are coded,
 * and writes the sequence, GOP and picture headers through one bit writer into one stream buffer.
 * Start comes first, in coding or pass-through mode; EncodeStep then codes pictures in batches,
 * while PushCompressedPicture copies pictures that are coded already. SwitchMode moves between the
 * two and carries over the running picture number and the level of the decoder's buffer, so that
 * both go on without a jump. Finish codes what is left, ends the stream and prints the timings.
 * The sink may be null and is run once pictures have been coded or copied.
 */
#include "Main/movie/video/MpegEncoderEngine.h"

#include "Main/core/image/Yuv.h"
#include "Main/core/io/Trace.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/core/util/Memory.h"
#include "Main/media/video/MpegVideoTables.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"
#include "Main/movie/video/Quantiser.h"
#include "Main/movie/video/VideoCodes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {

constexpr int kStreamBufferBytes = 2 * 1024 * 1024;

// The steady clock does not follow changes of the system time, so a difference of two readings
// cannot go negative.
uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

} // namespace

// Only settings are worked out here; buffers and frame stores wait for Start or SwitchMode. The
// picture source and the sink are kept as plain pointers and are not freed by the destructor.
CMpegEncoderEngine::CMpegEncoderEngine(const SMpegEncoderParams& params, IEncoderPictureSource* pictures,
                                       IVideoUnitSink* sink)
    : m_params(params)
    , m_pictures(pictures)
    , m_sink(sink)
{
    m_width = params.width;
    m_height = params.height;
    m_pal = params.tvSystem != eTvNtsc;
    m_settings = MakePresetSettings(params.kind, m_pal, m_width, m_height, params.sampleRate, params.audioBitRateIndex,
                                    params.frameRate);
    // A code outside the range of the chosen standard (1 to 4 for MPEG-2, 1 to 14 for MPEG-1)
    // leaves the preset's value in place, so 0 means no override.
    if (params.aspectRatioCode >= 1 && params.aspectRatioCode <= (m_settings.Mpeg2() ? 4 : 14))
        m_settings.aspectRatioCode = params.aspectRatioCode;
    m_firstCopiedGop = 0;
    m_passedSinceI = 0;
}

CMpegEncoderEngine::~CMpegEncoderEngine()
{
    FreeFrameStores();
}

uint64_t CMpegEncoderEngine::ElapsedMs(uint64_t since) const
{
    return NowMs() - since;
}

// Resets the timers and counters, picks the kernels for this processor and starts one of the two
// modes. The audio and multiplexer flags are simply set, so the result depends on the video side
// alone. Pass-through allocates no frame stores; a later SwitchMode does that if coding is wanted.
int CMpegEncoderEngine::Start(int passThrough)
{
    m_nsMotion = m_timeDctType = m_timeIQuant = 0;
    m_nsPredict = m_nsTransform = m_nsITransform = 0;
    m_stageSamples = m_stageMacroblocks = 0;
    m_timeCode = m_timeVideo = m_timeAudio = m_timeMux = 0;
    SetupMotionRanges(m_settings, 0);
    m_kernels = &GetEncoderKernels(CCpuInfo().level);
    m_predictMacroblock = GetMpegKernels(CCpuInfo().level).predictMacroblock;
    m_picturesReceived = 0;
    m_picturesCoded = 0;
    if (!m_videoBuffer)
        m_videoBuffer = std::make_unique<CElementaryStreamBuffer>(kStreamBufferBytes);
    m_videoBits.SetOutput(m_videoBuffer.get());
    if (passThrough) {
        StartPassThroughVideo();
        m_videoRunning = 1;
    } else {
        m_videoRunning = StartVideo();
    }
    // The audio coder and the multiplexer come with the program stream; their side is the sink.
    m_audioRunning = 1;
    m_muxRunning = 1;
    return m_videoRunning && m_audioRunning && m_muxRunning;
}

void CMpegEncoderEngine::StartPassThroughVideo()
{
    m_codedCount = 0;
    m_pictureBase = 0;
    // 14336 is 7/8 of the 16384 bits in one vbvSize unit, so a rate-controlled run begins with the
    // modelled buffer 7/8 full: for a size of 112, 1605632 of 1835008 bits.
    m_copyLevel = m_settings.rateControlled ? 14336.0 * m_settings.vbvSize : BufferBits();
}

// The level of the decoder's buffer as the active model holds it: the copied pictures' own count
// before the coder has ever started, then the rate control's or the variable-rate one.
double CMpegEncoderEngine::CodedLevel() const
{
    if (!m_videoStarted)
        return m_copyLevel;
    return m_settings.rateControlled ? m_rate.vbvFullness : m_vbrFullness;
}

int CMpegEncoderEngine::StartVideo()
{
    // The sequence header has 12 bits for each dimension, and 4095 is the largest value they hold.
    if (m_width <= 0 || m_height <= 0 || m_width > 4095 || m_height > 4095)
        return 0;
    if (!AllocateFrameStores()) {
        // A failed allocation may leave some planes behind, which are released here before the
        // failure is reported.
        FreeFrameStores();
        return 0;
    }
    m_rate.Start(m_settings);
    m_vbrFullness = m_settings.vbvSize * 16384.0;
    m_headersPending = true;
    m_codedCount = 0;
    m_pictureBase = 0;
    m_videoStarted = true;
    return 1;
}

bool CMpegEncoderEngine::AllocateFrameStores()
{
    m_mbColumns = (m_width + 15) / 16;
    // Interlaced sequences need an even number of macroblock rows, so that each field has whole
    // macroblocks. A height of 720 gives 45 rows when progressive, but 2 * (751 / 32) = 46
    // otherwise.
    m_mbRows = m_settings.progressiveSequence ? (m_height + 15) / 16 : 2 * ((m_height + 31) / 32);
    m_paddedWidth = 16 * m_mbColumns;
    m_paddedHeight = 16 * m_mbRows;
    // Chroma is halved in both directions (4:2:0), which makes six 8 x 8 blocks per macroblock,
    // the number m_blocks has room for.
    m_chromaWidth = m_paddedWidth / 2;
    m_chromaHeight = m_paddedHeight / 2;
    const size_t lumaBytes = static_cast<size_t>(m_paddedWidth) * m_paddedHeight;
    const size_t chromaBytes = static_cast<size_t>(m_chromaWidth) * m_chromaHeight;
    SPlanes* stores[] = {&m_newRecon, &m_oldRecon, &m_bRecon, &m_sourceCopy};
    for (SPlanes* planes : stores)
        for (int c = 0; c < 3; ++c) {
            // A row of margin: half-sample reads of the last row may touch one sample past it. Only
            // the margin is cleared; every store is written before it is read.
            const size_t plane = c ? chromaBytes : lumaBytes;
            const size_t margin = static_cast<size_t>(m_paddedWidth) + 16;
            auto* p = static_cast<uint8_t*>(AlignedAlloc(plane + margin, true));
            if (!p)
                return false;
            std::memset(p + plane, 0, margin);
            // Recorded as soon as it exists, so that FreeFrameStores finds it even when a later
            // plane fails.
            m_allocations.push_back(p);
            planes->p[c] = p;
        }
    m_macroblocks.assign(static_cast<size_t>(m_mbColumns) * m_mbRows, SMacroblockRecord{});
    for (auto& vectors : m_searchVectors)
        vectors.assign(m_macroblocks.size() * 2, 0);
    m_lastPVectors.assign(m_macroblocks.size() * 2, 0);
    for (auto& scales : m_referenceScale)
        scales.assign(m_macroblocks.size(), 62);
    m_lastPDistance = 0;
    // One macroblock's blocks: each is transformed, coded and read back before the next macroblock.
    m_blocks = static_cast<int16_t*>(AlignedAlloc(6 * 64 * sizeof(int16_t), true));
    if (!m_blocks)
        return false;
    return true;
}

// m_allocations owns the planes, and the SPlanes members only point into them. They are cleared
// along with it so that none is left pointing at freed memory, and m_blocks is nulled because the
// destructor comes through here again.
void CMpegEncoderEngine::FreeFrameStores()
{
    for (uint8_t* p : m_allocations)
        AlignedFree(p);
    m_allocations.clear();
    AlignedFree(m_blocks);
    m_blocks = nullptr;
    m_newRecon = m_oldRecon = m_bRecon = SPlanes{};
    m_sourceCopy = SPlanes{};
    m_lastRecon = nullptr;
    m_macroblocks.clear();
}

// Ends the stream once: m_videoStarted is cleared, so a second call writes nothing. The end code
// must be flushed, as it may still sit in the bit writer.
void CMpegEncoderEngine::EndVideo()
{
    if (!m_videoStarted)
        return;
    PutSequenceEnd();
    m_videoBits.Flush();
    FreeFrameStores();
    m_videoStarted = false;
}

// Takes in one picture per call but codes in batches: the first picture alone, then M at a time.
// With M = 3 the calls code 1, 0, 0, 3, 0, 0, 3 pictures. What is left of an unfinished batch is
// coded by SwitchMode or Finish.
int CMpegEncoderEngine::EncodeStep(int codeVideo, int codeAudio)
{
    (void)codeAudio; // no audio coder yet: the sound comes with the multiplexer
    const uint64_t start = NowMs();
    if (codeVideo && m_videoRunning && m_videoStarted) {
        // The front end's queue keeps no repeat count (the job repeats a picture by copying it
        // into the next slot), so every frame index is one picture to code.
        const int M = std::max(1, m_settings.M);
        if (m_picturesReceived == 0) {
            EncodePicture();
            ++m_picturesCoded;
        } else if (m_picturesReceived % M == 0) {
            for (int i = 0; i < M; ++i) {
                if (!EncodePicture())
                    break;
                ++m_picturesCoded;
            }
        }
        ++m_picturesReceived;
    }
    m_timeVideo += ElapsedMs(start);
    const uint64_t muxStart = NowMs();
    // The sink's answer becomes the return value; without a sink the flag keeps its earlier value.
    if (m_sink)
        m_muxRunning = m_sink->Run();
    m_timeMux += ElapsedMs(muxStart);
    return m_muxRunning;
}

int CMpegEncoderEngine::PushCompressedPicture(const uint8_t* bytes, int count)
{
    // The header that loads the matrices of an I picture's GOP, before its picture start code.
    const bool matrices = bytes && count > 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0xB3;
    if (matrices) {
        int at = 4;
        // Looks for the next start code prefix, which ends the sequence header. If there is none,
        // at most three bytes remain and the length check below rejects the input.
        while (at + 3 < count && !(bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 1))
            ++at;
        if (!CMpegStreamParser::ReadSequenceMatrices(bytes + 4, static_cast<std::size_t>(at - 4), &m_copiedMatrices)) {
            m_lastError = "a copied sequence header that cannot be read\n";
            return m_muxRunning;
        }
        bytes += at;
        count -= at;
    }
    // A picture must hold its start code and the two bytes of its header read below.
    if (!bytes || count < 6 || bytes[0] != 0 || bytes[1] != 0 || bytes[2] != 1 || bytes[3] != 0) {
        m_lastError = "not a coded picture\n";
        return m_muxRunning;
    }
    const int temporalReference = bytes[4] * 4 + (bytes[5] >> 6);
    const int type = (bytes[5] >> 3) & 7;
    m_videoBits.Flush();
    // Taken before any header is written, so that the size queued for the sink covers the headers
    // as well as the picture.
    const double start = m_videoBits.BitCount() / 8;
    if (type == 1) {
        m_passedSinceI = 0;
        // Passed-through pictures were quantised with their coder's matrices, not ours: the
        // header before them loads those (or keeps the defaults).
        if (!matrices)
            m_copiedMatrices = {};
        WriteSequenceHeaders(false);
        // The first GOP copied after a switch is closed: the copy leaves out the B pictures an
        // open GOP shows before its I picture, which lean on the GOP before it. Later ones are
        // read after the GOP they may lean on, as in their clip.
        const long long count0 = m_codedCount + m_pictureBase;
        PutGopHeader(count0, count0 == 0 || m_firstCopiedGop ? 1 : 0, 0);
        m_firstCopiedGop = 0;
    }
    m_videoBits.Flush();
    if (m_videoBuffer->Write(count, bytes) != count)
        m_lastError = "video stream buffer full\n";
    // The picture went straight to the buffer, past the bit writer. Its count is moved on by the
    // same amount, because sizes are worked out from BitCount.
    m_videoBits.SkipBits(8ull * static_cast<unsigned>(count));
    QueuePassThroughPicture(static_cast<int>(m_videoBits.BitCount() / 8 - start), type, temporalReference);
    if (m_sink)
        m_muxRunning = m_sink->Run();
    return m_muxRunning;
}

void CMpegEncoderEngine::QueuePassThroughPicture(int bytes, int type, int temporalReference)
{
    const double rate = m_settings.frameRate;
    const double p = static_cast<double>(m_pictureBase);
    // Whole ticks, as for coded pictures.
    const double decode = std::round(p / rate * 27000000.0);
    const double present = std::round(
        static_cast<double>(static_cast<unsigned>(temporalReference + m_pictureBase - m_passedSinceI + 1)) / rate *
        27000000.0);
    if (m_sink)
        m_sink->QueueVideoUnit(bytes, type, decode, present);
    // The picture's bits leave the buffer and one picture period of input arrives, capped at the
    // size of the buffer.
    m_copyLevel = std::min(BufferBits(), m_copyLevel - 8.0 * bytes + FillRate() / rate);
    ++m_pictureBase;
    ++m_passedSinceI;
}

// Changes between coding and copying within one stream. Pictures already received are coded first,
// so none is lost at the join, and the frame stores are kept while copying so that a return to
// coding need not allocate them again.
int CMpegEncoderEngine::SwitchMode(int toCoding)
{
    const bool coding = m_videoStarted && m_picturesReceived > 0;
    if (m_videoStarted) {
        while (m_codedCount < m_picturesReceived && EncodePicture(true))
            ++m_picturesCoded;
    }
    // Coding that starts again after coded pictures (their GOP ended early) goes on from the level
    // they leave.
    if (coding && toCoding)
        m_copyLevel = CodedLevel();
    // Must come before m_codedCount is cleared: 30 pictures coded on a base of 100 make the next
    // stretch start at 130, which GOP time codes and copied pictures' times build on.
    m_pictureBase += m_codedCount;
    m_codedCount = 0;
    m_displayIndex = 0;
    m_picturesReceived = 0;
    m_picturesCoded = 0;
    m_audioRunning = 1;
    m_muxRunning = 1;
    // The last bits are flushed and the sink has its turn before the writer is reset.
    m_videoBits.Flush();
    if (m_sink)
        m_sink->Run();
    m_videoBits.Reset();
    if (!toCoding) {
        m_headersPending = false;
        // Copied pictures go on from the level the coded ones leave.
        if (m_videoStarted)
            m_copyLevel = CodedLevel();
        m_firstCopiedGop = 1;
        return 1;
    }
    // A run that began in pass-through has no frame stores yet; they are made at the first switch
    // to coding.
    if (!m_videoStarted && !AllocateFrameStores()) {
        FreeFrameStores();
        m_videoRunning = 0;
        return 0;
    }
    m_videoStarted = true;
    m_videoRunning = 1;
    // The coder starts from what the copied pictures left in the decoder's buffer: it counts on
    // 7/8 of it otherwise, and what it spends beyond what is there comes late.
    m_rate.Start(m_settings, m_copyLevel);
    m_vbrFullness = m_copyLevel;
    m_headersPending = true;
    m_codedCount = 0;
    return 1;
}

// Codes the remaining pictures, ends the stream, and runs the sink a last time after the end code
// has been flushed.
void CMpegEncoderEngine::Finish()
{
    const uint64_t start = NowMs();
    if (m_videoRunning && m_videoStarted) {
        // Pictures received after the last whole batch are coded too, as reference pictures, so
        // every picture given appears in the stream.
        while (m_codedCount < m_picturesReceived && EncodePicture(true))
            ++m_picturesCoded;
    }
    if (m_videoStarted)
        EndVideo();
    else
        m_videoBits.Flush();
    m_timeVideo += ElapsedMs(start);
    if (m_sink)
        m_sink->Run();
    m_videoRunning = 0;
    const uint64_t total = m_timeVideo + m_timeAudio + m_timeMux;
    // The per-stage times were measured on a sample of macroblocks: they are scaled up to all of
    // them and turned from nanoseconds into milliseconds. 50000000 ns over 1000 of 8000
    // macroblocks prints as 400. With no samples the scale is 0, which avoids the division.
    const double stageScale =
        m_stageSamples ? static_cast<double>(m_stageMacroblocks) / static_cast<double>(m_stageSamples) / 1e6 : 0;
    auto stageMs = [&](uint64_t ns) { return static_cast<int>(static_cast<double>(ns) * stageScale); };
    TraceMessage(0, "ME Time(ms): %d\r\n", static_cast<int>(m_nsMotion / 1000000));
    TraceMessage(0, "DCT Time(ms): %d\r\n", stageMs(m_nsPredict));
    TraceMessage(0, "DCT Type ES Time(ms): %d\r\n", static_cast<int>(m_timeDctType));
    TraceMessage(0, "Trans Time(ms): %d\r\n", stageMs(m_nsTransform));
    TraceMessage(0, "IQuant Time (ms): %d\r\n", static_cast<int>(m_timeIQuant));
    TraceMessage(0, "lITransTime (ms):%d\r\n", stageMs(m_nsITransform));
    TraceMessage(0, "PutPicTime(ms):%d\r\n", static_cast<int>(m_timeCode));
    TraceMessage(0, "Video Encode Time (ms):%d\r\n", static_cast<int>(m_timeVideo));
    TraceMessage(0, "Audio Encode Time (ms):%d\r\n", static_cast<int>(m_timeAudio));
    TraceMessage(0, "Multilex Time (ms):%d\r\n", static_cast<int>(m_timeMux));
    TraceMessage(0, "Total time(ms): %d\r\n", static_cast<int>(total));
    TraceMessage(0, "encodeFrameNumber: %d\r\n", m_codedCount);
    TraceMessage(0, "Encode FPS:%f\r\n", m_codedCount * 1000.0 / static_cast<double>(total));
}

// Headers.

void CMpegEncoderEngine::WriteSequenceHeaders(bool ownMatrix)
{
    PutSequenceHeader(ownMatrix);
    // In MPEG-2 the sequence extension has to follow the sequence header directly; a decoder takes
    // a stream without it for MPEG-1.
    if (m_settings.Mpeg2()) {
        PutSequenceExtension();
        PutSequenceDisplayExtension();
    }
}

// With ownMatrix the coder's non-intra matrix is sent and the intra one stays at its default;
// otherwise the matrices found before the copied picture are repeated. A flag of 0 makes the
// decoder use its default matrix, so the flags must match how the pictures were quantised.
void CMpegEncoderEngine::PutSequenceHeader(bool ownMatrix)
{
    const MpegEncoderSettings& s = m_settings;
    BitWriter& w = m_videoBits;
    // Start codes must begin on a byte boundary. Written in 32 bits, 0x1B3 becomes the bytes 00 00
    // 01 B3.
    w.AlignToByte();
    w.PutBits(0x1B3, 32);
    w.PutBits(static_cast<uint32_t>(m_width), 12);
    w.PutBits(static_cast<uint32_t>(m_height), 12);
    w.PutBits(static_cast<uint32_t>(s.aspectRatioCode), 4);
    // In the MPEG table, code 4 is 30000/1001 pictures per second and code 3 is 25.
    w.PutBits(static_cast<uint32_t>(s.filmMode == 1 ? 4 : s.filmMode == 2 ? 3 : s.frameRateCode), 4);
    uint32_t rateValue;
    // The rate is given in units of 400 bits per second, rounded up: 6000000 becomes 15000. In
    // MPEG-1 all 18 bits set mean a variable rate, while MPEG-2 states the maximum.
    if (s.rateControlled)
        rateValue = static_cast<uint32_t>(std::ceil(s.bitRate * 0.0025));
    else if (!s.Mpeg2())
        rateValue = 0x3FFFF;
    else
        rateValue = static_cast<uint32_t>(std::ceil(s.maxBitRate * 0.0025));
    w.PutBits(rateValue & 0x3FFFF, 18);
    // A marker bit, always 1, which helps keep long runs of zeros from looking like a start code.
    w.PutBits(1, 1);
    w.PutBits(static_cast<uint32_t>(s.vbvSize) & 0x3FF, 10);
    w.PutBits(static_cast<uint32_t>(s.constrainedParameters), 1);
    // Copied pictures take the matrices of the header they came after, as the stream holds them.
    const CMpegStreamParser::SSequenceMatrices& copied = m_copiedMatrices;
    const bool copiedIntra = !ownMatrix && copied.intra;
    w.PutBits(copiedIntra ? 1 : 0, 1);
    if (copiedIntra)
        for (uint8_t v : copied.intraValues)
            w.PutBits(v, 8);
    const bool copiedNonIntra = !ownMatrix && copied.nonIntra;
    w.PutBits(ownMatrix || copiedNonIntra ? 1 : 0, 1);
    // Matrices travel in zigzag order. The coder's own is reordered here, while the copied values
    // are already in stream order.
    if (ownMatrix)
        for (int i = 0; i < 64; ++i)
            w.PutBits(g_encoderNonIntraMatrix[g_mpegZigzagScan[i]], 8);
    else if (copiedNonIntra)
        for (uint8_t v : copied.nonIntraValues)
            w.PutBits(v, 8);
}

void CMpegEncoderEngine::PutSequenceExtension()
{
    const MpegEncoderSettings& s = m_settings;
    BitWriter& w = m_videoBits;
    w.AlignToByte();
    w.PutBits(0x1B5, 32);
    w.PutBits(1, 4);
    // Profile and level share one byte: profile 4 and level 8 give 0x48.
    w.PutBits(static_cast<uint32_t>(s.profile * 16 + s.level), 8);
    w.PutBits(static_cast<uint32_t>(s.progressiveSequence), 1);
    w.PutBits(static_cast<uint32_t>(s.chromaFormat), 2);
    w.PutBits(static_cast<uint32_t>(m_width >> 12), 2);
    w.PutBits(static_cast<uint32_t>(m_height >> 12), 2);
    const double rate = s.rateControlled ? s.bitRate : s.maxBitRate;
    // The upper 12 bits of the rate whose lower 18 are in the sequence header. 120000000 bits per
    // second is 300000 units: 1 here and 37856 there. The buffer size below is split in the same
    // way after 10 bits.
    w.PutBits(static_cast<uint32_t>(static_cast<long long>(std::ceil(rate * 0.0025)) >> 18) & 0xFFF, 12);
    w.PutBits(1, 1);
    w.PutBits(static_cast<uint32_t>(s.vbvSize >> 10), 8);
    w.PutBits(0, 1);
    w.PutBits(0, 2);
    w.PutBits(0, 5);
}

void CMpegEncoderEngine::PutSequenceDisplayExtension()
{
    const MpegEncoderSettings& s = m_settings;
    BitWriter& w = m_videoBits;
    w.AlignToByte();
    w.PutBits(0x1B5, 32);
    w.PutBits(2, 4);
    w.PutBits(static_cast<uint32_t>(s.videoFormat), 3);
    // Says that a colour description follows; the next three bytes may be written only with this
    // bit set.
    w.PutBits(1, 1);
    w.PutBits(static_cast<uint32_t>(s.colourPrimaries), 8);
    w.PutBits(static_cast<uint32_t>(s.transferCharacteristics), 8);
    w.PutBits(static_cast<uint32_t>(s.matrixCoefficients), 8);
    // The real picture size, not the one padded to whole macroblocks.
    w.PutBits(static_cast<uint32_t>(m_width), 14);
    w.PutBits(1, 1);
    w.PutBits(static_cast<uint32_t>(m_height), 14);
}

// count is the picture's number from the start of the stream, not of the current stretch, so that
// time codes run on across mode switches.
void CMpegEncoderEngine::PutGopHeader(long long count, int closedGop, int brokenLink)
{
    BitWriter& w = m_videoBits;
    w.AlignToByte();
    w.PutBits(0x1B8, 32);
    w.PutBits(GopTimeCode(count, m_settings.frameRate), 25);
    w.PutBits(static_cast<uint32_t>(closedGop), 1);
    w.PutBits(static_cast<uint32_t>(brokenLink), 1);
}

void CMpegEncoderEngine::PutPictureHeader(int vbvDelay)
{
    BitWriter& w = m_videoBits;
    const bool mpeg2 = m_settings.Mpeg2();
    w.AlignToByte();
    w.PutBits(0x100, 32);
    w.PutBits(static_cast<uint32_t>(m_temporalReference) & 0x3FF, 10);
    w.PutBits(static_cast<uint32_t>(m_pictureType), 3);
    // A variable rate (a fixed quantiser) has no delay to tell.
    const bool variableRate = m_settings.fixedVbvDelay || !m_settings.rateControlled;
    w.PutBits(variableRate ? 0xFFFF : static_cast<uint32_t>(vbvDelay), 16);
    // P and B pictures carry a forward vector range, and B pictures a backward one after it.
    // MPEG-2 has the fixed value 7 here and puts the real codes in the picture coding extension;
    // MPEG-1 has one code for both directions, the horizontal one.
    if (m_pictureType == 2 || m_pictureType == 3) {
        w.PutBits(0, 1);
        w.PutBits(mpeg2 ? 7 : static_cast<uint32_t>(m_fcode[0][0]), 3);
    }
    if (m_pictureType == 3) {
        w.PutBits(0, 1);
        w.PutBits(mpeg2 ? 7 : static_cast<uint32_t>(m_fcode[1][0]), 3);
    }
    w.PutBits(0, 1);
}

void CMpegEncoderEngine::PutPictureCodingExtension()
{
    const MpegEncoderSettings& s = m_settings;
    // Picture types count from 1 (I, P, B), the per-type settings from 0.
    const int t = m_pictureType - 1;
    BitWriter& w = m_videoBits;
    w.AlignToByte();
    w.PutBits(0x1B5, 32);
    w.PutBits(8, 4);
    w.PutBits(static_cast<uint32_t>(m_fcode[0][0]), 4);
    w.PutBits(static_cast<uint32_t>(m_fcode[0][1]), 4);
    w.PutBits(static_cast<uint32_t>(m_fcode[1][0]), 4);
    w.PutBits(static_cast<uint32_t>(m_fcode[1][1]), 4);
    w.PutBits(static_cast<uint32_t>(s.intraDcPrecision), 2);
    // Picture structure 3 is a whole frame, not a single field.
    w.PutBits(3, 2);
    w.PutBits(static_cast<uint32_t>(s.topFieldFirst), 1);
    w.PutBits(static_cast<uint32_t>(s.framePredFrameDct[t]), 1);
    w.PutBits(0, 1);
    w.PutBits(static_cast<uint32_t>(s.qScaleType[t]), 1);
    w.PutBits(static_cast<uint32_t>(s.intraVlcFormat[t]), 1);
    w.PutBits(static_cast<uint32_t>(s.alternateScan[t]), 1);
    w.PutBits(static_cast<uint32_t>(s.repeatFirstField), 1);
    // Written twice for two fields: the first is the 4:2:0 chroma type, which must equal the
    // progressive frame flag that follows it.
    w.PutBits(static_cast<uint32_t>(s.progressiveFrame), 1);
    w.PutBits(static_cast<uint32_t>(s.progressiveFrame), 1);
    w.PutBits(0, 1);
}

// Leaves the code in the bit writer; EndVideo flushes it.
void CMpegEncoderEngine::PutSequenceEnd()
{
    m_videoBits.AlignToByte();
    m_videoBits.PutBits(0x1B7, 32);
}
