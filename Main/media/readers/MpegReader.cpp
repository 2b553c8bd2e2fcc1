#include "Main/media/readers/MpegReader.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/util/MyError.h"
#include "Main/media/demux/MpegDemuxer.h"
#include "Main/media/video/MpegDisplayCrop.h"
#include "Main/media/video/MpegVideoDecoder.h"

#include <algorithm>
#include <cmath>

namespace {

// The display length of the picture the decoder has parsed, in half frames (the pair of a
// field-coded frame counts as the frame).
int HalvesOfPicture(const CMpegVideoDecoder& d)
{
    if (!d.IsMpeg2() || d.PictureStructure() != 3)
        return 2;
    if (d.CodedProgressiveSequence())
        return d.RepeatFirstField() ? (d.TopFieldFirst() ? 6 : 4) : 2;
    return d.RepeatFirstField() ? 3 : 2;
}

// The row pitch the decoder gives a picture `width` wide by default in an output format.
int DefaultPitch(int formatCode, bool bits24, int width)
{
    switch (formatCode) {
    case 4: return 2 * width;
    case 3: return width;
    default: return bits24 ? (3 * width + 3) & ~3 : 4 * width;
    }
}

int RoundUp16(int v)
{
    return (v + 15) & ~15;
}

} // namespace

// The file as the demultiplexer reads it, counting the bytes read: what seeks cost.
class CMpegReader::CCountingInput : public IMpegInput
{
public:
    explicit CCountingInput(CByteStream* stream)
        : m_stream(stream)
    {
    }
    int64_t Read(void* buffer, int64_t count) override
    {
        const int n = m_stream->Read(buffer, static_cast<int>(std::min<int64_t>(count, 1 << 30)));
        m_bytesRead += std::max(n, 0);
        return std::max(n, 0);
    }
    int64_t Seek(int64_t position) override { return m_stream->Seek(position, 0); }
    int64_t Tell() override { return m_stream->Tell(); }
    int64_t GetSize() override { return m_stream->GetSize(); }
    int64_t BytesRead() const { return m_bytesRead; }

private:
    CByteStream* m_stream;
    int64_t m_bytesRead = 0;
};

namespace {
// Time stamps count a 90 kHz clock in 33 bits.
constexpr double kStampsPerSecond = 90000.0;
constexpr int64_t kStampWrap = int64_t{1} << 33;
// Sound stamped this far after its picture is on another clock.
constexpr double kFarStampSeconds = 4.0;
// Decodes ahead (a packet of sound or more each) while the sound before a new position or the
// first picture is dropped.
constexpr int kMostAlignDecodes = 400;
} // namespace

CMpegReader::CMpegReader() = default;

CMpegReader::~CMpegReader()
{
    Close();
}

HRESULT CMpegReader::Open(const char* path)
{
    return Open(path, nullptr);
}

HRESULT CMpegReader::Open(const char* path, const SMpegFileMeasure* known)
{
    // The demultiplexer and decoder read the stream, so a new file replaces all three.
    Close();
    auto stream = std::make_unique<CFileStream>(path, 0);
    if (stream->GetHandle() <= 0)
        return 1;
    m_stream = std::move(stream);
    m_input = std::make_unique<CCountingInput>(m_stream.get());
    try {
        m_demuxer = std::make_unique<CMpegDemuxer>(m_input.get());
        m_decoder = std::make_unique<CMpegVideoDecoder>(m_demuxer.get());
    } catch (...) {
        m_decoder.reset();
        m_demuxer.reset();
        m_input.reset();
        m_stream.reset();
        return E_FAIL;
    }
    m_fileSize = m_stream->GetSize();
    m_demuxer->SetSkipAudio(true);
    if (known && known->fileSize == m_fileSize && known->duration > 0) {
        // Measuring leaves the raw reading set for the kind of stream; so must taking it.
        m_demuxer->SetVideoOnlyRawReading(m_decoder->IsProgramStream());
        m_timeline = known->timeline;
        m_duration = known->duration;
        m_timeCodesUsable = known->timeCodesUsable;
    } else {
        MeasureLength();
    }
    if (m_duration <= 0)
        return E_FAIL;
    if (known && known->fileSize == m_fileSize)
        m_videoStamp = known->videoStamp;
    else
        m_videoStamp = MeasureVideoStamp();
    try {
        // Measuring read the whole file's ends; decoding starts at its beginning.
        m_demuxer->SetPosition(0);
        m_decoder->ResetBitReader();
    } catch (...) {
        return E_FAIL;
    }
    ForgetPosition();
    // The sound starts at its own stamp against the first picture, also from the file's start.
    m_alignAudio = true;
    m_alignMs = 0;
    m_alignFromStart = true;
    m_demuxer->SetSkipAudio(false);
    return 0;
}

HRESULT CMpegReader::Open(const CWidePath& path)
{
    return Open(path.Utf8());
}

void CMpegReader::Close()
{
    if (m_decoder)
        m_decoder->FreeFrameBuffers();
    // The decoder and demultiplexer read from the stream, so they go first.
    m_decoder.reset();
    m_demuxer.reset();
    m_input.reset();
    m_stream.reset();
    m_audioStreams.clear();
    m_audioListed = false;
}

