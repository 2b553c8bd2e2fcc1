#include "Main/media/MpegReader.h"

#include "Main/core/ByteStream.h"
#include "Main/core/MyError.h"
#include "Main/media/MpegDemuxer.h"
#include "Main/media/MpegVideoDecoder.h"

#include <algorithm>

namespace {

int64_t FrameOfTimeCode(uint32_t timeCode, int rate)
{
    int h, m, s, p;
    CMpegDemuxer::SplitTimeCode(timeCode, &h, &m, &s, &p);
    return (static_cast<int64_t>(h) * 3600 + m * 60 + s) * rate / 1024 + p;
}

} // namespace

CMpegReader::CMpegReader() = default;

CMpegReader::~CMpegReader()
{
    Close();
}

HRESULT CMpegReader::Open(const wchar_t* path)
{
    // The demultiplexer and decoder read the stream, so a new file replaces all three.
    Close();
    auto stream = std::make_unique<CFileStream>(path, 0);
    if (stream->GetHandle() <= 0)
        return 1;
    m_stream = std::move(stream);
    try {
        m_demuxer = std::make_unique<CMpegDemuxer>(m_stream.get());
        m_decoder = std::make_unique<CMpegVideoDecoder>(m_demuxer.get());
    } catch (...) {
        m_decoder.reset();
        m_demuxer.reset();
        m_stream.reset();
        return E_FAIL;
    }
    m_fileSize = m_stream->GetSize();
    m_demuxer->SetSkipAudio(true);
    MeasureLength();
    if (m_duration <= 0)
        return E_FAIL;
    m_demuxer->SetSkipAudio(false);
    return 0;
}

void CMpegReader::Close()
{
    if (m_decoder)
        m_decoder->FreeFrameBuffers();
    // The decoder and demultiplexer read from the stream, so they go first.
    m_decoder.reset();
    m_demuxer.reset();
    m_stream.reset();
}

void CMpegReader::MeasureLength()
{
    try {
        const int rate = m_decoder->FrameRate();
        m_demuxer->SetVideoOnlyRawReading(m_decoder->IsProgramStream());
        int h, m, s, p;
        const uint32_t first = m_demuxer->GetFirstTimeCode();
        CMpegDemuxer::SplitTimeCode(first, &h, &m, &s, &p);
        const int firstMs = CMpegDemuxer::TimeCodeToMs(h, m, s, p, rate);
        int pictures = 0;
        const uint32_t last = m_demuxer->GetLastTimeCode(&pictures);
        CMpegDemuxer::SplitTimeCode(last, &h, &m, &s, &p);
        const int lastMs = CMpegDemuxer::TimeCodeToMs(h, m, s, p + pictures, rate);
        m_firstMs = firstMs;
        m_firstFrame = FrameOfTimeCode(first, rate);
        if (lastMs > firstMs) {
            m_duration = lastMs - firstMs;
            m_frameLimit = static_cast<int64_t>(rate) * m_duration / 1024000;
        } else if (m_decoder->IsMpeg2() && m_demuxer->NavigationPacketsSeen()) {
            m_duration = static_cast<int>(static_cast<double>(m_fileSize / 2048) * 146.1 / 90
                                          + 35000 / std::max(1, rate >> 10));
            m_frameLimit = static_cast<int64_t>(rate) * m_duration / 1024000;
            m_firstMs = 0;
            m_firstFrame = 0;
        } else {
            m_duration = 0;
            m_frameLimit = 0;
        }
    } catch (...) {
    }
}

HRESULT CMpegReader::GetFrameSize(int* width, int* height) const
{
    if (!m_decoder)
        return E_FAIL;
    *width = m_decoder->Width();
    *height = m_decoder->Height();
    return 0;
}

HRESULT CMpegReader::SetOutputFormat(int shift, int formatCode, int bytesPerRow)
{
    if (!m_decoder)
        return 0;
    try {
        m_decoder->AllocateFrameBuffers(shift, formatCode, bytesPerRow);
    } catch (...) {
        return E_FAIL;
    }
    return 0;
}

HRESULT CMpegReader::GetFrameRate(double* rate) const
{
    if (!m_decoder)
        return E_FAIL;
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

HRESULT CMpegReader::GetAudioInfo(int* type, int* rate, int* layer, int* bitRate, int* channels)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        return m_demuxer->GetAudioInfo(type, rate, layer, bitRate, channels) == 0 ? 0 : E_FAIL;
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
    try {
        m_demuxer->SetAudioOutput(portionSamples, second);
    } catch (...) {
        return E_FAIL;
    }
    return 0;
}