SMpegFileMeasure CMpegReader::Measurement() const
{
    SMpegFileMeasure measure;
    if (!m_decoder)
        return measure;
    measure.timeline = m_timeline;
    measure.duration = m_duration;
    measure.timeCodesUsable = m_timeCodesUsable;
    measure.fileSize = m_fileSize;
    measure.videoStamp = m_videoStamp;
    return measure;
}

void CMpegReader::MeasureLength()
{
    try {
        m_timeline = MeasureMpegTimeline(*m_demuxer, *m_decoder);
        const int64_t measured = m_timeline.DurationMs();
        m_timeCodesUsable = measured > 0;
        if (measured > 0) {
            m_duration = static_cast<int>(std::min<int64_t>(measured, INT32_MAX));
        } else if (m_decoder->IsMpeg2() && m_demuxer->NavigationPacketsSeen()) {
            // Time codes that do not go forward: the length from the sectors of a DVD file.
            const int rate = m_decoder->FrameRate();
            m_duration = static_cast<int>(static_cast<double>(m_fileSize / 2048) * 146.1 / 90
                                          + 35000 / std::max(1, rate >> 10));
            SMpegSegment whole;
            whole.halves = 2 * m_timeline.clock.FrameOfMs(m_duration);
            m_timeline.segments.assign(1, whole);
        } else {
            m_duration = 0;
        }
    } catch (...) {
    }
}

int64_t CMpegReader::MeasureVideoStamp()
{
    int64_t stamp = -1;
    int temporalReference = 0;
    try {
        if (!m_decoder->IsProgramStream() || !m_demuxer->FirstVideoStamp(&stamp, &temporalReference))
            return -1;
    } catch (...) {
        return -1;
    }
    // The picture is shown that many frames after the first of its GOP, which starts the clock.
    const CMpegClock& clock = m_timeline.clock;
    const int64_t shift = static_cast<int64_t>(
        std::llround(temporalReference * kStampsPerSecond * clock.Denominator() / std::max(1, clock.Numerator())));
    return ((stamp - shift) % kStampWrap + kStampWrap) % kStampWrap;
}

void CMpegReader::AlignAudio()
{
    m_alignAudio = false;
    m_alignFromStart = false;
    const int alignMs = m_alignMs;
    m_alignMs = -1;
    if (m_videoStamp < 0 || m_soundRate <= 0 || m_soundChannels <= 0 || (m_shownStart < 0 && alignMs < 0))
        return;
    auto decodeMore = [this]() {
        try {
            m_demuxer->DecodeAudioAhead();
        } catch (const EMyFileEnd&) {
            m_audioEnded = true;
        }
    };
    double shownAt = 0;
    GetShownStart(&shownAt);
    if (alignMs >= 0)
        shownAt = alignMs / 1000.0;
    const double perSecond = static_cast<double>(m_soundRate) * m_soundChannels;
    // The samples to drop before the picture (negative: the silence to put before the sound), by
    // the stamp of the sound held; 0 with nothing to do.
    auto samplesBefore = [&]() -> int64_t {
        if (m_demuxer->AvailablePcm() == 0 && !m_audioEnded)
            decodeMore();
        const int64_t stamp = m_demuxer->PcmStartStamp();
        if (stamp < 0)
            return 0;
        int64_t difference = (stamp - m_videoStamp) % kStampWrap;
        if (difference >= kStampWrap / 2)
            difference -= kStampWrap;
        else if (difference < -kStampWrap / 2)
            difference += kStampWrap;
        const double soundAt = static_cast<double>(difference) / kStampsPerSecond +
                               static_cast<double>(m_demuxer->PcmTaken()) / perSecond;
        const double lead = shownAt - soundAt;
        // Sound that far after the picture is not of its clock (a stream joined from others): it
        // plays on rather than behind seconds of silence. Sound before the picture is dropped up
        // to it however long it ran before (a recorder that starts the sound first).
        if (lead < -kFarStampSeconds)
            return 0;
        return std::llround(lead * m_soundRate) * m_soundChannels;
    };
    int64_t samples = samplesBefore();
    if (samples < 0) {
        m_demuxer->InsertSilence(static_cast<int>(-samples));
        return;
    }
    for (int decodes = 0; samples > 0 && decodes < kMostAlignDecodes; ++decodes) {
        const bool full = m_demuxer->IsPcmFull();
        samples -= m_demuxer->DropPcm(static_cast<int>(std::min<int64_t>(samples, INT32_MAX)));
        if (samples <= 0 || m_audioEnded)
            break;
        if (full) {
            // More sound lay before the picture than the buffer holds: what did not fit was passed
            // while the pictures were read, so the sound read next is timed by its own stamp.
            m_demuxer->RestampAudio();
            samples = samplesBefore();
            if (samples < 0)
                m_demuxer->InsertSilence(static_cast<int>(-samples));
        } else {
            decodeMore();
        }
    }
}

HRESULT CMpegReader::GetFrameSize(int* width, int* height) const
{
    if (!m_decoder)
        return E_FAIL;
    const SMpegDisplaySize size = MpegDisplaySize(*m_decoder, 0);
    *width = size.width;
    *height = size.height;
    return 0;
}

HRESULT CMpegReader::SetOutputFormat(int shift, int formatCode, int bytesPerRow)
{
    if (!m_decoder)
        return 0;
    if (shift < 0 || shift > 3 || bytesPerRow < 0)
        return E_FAIL;
    try {
        const SMpegDisplaySize size = MpegDisplaySize(*m_decoder, shift);
        const int codedWidth = m_decoder->Width() >> shift, codedHeight = m_decoder->Height() >> shift;
        const int pitch = bytesPerRow ? bytesPerRow : 4 * size.width;
        // The decoder picks 24 or 32 bits by the pitch; the coded frame keeps the caller's choice.
        const bool bits24 = pitch / 4 < size.width;
        const bool crop = size.width != codedWidth || size.height != codedHeight;
        // Only rows below the picture to leave out, in pixels the decoder converts row by row:
        // it converts the rows kept straight into the caller's picture.
        const bool rowsOnly = crop && size.width == codedWidth && (formatCode == 0 || formatCode == 1);
        m_codedPitch = crop && !rowsOnly ? DefaultPitch(formatCode, bits24, codedWidth) : pitch;
        m_decoder->AllocateFrameBuffers(shift, formatCode, crop && !rowsOnly ? m_codedPitch : bytesPerRow);
        if (rowsOnly)
            m_decoder->SetConvertedRows(size.height);
        m_rowsOnly = rowsOnly;
        // Room for any format OutputFrame may ask for (32 bits the largest), made when a picture
        // is first converted: a reader that is only sought and closed never touches it.
        m_codedFrameBytes = crop ? 4 * static_cast<size_t>(codedWidth) * codedHeight + 64 : 0;
        m_codedFrame.clear();
        m_crop = crop;
        m_outputWidth = size.width;
        m_outputHeight = size.height;
        m_outputFormat = formatCode;
        m_outputPitch = pitch;
        m_outputBits24 = bits24;
    } catch (...) {
        return E_FAIL;
    }
    return 0;
}

HRESULT CMpegReader::GetOutputSize(int* width, int* height) const
{
    if (!m_decoder)
        return E_FAIL;
    const SMpegDisplaySize size = MpegDisplaySize(*m_decoder, m_decoder->Shift());
    *width = size.width;
    *height = size.height;
    return 0;
}

uint8_t* CMpegReader::ConversionTarget(uint8_t* picture)
{
    return picture && m_crop && !m_rowsOnly ? CodedFrame() : picture;
}

uint8_t* CMpegReader::CodedFrame()
{
    if (m_codedFrame.size() != m_codedFrameBytes)
        m_codedFrame.assign(m_codedFrameBytes, 0);
    return m_codedFrame.data();
}

void CMpegReader::CropConverted(uint8_t* picture, int formatCode, bool bits24, int fromPitch, int toPitch)
{
    if (!picture || !m_crop || (m_rowsOnly && formatCode == m_outputFormat))
        return;
    const int width = m_outputWidth, height = m_outputHeight;
    if (formatCode == 3) {
        // The coded frame is a contiguous 4:2:0 picture (its pitch is its width).
        const int codedWidth = m_decoder->ScaledWidth();
        const int a = RoundUp16(codedWidth * m_decoder->ScaledHeight());
        const uint8_t* const planes[3] = {m_codedFrame.data(), m_codedFrame.data() + a,
                                          m_codedFrame.data() + a + RoundUp16(a / 4)};
        CropMpegPlanes(planes, codedWidth, m_decoder->ChromaWidth(), width, height, width / 2, height / 2, m_planes);
        CMpegVideoDecoder::CopyPlanarFrame(picture, m_planes[0].data(), m_planes[1].data(), m_planes[2].data(), width,
                                           height, toPitch);
        return;
    }
    const int bytesPerPixel = formatCode == 4 ? 2 : bits24 ? 3 : 4;
    CropMpegRows(m_codedFrame.data(), fromPitch, picture, toPitch, bytesPerPixel * width, height);
}

HRESULT CMpegReader::GetFrameRate(double* rate) const
{
    if (!m_decoder)
        return E_FAIL;
    // The display clock's exact rate once measured (30000 / 1001, not the decoder's 1024ths,
    // which a long clip's pictures would drift by).
    const CMpegClock& clock = m_timeline.clock;
    if (m_duration > 0 && clock.Numerator() > 0 && clock.Denominator() > 0)
        *rate = static_cast<double>(clock.Numerator()) / clock.Denominator();
    else
        *rate = m_decoder->FrameRate() / 1024.0;
    return 0;
}

HRESULT CMpegReader::GetVideoFormat(int* format) const
{
    if (!m_decoder)
        return E_FAIL;
    *format = m_decoder->VideoFormat();
    return 0;
}

HRESULT CMpegReader::IsMpeg2(int* mpeg2) const
{
    if (!m_decoder)
        return E_FAIL;
    *mpeg2 = m_decoder->IsMpeg2() ? 1 : 0;
    return 0;
}

HRESULT CMpegReader::GetAspectRatioCode(int* code) const
{
    if (!m_decoder)
        return E_FAIL;
    if (code)
        *code = m_decoder->AspectRatioInformation();
    return 0;
}

HRESULT CMpegReader::GetVideoRates(int64_t* bitRate, int* vbvBytes) const
{
    if (!m_decoder)
        return E_FAIL;
    if (bitRate)
        *bitRate = m_decoder->DeclaredBitRate();
    if (vbvBytes)
        *vbvBytes = m_decoder->VbvBufferBytes();
    return 0;
}