HRESULT CMpegReader::EnableAudio(bool on)
{
    if (!m_demuxer)
        return E_FAIL;
    m_demuxer->SetSkipAudio(!on);
    return 0;
}

HRESULT CMpegReader::DecodeKeyFrame()
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        m_demuxer->SetSkipAudio(true);
        if (m_decoder->NextPicture(1, true) == 0)
            return 1;
        m_decoder->DecodePicture();
        m_decoder->NextPicture(5, true);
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
        if (m_decoder->NextPicture(1, true) == 0)
            return 1;
        if (picture)
            m_decoder->DecodePictureTo(picture);
        else
            m_decoder->DecodePicture();
        return 0;
    } catch (const EMyFileEnd&) {
        return 1;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::DecodeFrame(int* decoded, uint8_t* picture, int16_t* pcm, int mode)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        if (mode == 0) {
            m_demuxer->SetSkipAudio(true);
            if (picture)
                m_decoder->DecodeDisplayFrame(picture, true);
            else
                m_decoder->DecodePicture();
            m_decoder->NextPicture(0, true);
        } else if (mode == 2) {
            m_demuxer->SetSkipAudio(false);
            m_demuxer->SetAudioOnly(true);
            while (m_demuxer->TakePcm(pcm) != 0)
                m_demuxer->DecodeAudioAhead();
        } else {
            if (decoded)
                *decoded = 1;
            m_demuxer->SetSkipAudio(false);
            if (m_demuxer->IsAudioShort()) {
                m_decoder->DecodeDisplayFrame(picture, true);
                m_decoder->NextPicture(0, true);
            }
            while (m_demuxer->TakePcm(pcm) != 0)
                m_demuxer->DecodeAudioAhead();
        }
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::DecodeIntraFrame(int16_t* y, int16_t* u, int16_t* v)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        return m_decoder->DecodeIntraPicture(y, u, v) == 1 ? 0 : E_FAIL;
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
        return m_decoder->NextPicture(kind, true) == 1 ? 0 : 1;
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
        m_decoder->OutputFrame(picture, formatCode);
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
        if (decode)
            m_decoder->DecodePicture();
        m_decoder->GetFramePlanes(y, u, v);
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

int64_t CMpegReader::EstimatePosition(int ms) const
{
    const int64_t halfSecond = static_cast<int64_t>(m_decoder->BitRateValue()) * 400 / 8 / 2;
    const int64_t position = static_cast<int64_t>(ms) * m_fileSize / (static_cast<int64_t>(m_duration) + 1) - halfSecond;
    return std::max<int64_t>(0, position);
}

void CMpegReader::SeekBackFromCurrent(int64_t distance)
{
    m_demuxer->Seek(std::max<int64_t>(0, m_demuxer->Tell() - distance), true, 0);
}

HRESULT CMpegReader::SeekToFrame(int ms)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        ms = std::clamp(ms, 0, m_duration);
        // The stream's clock starts at its first time code, which camcorders and broadcasts set.
        const uint32_t target = CMpegDemuxer::MsToTimeCode(ms + m_firstMs, m_decoder->FrameRate());
        if (m_demuxer->SeekTimeCode(EstimatePosition(ms), target) != 1)
            return 1;
        m_decoder->SetGopWord(target);
        m_decoder->ResetBitReader();
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::SeekAndDecode(int ms, bool exact)
{
    if (!m_demuxer)
        return E_FAIL;
    if (!exact && ms > 0)
        return SeekByTime(ms);
    try {
        m_demuxer->SetSkipAudio(true);
        m_demuxer->SetPosition(EstimatePosition(ms));
        m_decoder->ResetBitReader();
        if (m_decoder->NextPicture(1, true) == 0)
            return 1;
        m_demuxer->SetSkipAudio(false);
        m_decoder->DecodePicture();
        // The next reference's decoding makes the key frame due for display.
        m_decoder->NextPicture(5, false);
        m_demuxer->ResetAudio();
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::SeekByTime(int ms)
{
    if (ms > m_duration || ms < 0)
        return E_FAIL;
    try {
        const int rate = m_decoder->FrameRate();
        // Frames count from the first GOP, whatever time code it carries.
        const int64_t f = static_cast<int64_t>(rate) * ms / 1024000;
        auto frameOfPicture = [&] {
            return FrameOfTimeCode(m_decoder->GopWord() >> 2 << 2, rate) - m_firstFrame
                   + m_decoder->TemporalReference();
        };
        m_demuxer->SetSkipAudio(true);
        m_demuxer->ResetAudio();
        // Start at a GOP whose I picture is shown no later than the target, so that every picture
        // from there on has its references; step back a second of data at a time until one is.
        const int64_t second = std::max<int64_t>(65536, static_cast<int64_t>(m_decoder->BitRateValue()) * 400 / 8);
        int64_t position = EstimatePosition(ms);
        for (;;) {
            try {
                m_demuxer->SetPosition(position);
                m_decoder->ResetBitReader();
                if (m_decoder->NextPicture(1, true) == 1 && frameOfPicture() <= f)
                    break;
            } catch (const EMyFileEnd&) {
                // No GOP after the estimate: it was too late in the file.
            }
            if (position == 0)
                return E_FAIL;
            position = std::max<int64_t>(0, position - second);
        }
        // Walk forward, decoding the references, until the picture whose decoding makes the
        // target frame due for display is parsed; the caller decodes it.
        int64_t lastReference = -1;
        bool first = true;
        for (;;) {
            if (!first && m_decoder->NextPicture(0, false) != 1)
                return E_FAIL;
            first = false;
            const int64_t n = frameOfPicture();
            if (n > m_frameLimit + 2 || n < 0)
                return E_FAIL;
            const bool bPicture = m_decoder->PictureCodingType() == 3;
            const int64_t due = bPicture ? n : lastReference;
            if (due == f && (!bPicture || lastReference >= 0))
                break;
            if (!bPicture) {
                m_decoder->DecodePicture();
                lastReference = n;
            }
        }
        m_demuxer->ResetAudio();
        m_demuxer->SetSkipAudio(false);
        return 0;
    } catch (...) {
        return E_FAIL;
    }
}

int CMpegReader::DecodeWithReferences(int flags)
{
    try {
        if (flags & 2)
            return 1;
        int found = 0x37;
        if (m_demuxer->SearchPicture(&found) != 1)
            return 1;
        const int64_t p = m_demuxer->Tell();
        const int type = (found >> 16) & 7;
        int result = 0;
        auto searchBack = [&](int searchFlags) {
            int f = searchFlags;
            return m_demuxer->SearchPicture(&f) == 1;
        };
        if (type == 1) {
            if (flags & 1)
                result = searchBack(0x2D) ? DecodeWithReferences(0) : 2;
        } else if (type == 2) {
            result = searchBack(0x2D) ? DecodeWithReferences(0) : 2;
        } else if (type == 3) {
            if (!searchBack(0x2D)) {
                result = 2;
            } else {
                const int64_t q = m_demuxer->Tell();
                const bool older = searchBack(0x2D);
                bool d1 = false;
                if (older)
                    d1 = DecodeWithReferences(0) != 2;
                m_demuxer->Seek(q, true, 0);
                m_demuxer->SetPayloadEnd(q);
                const bool d2 = DecodeWithReferences(0) != 2;
                result = older && d1 && d2 ? 0 : 2;
            }
        }
        m_demuxer->Seek(p, true, 0);
        if (result != 0)
            return result;
        if (p >= 0) {
            m_demuxer->SetPayloadEnd(p);
            m_demuxer->Seek(std::max<int64_t>(0, p - 20), true, 0);
            m_decoder->ResetBitReader();
            m_decoder->NextPicture(0, false);
            m_decoder->DecodePicture();
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::StepBack()
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        for (int attempt = 0;; ++attempt) {
            m_demuxer->SetSkipAudio(true);
            for (int i = 0; i < 5; ++i) {
                int flags = 0x2F;
                if (m_demuxer->SearchPicture(&flags) != 1)
                    return E_FAIL;
            }
            SeekBackFromCurrent(40);
            const int c = DecodeWithReferences(1);
            m_demuxer->ResetAudio();
            m_demuxer->SetSkipAudio(false);
            if ((m_decoder->PictureCodingType() == 1 || c != 0) && attempt == 0)
                continue;
            m_decoder->NextPicture(0, false);
            return 0;
        }
    } catch (...) {
        return E_FAIL;
    }
}

HRESULT CMpegReader::SetStreamPosition(int64_t position)
{
    if (!m_demuxer)
        return E_FAIL;
    try {
        m_demuxer->SetPosition(position);
        m_decoder->ResetBitReader();
        return 0;
    } catch (...) {
        return 1;
    }
}

HRESULT CMpegReader::GetPictureFilePosition(int64_t* position) const
{
    if (!m_decoder)
        return E_FAIL;
    *position = m_decoder->GopFilePosition();
    return 0;
}

HRESULT CMpegReader::GetCurrentTime(int* ms) const
{
    if (!m_decoder)
        return E_FAIL;
    int h, m, s, p;
    CMpegDemuxer::SplitTimeCode(m_decoder->GopWord(), &h, &m, &s, &p);
    *ms = CMpegDemuxer::TimeCodeToMs(h, m, s, p, m_decoder->FrameRate()) - m_firstMs;
    return 0;
}