HRESULT CMpegReader::GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        const int result = m_demuxer->GetAudioInfo(type, rate, layer, bitRate, channels);
        // MPEG audio and AC-3 are decoded to stereo, LPCM as it is coded.
        m_soundRate = result == 0 ? *rate : 0;
        m_soundChannels = result == 0 ? (*type == 3 ? *channels : 2) : 0;
        // The probe leaves the file at its start: the decoder reads on from there.
        m_decoder->ResetBitReader();
        ForgetPosition();
        return result == 0 ? 0 : E_FAIL;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::SetAudioOutput(int portionSamples, int second)
{
    if (!m_demuxer)
        return E_FAIL;
    m_audioPortion = portionSamples;
    m_audioSecond = second;
    m_audioEnded = false;
    try {
        m_demuxer->SetAudioOutput(portionSamples, second);
    } catch (...) {
        return E_FAIL;
    }
    return 0;
}

HRESULT CMpegReader::SetAudioPortion(int portionSamples)
{
    if (!m_demuxer || m_audioPortion <= 0 || portionSamples <= 0 || portionSamples > 2 * m_audioPortion)
        return E_FAIL;
    m_audioPortion = portionSamples;
    m_demuxer->SetPortion(portionSamples);
    return 0;
}

HRESULT CMpegReader::EnableAudio(bool on)
{
    if (!m_demuxer)
        return E_FAIL;
    m_demuxer->SetSkipAudio(!on);
    return 0;
}

bool CMpegReader::ListAudioStreams()
{
    if (!m_demuxer)
        return false;
    if (!m_audioListed) {
        try {
            m_demuxer->ListAudioStreams(&m_audioStreams);
        } catch (...) {
            return false;
        }
        m_audioListed = true;
    }
    return true;
}

HRESULT CMpegReader::GetAudioStreamCount(int* count)
{
    if (!ListAudioStreams())
        return E_FAIL;
    *count = static_cast<int>(m_audioStreams.size());
    return 0;
}

HRESULT CMpegReader::GetAudioStream(int index, SMpegAudioStream* stream)
{
    if (!ListAudioStreams() || index < 0 || index >= static_cast<int>(m_audioStreams.size()))
        return E_FAIL;
    *stream = m_audioStreams[static_cast<size_t>(index)];
    return 0;
}

HRESULT CMpegReader::SelectAudioStream(int index)
{
    if (!ListAudioStreams() || index < 0 || index >= static_cast<int>(m_audioStreams.size()))
        return E_FAIL;
    m_demuxer->SelectAudioStream(m_audioStreams[static_cast<size_t>(index)].id);
    m_audioEnded = false;
    return 0;
}

// ---- The display clock of the pictures ---------------------------------------------------------

void CMpegReader::ForgetPosition()
{
    for (SGopClock& g : m_gops)
        g.gop = -1;
    m_parsed = SPictureRef{};
    m_pending = false;
    m_reference = SPictureRef{};
    m_shownStart = -1;
    m_shownHalves = 2;
    m_shownOut = false;
    m_clockHalf = -1;
    m_flushPending = false;
    m_ended = false;
    m_audioEnded = false;
}

CMpegReader::SPictureRef CMpegReader::CurrentPicture()
{
    SPictureRef picture;
    picture.gop = m_decoder->GopCount();
    picture.temporalReference = m_decoder->TemporalReference() & 1023;
    picture.halves = HalvesOfPicture(*m_decoder);
    SGopClock* clock = nullptr;
    for (SGopClock& g : m_gops)
        if (g.gop == picture.gop)
            clock = &g;
    if (!clock) {
        // A new GOP replaces the oldest kept.
        clock = &m_gops[0];
        for (SGopClock& g : m_gops)
            if (g.gop < clock->gop)
                clock = &g;
        clock->gop = picture.gop;
        clock->startHalf = m_timeline.HalfOfGop(m_decoder->GopStreamPosition(), m_decoder->GopWord());
        clock->halves.fill(0);
    }
    clock->halves[picture.temporalReference] = static_cast<uint8_t>(picture.halves);
    return picture;
}

int64_t CMpegReader::StartOf(const SPictureRef& picture) const
{
    for (const SGopClock& g : m_gops) {
        if (g.gop != picture.gop)
            continue;
        // Pictures shown before it in its GOP; one not seen yet is taken as a plain frame.
        int64_t start = g.startHalf;
        for (int t = 0; t < picture.temporalReference; ++t)
            start += g.halves[t] ? g.halves[t] : 2;
        return start;
    }
    return -1;
}

int CMpegReader::ParsePicture(int kind, bool fromNextGop)
{
    const int found = m_decoder->NextPicture(kind, fromNextGop);
    m_pending = found == 1;
    if (found == 1)
        m_parsed = CurrentPicture();
    return found;
}

// ---- Decoding -----------------------------------------------------------------------------------

HRESULT CMpegReader::DecodeKeyFrame()
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        // From the file's start the sound read with the first pictures is the sound to play first.
        const bool keepAudio = m_audioPortion > 0 && m_demuxer->Tell() == 0;
        m_demuxer->SetSkipAudio(!keepAudio);
        ForgetPosition();
        if (ParsePicture(1, true) == 0)
            return 1;
        m_decoder->DecodePicture();
        m_reference = m_parsed;
        m_shownStart = StartOf(m_reference);
        m_shownHalves = m_reference.halves;
        m_clockHalf = m_shownStart;
        if (ParsePicture(5, true) == 0)
            m_flushPending = true;
        m_demuxer->SetSkipAudio(false);
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::DecodeNextKeyFrame(uint8_t* picture)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        ForgetPosition();
        if (ParsePicture(1, true) == 0)
            return 1;
        m_pending = false;
        if (picture) {
            m_decoder->DecodePictureTo(ConversionTarget(picture));
            CropConverted(picture, m_outputFormat, m_outputBits24, m_codedPitch, m_outputPitch);
        } else {
            m_decoder->DecodePicture();
        }
        m_reference = m_parsed;
        return 0;
    } catch (const EMyFileEnd&) {
        return 1;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::DecodeShownFrame(uint8_t* picture)
{
    if (m_ended)
        return 1;
    if (m_flushPending) {
        // The stream has ended: the last reference decoded is the last picture to show.
        m_flushPending = false;
        m_ended = true;
        const int64_t start = StartOf(m_reference);
        if (!m_decoder->FlushDisplayFrame(ConversionTarget(picture)))
            return 1;
        CropConverted(picture, m_outputFormat, m_outputBits24, m_codedPitch, m_outputPitch);
        m_shownStart = start;
        m_shownHalves = m_reference.halves;
        return 0;
    }
    if (!m_pending && ParsePicture(0, false) != 1) {
        m_ended = true;
        return 1;
    }
    for (;;) {
        m_pending = false;
        const SPictureRef decoded = m_parsed;
        const bool bPicture = m_decoder->PictureCodingType() == 3;
        // A B picture is shown as it is decoded; a reference makes the previous reference due.
        const SPictureRef due = bPicture ? decoded : m_reference;
        const int64_t dueStart = StartOf(due); // before the next GOP can replace its clock
        const bool shown = m_decoder->DecodeDisplayFrame(ConversionTarget(picture), true);
        if (shown)
            CropConverted(picture, m_outputFormat, m_outputBits24, m_codedPitch, m_outputPitch);
        if (!bPicture)
            m_reference = decoded;
        const bool more = ParsePicture(0, true) == 1;
        if (shown) {
            m_shownStart = dueStart;
            m_shownHalves = due.halves;
            m_flushPending = !more;
            return 0;
        }
        if (!more) {
            m_flushPending = true;
            return DecodeShownFrame(picture);
        }
    }
}

bool CMpegReader::ShownAtClock() const
{
    return m_shownOut && m_clockHalf >= 0 && m_shownStart >= 0 && m_shownStart <= m_clockHalf &&
           m_clockHalf < m_shownStart + m_shownHalves;
}

void CMpegReader::ClockAfterShown()
{
    m_shownOut = true;
    if (m_shownStart < 0) {
        m_clockHalf = -1;
        return;
    }
    if (m_clockHalf < m_shownStart || m_clockHalf >= m_shownStart + m_shownHalves)
        m_clockHalf = m_shownStart;
    m_clockHalf += 2;
}

bool CMpegReader::TakeAudio(int16_t* pcm, bool padWithSilence)
{
    // The sound after a new position starts where the picture shown there does.
    if (m_alignAudio)
        AlignAudio();
    while (!m_audioEnded) {
        if (m_demuxer->TakePcm(pcm) == 0)
            return true;
        try {
            m_demuxer->DecodeAudioAhead();
        } catch (const EMyFileEnd&) {
            // No more audio: the video may go on (the demultiplexer kept its position).
            m_audioEnded = true;
        }
    }
    return padWithSilence && m_demuxer->TakeLastPcm(pcm) == 0;
}

HRESULT CMpegReader::DecodeFrame(int* decoded, uint8_t* picture, int16_t* pcm, int mode)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        if (mode == 2) {
            if (!pcm || m_audioPortion <= 0)
                return E_FAIL; // no audio output set up
            m_demuxer->SetSkipAudio(false);
            m_demuxer->SetAudioOnly(true);
            m_audioOnlyRead = true;
            // Read without pictures from the file's start, the sound is the stream's whole.
            if (m_alignFromStart)
                m_alignAudio = m_alignFromStart = false;
            return TakeAudio(pcm, false) ? 0 : 1;
        }
        m_demuxer->SetAudioOnly(false);
        if (m_audioOnlyRead) {
            // Audio-only reading moved the file position past the video the decoder stood on: the
            // video starts over at the next GOP from there, keeping the audio decoded ahead.
            m_audioOnlyRead = false;
            m_demuxer->SetSkipAudio(mode == 0);
            m_demuxer->SetPosition(m_demuxer->Tell());
            m_decoder->ResetBitReader();
            const bool ended = m_audioEnded;
            ForgetPosition();
            m_audioEnded = ended;
            if (ParsePicture(1, true) != 1)
                m_ended = true;
        }
        const bool withAudio = mode != 0 && pcm && m_audioPortion > 0;
        if (m_frameClock && ShownAtClock()) {
            m_clockHalf += 2;
            if (decoded)
                *decoded = 2;
            if (withAudio) {
                m_demuxer->SetSkipAudio(false);
                if (!TakeAudio(pcm, true))
                    std::fill(pcm, pcm + m_audioPortion, int16_t(0));
            }
            return 0;
        }
        if (mode == 0) {
            m_demuxer->SetSkipAudio(true);
            const HRESULT video = DecodeShownFrame(picture);
            if (video == 0)
                ClockAfterShown();
            return video;
        }
        if (decoded)
            *decoded = 1;
        m_demuxer->SetSkipAudio(false);
        // Every call shows the next picture (or the one still shown, by the frame clock), however
        // far the file has been read past the sound: the callers count one frame a call beside one
        // portion of sound, so a picture held back for the sound to catch up in the file would be
        // shown one call late from then on.
        const HRESULT video = DecodeShownFrame(picture);
        if (video == 0)
            ClockAfterShown();
        else if (decoded)
            *decoded = 0;
        // After the audio, silence while the pictures go on.
        if (withAudio && !TakeAudio(pcm, true))
            std::fill(pcm, pcm + m_audioPortion, int16_t(0));
        return video;
    } catch (const EMyFileEnd&) {
        return 1;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::DecodeIntraFrame(int16_t* y, int16_t* u, int16_t* v)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        m_pending = false;
        const int columns = m_decoder->MacroblockColumns(), rows = m_decoder->MacroblockRows();
        const int keepColumns = m_decoder->HorizontalSize() / 16, keepRows = m_decoder->VerticalSize() / 16;
        if (keepColumns == columns && keepRows == rows)
            return m_decoder->DecodeIntraPicture(y, u, v) == 1 ? 0 : E_FAIL;
        // The caller's planes hold the display size's blocks: the whole macroblocks inside it.
        const size_t count = static_cast<size_t>(columns) * rows;
        m_dc[0].resize(4 * count);
        m_dc[1].resize(count);
        m_dc[2].resize(count);
        const int result = m_decoder->DecodeIntraPicture(m_dc[0].data(), m_dc[1].data(), m_dc[2].data());
        const int16_t* const from[3] = {m_dc[0].data(), m_dc[1].data(), m_dc[2].data()};
        int16_t* const to[3] = {y, u, v};
        CropMpegDcImage(from, columns, keepColumns, keepRows, to);
        return result == 1 ? 0 : E_FAIL;
    } catch (const EMyFileEnd&) {
        return 1;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::NextPicture(int kind)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        return ParsePicture(kind, true) == 1 ? 0 : 1;
    } catch (const EMyFileEnd&) {
        return 1;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::OutputFrame(uint8_t* picture, int formatCode)
{
    if (!m_decoder)
        return E_FAIL;
    try {
        if (!m_crop || (m_rowsOnly && formatCode == m_outputFormat)) {
            m_decoder->OutputFrame(picture, formatCode);
            return 0;
        }
        const bool bits24 = formatCode != 0;
        m_decoder->OutputFrame(CodedFrame(), formatCode);
        CropConverted(picture, formatCode, bits24, DefaultPitch(formatCode, bits24, m_decoder->ScaledWidth()),
                      DefaultPitch(formatCode, bits24, m_outputWidth));
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::GetDecodedPlanes(uint8_t** y, uint8_t** u, uint8_t** v, bool decode)
{
    if (!m_decoder)
        return E_FAIL;
    try {
        if (decode) {
            m_pending = false;
            m_decoder->DecodePicture();
        }
        m_decoder->GetFramePlanes(y, u, v);
        if (m_crop) {
            // Planes of the display size, chroma rows (width + 1) / 2 apart as the colour kernels
            // take them.
            const uint8_t* const from[3] = {*y, *u, *v};
            CropMpegPlanes(from, m_decoder->ScaledWidth(), m_decoder->ChromaWidth(), m_outputWidth, m_outputHeight,
                           (m_outputWidth + 1) / 2, (m_outputHeight + 1) / 2, m_planes);
            *y = m_planes[0].data();
            *u = m_planes[1].data();
            *v = m_planes[2].data();
        }
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

// ---- Seeking ------------------------------------------------------------------------------------

int64_t CMpegReader::HalvesPerSecond() const
{
    return std::max<int64_t>(1, 2LL * m_timeline.clock.Numerator() / m_timeline.clock.Denominator());
}

int64_t CMpegReader::BytesPerSecond() const
{
    // The file's own mean rate: the header's bit rate is the maximum in variable-rate streams
    // (the largest value it can hold, for some writers).
    const int64_t halves = std::max<int64_t>(1, m_timeline.TotalHalves());
    return std::max<int64_t>(1, m_fileSize * HalvesPerSecond() / halves);
}

int64_t CMpegReader::LocatePosition(int64_t target)
{
    // Known: a position from which the first GOP is shown no later than the target (the start of
    // the file at first), and one from which every GOP is shown after it (the end). Each probe
    // reads the GOP found where the rate between the two puts the target, a little earlier, and
    // narrows the two down, until the GOP before the target is close to it.
    const int64_t close = HalvesPerSecond();
    if (!m_timeCodesUsable) {
        // Time codes that say nothing: the target's share of the file, half a second early.
        const int64_t halves = std::max<int64_t>(1, m_timeline.TotalHalves());
        const int64_t share = static_cast<int64_t>(static_cast<double>(target) / static_cast<double>(halves) *
                                                   static_cast<double>(m_fileSize));
        return std::clamp<int64_t>(share - BytesPerSecond() / 2, 0, m_fileSize);
    }
    int64_t low = 0, lowGop = -1, lowHalf = 0;
    int64_t high = m_fileSize, highHalf = std::max<int64_t>(m_timeline.TotalHalves(), target + 1);
    int sameSide = 0; // probes in a row that moved the same end
    for (int probe = 0; probe < kLocateProbes; ++probe) {
        if (target - lowHalf <= close || high - low <= 2 * CMpegDemuxer::kBlockSize)
            break;
        int64_t guess;
        if (sameSide >= 2 || sameSide <= -2) {
            // Interpolation creeps when the rate differs much across the range: halve it instead.
            guess = low + (high - low) / 2;
        } else {
            const double bytesPerHalf =
                static_cast<double>(high - low) / static_cast<double>(std::max<int64_t>(1, highHalf - lowHalf));
            const int64_t aim = std::max<int64_t>(0, target - lowHalf - close / 2);
            guess = low + static_cast<int64_t>(static_cast<double>(aim) * bytesPerHalf);
        }
        guess = std::clamp(guess, std::max(low, lowGop + 4), high - 1);
        int64_t gopPosition = 0;
        uint32_t timeCode = 0;
        bool dropFrame = false;
        if (!m_demuxer->FindGopFrom(guess, &gopPosition, &timeCode, &dropFrame)) {
            high = guess; // no GOP after it
            sameSide = sameSide > 0 ? sameSide + 1 : 1;
            continue;
        }
        const int64_t half = m_timeline.HalfOfGop(gopPosition, timeCode);
        if (half > target) {
            high = guess;
            highHalf = half;
            sameSide = sameSide > 0 ? sameSide + 1 : 1;
        } else if (half >= lowHalf) {
            sameSide = sameSide < 0 ? sameSide - 1 : -1;
            // In a program stream the GOP is reached from the start of its video packet.
            low = m_demuxer->IsPacketMode() ? std::min(gopPosition, m_demuxer->VideoPacketPosition()) : gopPosition;
            lowGop = gopPosition;
            lowHalf = half;
        } else {
            break; // time codes that go back: the proportional start stands
        }
    }
    return low;
}

HRESULT CMpegReader::SeekToFrame(int ms)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        ms = std::clamp(ms, 0, m_duration);
        // The GOP's time code in the stream's own numbering (its first time code and drop frames).
        const int64_t half = 2 * m_timeline.clock.FrameOfMs(ms);
        const SMpegSegment* segment = &m_timeline.segments.front();
        for (const SMpegSegment& s : m_timeline.segments)
            if (s.startHalf <= half)
                segment = &s;
        const int64_t frame = m_timeline.clock.FrameAtHalf(m_timeline.clock.HalvesOfFrame(segment->firstFrame) +
                                                           half - segment->startHalf);
        const uint32_t target = m_timeline.clock.TimeCodeOfFrame(frame, m_timeline.dropFrame);
        ForgetPosition();
        if (m_demuxer->SeekTimeCode(std::max(LocatePosition(half), segment->position), target) != 1)
            return 1;
        m_decoder->ResetBitReader();
        m_decoder->SetGopWord(target);
        m_seekMs = ms;
        m_seekGop = m_decoder->GopCount();
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::SeekAndDecode(int ms, bool exact)
{
    if (!m_demuxer)
        return E_FAIL;
    if (!exact && ms > 0) {
        if (ms > m_duration || ms < 0)
            return E_FAIL;
        const HRESULT result = SeekToHalf(2 * m_timeline.clock.FrameOfMs(ms));
        // The sound starts at the time asked for, inside the picture shown then.
        if (result == 0)
            m_alignMs = ms;
        return result;
    }
    m_alignMs = -1;
    m_alignFromStart = false;
    try {
        m_demuxer->SetSkipAudio(true);
        const int64_t target = 2 * m_timeline.clock.FrameOfMs(std::clamp(ms, 0, m_duration));
        const int64_t position = LocatePosition(std::max<int64_t>(0, target - kLeadingHalves));
        // Back at the file's start the sound is read from the file's first packets, as after
        // Open; elsewhere from the packets after the key frame. Either way it is then lined up
        // with the picture by the stamps.
        const bool fromStart = position == 0 && m_audioPortion > 0;
        if (fromStart) {
            m_demuxer->ResetAudio();
            m_demuxer->SetSkipAudio(false);
        }
        m_demuxer->SetPosition(position);
        m_decoder->ResetBitReader();
        ForgetPosition();
        if (ParsePicture(1, true) == 0)
            return 1;
        m_demuxer->SetSkipAudio(false);
        m_decoder->DecodePicture();
        m_reference = m_parsed;
        m_shownStart = StartOf(m_reference);
        m_shownHalves = m_reference.halves;
        m_clockHalf = m_shownStart;
        // The next reference's decoding makes the key frame due for display.
        if (ParsePicture(5, false) == 0)
            m_flushPending = true;
        if (!fromStart)
            m_demuxer->ResetAudio();
        m_alignAudio = true;
        m_alignFromStart = fromStart;
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::SeekToHalf(int64_t target)
{
    m_alignMs = -1;
    m_alignFromStart = false;
    if (target < 0 || target >= m_timeline.TotalHalves())
        return E_FAIL;
    try {
        m_demuxer->SetSkipAudio(true);
        m_demuxer->ResetAudio();
        // Start at a GOP whose I picture is shown no later than the target, so that every picture
        // from there on has its references; step back a second of data at a time until one is.
        // The GOP nearest the target is tried first: where its I picture is shown by then, the
        // pictures of the GOP before it need not be decoded; else the one found a little earlier.
        const int64_t second = std::max<int64_t>(65536, BytesPerSecond());
        int64_t position = LocatePosition(target);
        bool nearest = true;
        for (;;) {
            ForgetPosition();
            try {
                m_demuxer->SetPosition(position);
                m_decoder->ResetBitReader();
                if (ParsePicture(1, true) == 1) {
                    const int64_t start = StartOf(m_parsed);
                    if (start >= 0 && start <= target)
                        break;
                }
            } catch (const EMyFileEnd&) {
                // No GOP after the estimate: it was too late in the file.
            }
            if (nearest) {
                nearest = false;
                const int64_t earlier = LocatePosition(std::max<int64_t>(0, target - kLeadingHalves));
                if (earlier < position) {
                    position = earlier;
                    continue;
                }
            }
            if (position == 0)
                return E_FAIL;
            position = std::max<int64_t>(0, position - second);
        }
        // Walk forward, decoding the references, until the picture whose decoding makes the
        // picture shown at the target due is parsed; the next DecodeFrame decodes it.
        bool haveReference = false;
        int64_t dueStart = -1;
        int dueHalves = 2;
        for (bool first = true;; first = false) {
            if (!first && ParsePicture(0, false) != 1) {
                // The stream ended: the target may be the last reference, which a flush shows.
                const int64_t start = StartOf(m_reference);
                if (!haveReference || start < 0 || target < start || target >= start + m_reference.halves)
                    return E_FAIL;
                m_flushPending = true;
                dueStart = start;
                dueHalves = m_reference.halves;
                break;
            }
            const bool bPicture = m_decoder->PictureCodingType() == 3;
            const SPictureRef due = bPicture ? m_parsed : m_reference;
            const int64_t start = bPicture || haveReference ? StartOf(due) : -1;
            if (start >= 0 && (!bPicture || haveReference) && start <= target && target < start + due.halves) {
                dueStart = start;
                dueHalves = due.halves;
                break;
            }
            if (!bPicture && haveReference && start > target)
                return E_FAIL; // passed it: no picture is shown there
            // References are decoded; so are B pictures coded as fields, so that their second field
            // is not taken for a picture of its own.
            if (!bPicture || m_decoder->PictureStructure() != 3)
                m_decoder->DecodePicture();
            if (!bPicture) {
                m_reference = m_parsed;
                haveReference = true;
            }
        }
        m_shownStart = dueStart;
        m_shownHalves = dueHalves;
        m_clockHalf = target;
        m_demuxer->ResetAudio();
        m_demuxer->SetSkipAudio(false);
        m_alignAudio = true;
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::StepBack()
{
    if (!m_demuxer)
        return E_FAIL;
    if (m_shownStart <= 0)
        return E_FAIL;
    // The picture shown just before: the one whose display covers the half frame before this one,
    // the clock's frames counted from its start.
    if (SeekToHalf(m_shownStart - 1) != 0)
        return E_FAIL;
    m_clockHalf = m_shownStart;
    return 0;
}

HRESULT CMpegReader::SetStreamPosition(int64_t position)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        m_demuxer->SetPosition(position);
        m_decoder->ResetBitReader();
        ForgetPosition();
        // A seek as well: audio decoded before it, and partial frames of it, belong to the old position.
        m_demuxer->ResetAudio();
        m_alignAudio = true;
        m_alignMs = -1;
        m_alignFromStart = false;
        return 0;
    } catch (...) {
        return 1;
    }
}

int64_t CMpegReader::BytesRead() const
{
    return m_input ? m_input->BytesRead() : 0;
}

HRESULT CMpegReader::GetPictureFilePosition(int64_t* position) const
{
    if (!m_decoder)
        return E_FAIL;
    *position = m_decoder->GopFilePosition();
    return 0;
}

HRESULT CMpegReader::GetShownStart(double* seconds) const
{
    if (!m_decoder || m_shownStart < 0 || !seconds)
        return E_FAIL;
    // By the frame clock, the frame's start: the second frame of a three-field picture starts half
    // a frame after the picture.
    int64_t half = m_shownStart;
    if (m_frameClock && m_clockHalf >= 0)
        half = m_shownOut ? m_clockHalf - 2 : m_clockHalf;
    const CMpegClock& clock = m_timeline.clock;
    *seconds = static_cast<double>(half) * clock.Denominator() / (2.0 * std::max(1, clock.Numerator()));
    return 0;
}

HRESULT CMpegReader::GetCurrentTime(int* ms) const
{
    if (!m_decoder)
        return E_FAIL;
    if (m_decoder->GopCount() == m_seekGop) {
        *ms = m_seekMs;
        return 0;
    }
    const int64_t half = m_timeline.HalfOfGop(m_decoder->GopStreamPosition(), m_decoder->GopWord());
    // A GOP starts on a whole frame; its first millisecond, so that seeking there finds it again.
    *ms = static_cast<int>(std::clamp<int64_t>(m_timeline.clock.MsOfFrame(half / 2), INT32_MIN, INT32_MAX));
    return 0;
}
