#include "Main/media/demux/MpegStreamParser.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr std::uint32_t kPictureStart = 0x100;
constexpr std::uint32_t kSequenceHeader = 0x1B3;
constexpr std::uint32_t kExtension = 0x1B5;
constexpr std::uint32_t kGopStart = 0x1B8;
constexpr std::uint32_t kPackStart = 0x1BA;
constexpr std::uint32_t kSystemHeader = 0x1BB;
constexpr std::uint32_t kFirstAudioStream = 0x1C0;
constexpr std::uint32_t kFirstVideoStream = 0x1E0;

// The MPEG-1 pack header after its start code: SCR and mux rate.
constexpr std::uint64_t kPackHeaderBytes = 8;
// How far a time seek steps back when the first GOP it meets already lies after the target.
constexpr std::uint64_t kSeekStepBack = 40960;
// A packet's 16-bit length, its start code and the length field: how far a GOP can lie past the
// start of the packet that holds it.
constexpr std::uint64_t kLongestPacket = 65535 + 6;
// An elementary stream is one endless video payload.
constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();
// How far past a range's pictures its sound is looked for: multiplexers put sound well under a
// second behind the pictures it plays with. Sound further on belongs to later pictures (the sound
// paused or stopped), and the pictures between would all be read in one call to reach it.
constexpr double kSoundTailSeconds = 5.0;

// Time stamps count a 90 kHz clock in 33 bits.
constexpr double kStampsPerSecond = 90000.0;
constexpr std::int64_t kStampWrap = std::int64_t{1} << 33;
// Sound stamped this far from the range's first picture is on another clock (a stream whose time
// stamps jump): it is copied as it comes.
constexpr double kFarStampSeconds = 4.0;

// a - b on the 33-bit clock, the shorter way round.
std::int64_t StampDifference(std::int64_t a, std::int64_t b)
{
    std::int64_t d = (a - b) % kStampWrap;
    if (d >= kStampWrap / 2)
        d -= kStampWrap;
    else if (d < -kStampWrap / 2)
        d += kStampWrap;
    return d;
}

// Packets passed over by their length while looking for the video: system header, private and
// padding streams, and every stream but the first audio and video ones.
bool IsSkippedPacket(std::uint32_t code, bool skipFirstAudio)
{
    if (code == kSystemHeader || (code >= 0x1BD && code <= 0x1BF))
        return true;
    if (code >= kFirstAudioStream && code <= 0x1DF)
        return skipFirstAudio || code != kFirstAudioStream;
    return code > kFirstVideoStream && code <= 0x1EF;
}

// Sequence-level extensions (sequence, sequence display, sequence scalable) carry no picture.
bool IsSequenceExtension(std::uint8_t idByte)
{
    const int id = idByte >> 4;
    return id == 1 || id == 2 || id == 5;
}

} // namespace

CMpegStreamParser::CMpegStreamParser() = default;

CMpegStreamParser::~CMpegStreamParser()
{
    Close();
}

std::int64_t CMpegStreamParser::GopTimeToMs(std::uint32_t bits) const
{
    const bool dropFrame = (bits >> 31) & 1;
    const int hours = (bits >> 26) & 0x1F;
    const int minutes = (bits >> 20) & 0x3F;
    const int seconds = (bits >> 13) & 0x3F;
    const int pictures = (bits >> 7) & 0x3F;
    const double rate = m_frameRate > 0 ? m_frameRate : 25.0;
    // A time code counts whole pictures at the rounded rate (30 at 29.97): its seconds are not
    // the stream's. With drop-frame numbering (only at the NTSC rates) two picture numbers a
    // minute (four at 59.94) are skipped but every tenth minute.
    const auto nominal = static_cast<std::int64_t>(std::lround(rate));
    const std::int64_t totalMinutes = hours * 60LL + minutes;
    std::int64_t picture = (totalMinutes * 60 + seconds) * nominal + pictures;
    if (dropFrame && std::fabs(rate - static_cast<double>(nominal)) > 0.001)
        picture -= nominal / 15 * (totalMinutes - totalMinutes / 10);
    return static_cast<std::int64_t>(static_cast<double>(picture) * 1000.0 / rate);
}

bool CMpegStreamParser::GetAudioFrameBytes(std::uint32_t header, std::uint32_t* bytes)
{
    static constexpr int kLayer1Rates[15] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448};
    static constexpr int kLayer2Rates[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};
    static constexpr int kSampleRates[3] = {44100, 48000, 32000};
    if (bytes == nullptr || (header & 0xFFF00000u) != 0xFFF00000u || !(header & (1u << 19)))
        return false;
    const int layerBits = (header >> 17) & 3;
    const int rateIndex = (header >> 12) & 0xF;
    const int sampleIndex = (header >> 10) & 3;
    // Layer III, free format and reserved values give no length.
    if ((layerBits != 3 && layerBits != 2) || rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    const bool padding = (header >> 9) & 1;
    const std::uint32_t sampleRate = kSampleRates[sampleIndex];
    // The padding slot applies at every sampling rate, not only at 44.1 kHz.
    if (layerBits == 3)
        *bytes = 4 * (12 * 1000u * kLayer1Rates[rateIndex] / sampleRate) + (padding ? 4 : 0);
    else
        *bytes = 144 * 1000u * kLayer2Rates[rateIndex] / sampleRate + (padding ? 1 : 0);
    return true;
}

// After a packet's 16-bit length: the PES header of either system layer. Counts its bytes so
// the payload is the packet length minus them, and gives its presentation time stamp (90 kHz, -1
// when it has none); false for a header neither layer allows.
bool CMpegStreamParser::ReadPesHeader(std::uint32_t packetLength, std::uint32_t* headerBytes, std::int64_t* pts)
{
    *pts = -1;
    auto readStamp = [this](std::uint8_t first) {
        const std::uint32_t rest = m_reader.ReadBits(32);
        return (std::int64_t{(first >> 1) & 7} << 30) | (std::int64_t{(rest >> 24) & 0xFF} << 22) |
               (std::int64_t{(rest >> 17) & 0x7F} << 15) | (std::int64_t{(rest >> 8) & 0xFF} << 7) |
               ((rest >> 1) & 0x7F);
    };
    std::uint8_t b = m_reader.ReadByte();
    std::uint32_t count = 0;
    if ((b & 0xC0) == 0x80) {
        const std::uint32_t flags = m_reader.ReadBits(16);
        std::uint32_t dataLength = flags & 0xFF;
        if ((flags & 0x8000) && dataLength >= 5) {
            *pts = readStamp(m_reader.ReadByte());
            dataLength -= 5;
        }
        m_reader.Skip(dataLength);
        count = (flags & 0xFF) + 3;
    } else {
        while (b == 0xFF) {
            if (++count > packetLength || m_reader.AtEnd())
                return false;
            b = m_reader.ReadByte();
        }
        if (b >= 0x40 && b < 0x80) { // STD buffer size
            m_reader.ReadByte();
            b = m_reader.ReadByte();
            count += 2;
        }
        if (b == 0x0F) {
            count += 1;
        } else if ((b & 0xF0) == 0x20) {
            *pts = readStamp(b);
            count += 5;
        } else if ((b & 0xF0) == 0x30) {
            *pts = readStamp(b);
            m_reader.Skip(5);
            count += 10;
        } else {
            return false;
        }
    }
    *headerBytes = count;
    return count <= packetLength;
}

// Walks start codes until a GOP header, giving its time code; ends at the end of the file or
// once past the limit.
CMpegStreamParser::EWalk CMpegStreamParser::WalkToGop(std::uint32_t* timeCode, std::uint64_t* videoPacketPosition,
                                                      std::uint64_t limit, std::int64_t* videoPacketPts)
{
    for (;;) {
        const std::uint32_t code = m_reader.NextStartCode(limit);
        if (code == 0 || m_reader.Position() > limit)
            return EWalk::End;
        if (code == kGopStart) {
            if (!m_programStream && videoPacketPosition)
                *videoPacketPosition = m_reader.StartCodePosition();
            *timeCode = m_reader.ReadBits(32);
            return m_reader.AtEnd() ? EWalk::End : EWalk::Gop;
        }
        if (!m_programStream)
            continue;
        if (code == kPackStart) {
            m_reader.Skip(kPackHeaderBytes);
        } else if (IsSkippedPacket(code, true)) {
            SkipPacket();
        } else if (code == kFirstVideoStream) {
            const std::uint64_t position = m_reader.StartCodePosition();
            std::uint32_t headerBytes = 0;
            std::int64_t pts = -1;
            const bool valid = ReadPesHeader(m_reader.ReadBits(16), &headerBytes, &pts);
            if (m_reader.AtEnd())
                return EWalk::End;
            if (!valid)
                return EWalk::BadHeader;
            if (videoPacketPosition)
                *videoPacketPosition = position;
            if (videoPacketPts)
                *videoPacketPts = pts;
        }
    }
}

bool CMpegStreamParser::SkipPacket()
{
    m_reader.Skip(m_reader.ReadBits(16));
    return !m_reader.AtEnd();
}

HRESULT CMpegStreamParser::Open(const char* path, double frameRate, std::int64_t durationMs, bool programStream,
                                std::size_t readBufferBytes)
{
    Close();
    if (!(frameRate > 0) || !std::isfinite(frameRate) || path == nullptr)
        return E_INVALIDARG;
    if (!m_reader.Open(path, readBufferBytes) || !m_picture.Allocate() || !m_audio.Allocate()) {
        Close();
        return E_FAIL;
    }
    m_closed = false;
    m_path = path;
    m_frameRate = frameRate;
    m_durationMs = std::max<std::int64_t>(durationMs, 0);
    m_programStream = programStream;
    m_firstGopFlag = true;
    std::uint32_t timeCode = 0;
    std::int64_t pts = -1;
    if (WalkToGop(&timeCode, nullptr, UINT64_MAX, &pts) != EWalk::Gop) {
        Close();
        return E_FAIL;
    }
    m_firstGopMs = GopTimeToMs(timeCode);
    // The stamp of the file's first GOP is its first picture's, shown that many pictures after the
    // GOP starts.
    m_fileStartPts = -1;
    for (std::uint32_t code = 0; pts >= 0 && (code = m_reader.NextStartCode()) != 0 && code < kPackStart;)
        if (code == kPictureStart) {
            const int temporalReference = static_cast<int>(m_reader.ReadBits(16) >> 6);
            m_fileStartPts = pts - std::llround(temporalReference * kStampsPerSecond / m_frameRate);
            break;
        }
    // A file may load its matrices in its first sequence header alone. It is read as the video
    // carries it, as far as the first picture: a program stream may split it between packets.
    m_fileMatrixHeader.clear();
    const std::int64_t onePicture = std::min<std::int64_t>(m_durationMs, std::llround(1000 / m_frameRate));
    if (SUCCEEDED(SetPosition(m_firstGopMs, 0, onePicture))) {
        std::vector<std::uint8_t> picture(kUnitBufferBytes), sound(kUnitBufferBytes);
        std::size_t pictureBytes = 0, soundBytes = 0;
        while (SUCCEEDED(ReadFrameData(picture.data(), sound.data(), &pictureBytes, &soundBytes)) &&
               pictureBytes == 0 && soundBytes > 0) {
        }
        if (pictureBytes > 0)
            m_fileMatrixHeader = m_pictureMatrixHeader;
    }
    m_matrixHeader = m_fileMatrixHeader;
    return S_OK;
}

bool CMpegStreamParser::ReadSequenceMatrices(const std::uint8_t* bytes, std::size_t count, SSequenceMatrices* matrices)
{
    // Sizes, aspect, rate, bit rate, marker, VBV size and the constrained flag take 62 bits; the
    // next says whether the intra matrix follows.
    constexpr std::size_t kFixedBits = 62;
    std::size_t bit = kFixedBits;
    auto take = [&](int n) {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = (v << 1) | ((bytes[bit / 8] >> (7 - bit % 8)) & 1u);
        return v;
    };
    auto fits = [&](std::size_t bits) { return bit + bits <= 8 * count; };
    SSequenceMatrices m;
    for (auto [load, values] : {std::pair{&m.intra, m.intraValues}, std::pair{&m.nonIntra, m.nonIntraValues}}) {
        if (!fits(1))
            return false;
        *load = take(1) != 0;
        if (!*load)
            continue;
        if (!fits(64 * 8))
            return false;
        for (int i = 0; i < 64; ++i)
            if ((values[i] = static_cast<std::uint8_t>(take(8))) == 0)
                return false;
    }
    *matrices = m;
    return true;
}

void CMpegStreamParser::EndSequenceCapture()
{
    m_sequenceCapture = false;
    SSequenceMatrices m;
    if (!ReadSequenceMatrices(m_sequenceBytes.data(), m_sequenceBytes.size(), &m))
        return;
    m_matrixHeader.clear();
    if (m.Loads()) {
        m_matrixHeader = {0x00, 0x00, 0x01, 0xB3};
        m_matrixHeader.insert(m_matrixHeader.end(), m_sequenceBytes.begin(), m_sequenceBytes.end());
    }
}

bool CMpegStreamParser::PutMatricesBefore(std::uint8_t* out, std::size_t* bytes) const
{
    const std::size_t n = m_pictureMatrixHeader.size();
    if (n == 0)
        return true;
    if (*bytes + n > kUnitBufferBytes)
        return false;
    std::memmove(out + n, out, *bytes);
    std::memcpy(out, m_pictureMatrixHeader.data(), n);
    *bytes += n;
    return true;
}

HRESULT CMpegStreamParser::SeekTime(std::int64_t timeMs, std::int64_t* gopTimeMs, std::uint64_t* gopPosition, bool first)
{
    if (gopTimeMs == nullptr || gopPosition == nullptr)
        return E_INVALIDARG;
    if (!m_reader.IsOpen())
        return E_FAIL;
    const std::uint64_t fileSize = m_reader.FileSize();
    if (timeMs >= m_durationMs) {
        *gopTimeMs = m_durationMs;
        *gopPosition = fileSize;
        return S_OK;
    }
    timeMs = std::max<std::int64_t>(timeMs, 0);
    m_firstGopFlag = first;

    // Start about a second early by the mean byte rate; 128-bit so files past 4 GiB stay exact.
    std::uint64_t start = 0;
    if (timeMs > 1000)
        start = static_cast<std::uint64_t>(static_cast<unsigned __int128>(timeMs - 1000) * fileSize
                                           / static_cast<std::uint64_t>(m_durationMs));
    // After a walk that found no GOP up to the end, the next, earlier walk needs to look only a
    // little past where that one began: far enough for a GOP whose packet started before it.
    std::uint64_t limit = kWholeFile;
    for (;;) {
        m_reader.SeekTo(start);
        bool firstOfWalk = true;
        bool havePrevious = false;
        std::int64_t previousTime = 0;
        std::uint64_t previousPosition = 0;
        // The GOP is reached through the packet holding it; one met before any video packet of
        // this walk cannot be copied from its position.
        std::uint64_t videoPosition = kWholeFile;
        bool stepBack = false;
        for (;;) {
            std::uint32_t timeCode = 0;
            const EWalk walk = WalkToGop(&timeCode, &videoPosition, havePrevious ? kWholeFile : limit);
            if (walk == EWalk::BadHeader)
                return E_FAIL;
            if (walk == EWalk::End) {
                if (havePrevious) {
                    // Every GOP lies before the time: the last one is the nearest.
                    *gopTimeMs = previousTime;
                    *gopPosition = previousPosition;
                    return S_OK;
                }
                if (start == 0)
                    return E_FAIL;
                limit = start + kLongestPacket;
                stepBack = true;
                break;
            }
            if (videoPosition == kWholeFile)
                continue;
            const std::int64_t relative = GopTimeToMs(timeCode) - m_firstGopMs;
            bool found = false;
            if (firstOfWalk) {
                firstOfWalk = false;
                if (relative > timeMs) {
                    if (start == 0)
                        return E_FAIL;
                    stepBack = true;
                    break;
                }
                found = relative == timeMs;
            } else {
                found = relative >= timeMs;
            }
            if (!found) {
                havePrevious = true;
                previousTime = relative;
                previousPosition = videoPosition;
                continue;
            }
            if (first || relative == timeMs || !havePrevious) {
                *gopTimeMs = relative;
                *gopPosition = videoPosition;
            } else {
                // The GOP before the target, with its own position, so the two agree.
                *gopTimeMs = previousTime;
                *gopPosition = previousPosition;
            }
            return S_OK;
        }
        if (!stepBack)
            return E_FAIL;
        start = start > kSeekStepBack ? start - kSeekStepBack : 0;
    }
}

HRESULT CMpegStreamParser::SetPosition(std::int64_t gopTimeMs, std::uint64_t gopPosition, std::int64_t lengthMs)
{
    if (!m_reader.IsOpen())
        return E_FAIL;
    if (gopPosition >= m_reader.FileSize() || lengthMs < 0 || lengthMs > m_durationMs)
        return E_INVALIDARG;
    const double pictures = static_cast<double>(lengthMs % 1000) * m_frameRate * 0.001
                            + m_frameRate * static_cast<double>(lengthMs / 1000) + 0.5;
    if (pictures < 1.0)
        return E_FAIL;
    // The GOP's pictures shown before its I picture that are left out, for the sound's start.
    int lead = 0;
    m_entryLead = SUCCEEDED(PeekEntry(gopPosition, &lead)) ? lead : 0;
    m_picturesLeft = static_cast<std::int64_t>(pictures) + 1;
    m_displayLimit = m_picturesLeft - 1;
    m_rangeSeconds = static_cast<double>(m_picturesLeft - 1) / m_frameRate;
    m_soundSeconds = 0;
    m_soundTail = false;
    m_tailPictures = 0;
    m_gopTimeMs = gopTimeMs;
    m_gopPosition = gopPosition;
    m_currentMs = lengthMs;
    m_reader.SeekTo(gopPosition);

    // Nothing of an earlier range may leak into this one.
    m_picture.Clear();
    m_audio.Clear();
    m_audioFrameDue = 0;
    m_audioHeader = 0;
    m_audioHeaderCount = 0;
    m_audioPayloadLeft = 0;
    m_videoPending = 0;
    m_pictureStartPending = false;
    m_extensionPending = false;
    m_skipMode = false;
    m_waitForGop = true;
    // The headers met from the GOP on say which matrices it uses; until then the file's first.
    m_sequenceCapture = false;
    m_matrixHeader = m_fileMatrixHeader;
    m_videoPayloadLeft = m_programStream ? 0 : kWholeFile;
    m_deliveredSincePosition = false;
    m_videoPacketPts = m_pictureStartPts = m_firstPicturePts = -1;
    m_videoPacketRead = 0;
    m_firstPictureSeen = m_firstPictureDelivered = false;
    m_gopHeaderLeft = 0;
    m_gopPending = m_gopOpenPending = m_pictureAfterGop = m_pictureGopOpen = false;
    m_gopsSeen = 0;
    m_lead = 0;
    m_gopBase = m_gopDelivered = m_delivered = 0;
    m_gopSkipped.clear();
    m_audioPacketPts = m_audioFramePts = m_nextAudioPts = -1;
    m_audioPacketRead = 0;
    m_soundStarted = m_audioHeld = false;
    m_silentFrames = 0;
    return S_OK;
}

void CMpegStreamParser::VideoByte(std::uint8_t byte)
{
    if (m_sequenceCapture && m_sequenceBytes.size() < kSequenceHeaderBytes)
        m_sequenceBytes.push_back(byte);
    // The last of the GOP header's four bytes holds closed_gop (0x40).
    if (m_gopHeaderLeft > 0 && --m_gopHeaderLeft == 0)
        m_gopOpenPending = (byte & 0x40) == 0;
    if (!m_skipMode && !m_waitForGop)
        m_picture.Append(byte);
}

// A start code met in the video: true when it ends the picture gathered so far.
bool CMpegStreamParser::VideoStartCode(std::uint8_t code)
{
    if (m_sequenceCapture)
        EndSequenceCapture();
    switch (0x100u | code) {
    case kPictureStart:
        if (m_waitForGop)
            return false;
        if (!m_picture.IsEmpty()) {
            m_pictureStartPending = true;
            return true;
        }
        m_skipMode = false;
        // The matrices in force where the picture starts: a header met before it is handed out
        // (the next GOP's) is not its own.
        m_pictureMatrixHeader = m_matrixHeader;
        m_pictureAfterGop = m_gopPending;
        m_pictureGopOpen = m_gopPending && m_gopOpenPending;
        m_gopPending = false;
        if (!m_firstPictureSeen) {
            m_firstPictureSeen = true;
            m_firstPicturePts = m_pictureStartPts;
        }
        for (std::uint8_t b : {0x00, 0x00, 0x01, 0x00})
            m_picture.Append(b);
        return false;
    case kSequenceHeader:
        m_skipMode = true;
        m_sequenceBytes.clear();
        m_sequenceCapture = true;
        return false;
    case kGopStart:
        m_skipMode = true;
        m_waitForGop = false;
        m_gopHeaderLeft = 4;
        m_gopPending = true;
        m_gopOpenPending = false;
        return false;
    case kExtension:
        m_extensionPending = true;
        return false;
    default:
        for (std::uint8_t b : {std::uint8_t(0x00), std::uint8_t(0x00), std::uint8_t(0x01), code})
            VideoByte(b);
        return false;
    }
}

// Copies video payload into the picture until the next picture starts or the payload ends.
bool CMpegStreamParser::FeedVideo()
{
    if (m_pictureStartPending) {
        m_pictureStartPending = false;
        VideoStartCode(0x00);
    }
    while (m_videoPayloadLeft > 0) {
        const std::uint8_t* data = nullptr;
        const std::size_t n = m_reader.TakeRun(m_videoPayloadLeft, data);
        if (n == 0) {
            m_videoPayloadLeft = 0;
            return false;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t b = data[i];
            if (m_extensionPending) {
                m_extensionPending = false;
                if (IsSequenceExtension(b)) {
                    m_skipMode = true;
                } else {
                    for (std::uint8_t s : {0x00, 0x00, 0x01, 0xB5})
                        VideoByte(s);
                }
            }
            switch (m_videoPending) {
            case 0:
                if (b == 0)
                    m_videoPending = 1;
                else
                    VideoByte(b);
                break;
            case 1:
                if (b == 0) {
                    m_videoPending = 2;
                } else {
                    VideoByte(0);
                    VideoByte(b);
                    m_videoPending = 0;
                }
                break;
            case 2:
                if (b == 1) {
                    m_videoPending = 3;
                } else if (b == 0) {
                    VideoByte(0);
                } else {
                    VideoByte(0);
                    VideoByte(0);
                    VideoByte(b);
                    m_videoPending = 0;
                }
                break;
            default:
                m_videoPending = 0;
                if (b == 0x00) {
                    // A packet's stamp is the picture's whose start code begins in it.
                    const bool beganHere = m_videoPacketRead + i + 1 >= 4;
                    m_pictureStartPts = beganHere ? m_videoPacketPts : -1;
                    if (beganHere)
                        m_videoPacketPts = -1;
                }
                if (VideoStartCode(b)) {
                    m_reader.PutBack(n - i - 1);
                    m_videoPacketRead += i + 1;
                    if (m_videoPayloadLeft != kWholeFile)
                        m_videoPayloadLeft -= i + 1;
                    return true;
                }
                break;
            }
        }
        m_videoPacketRead += n;
        if (m_videoPayloadLeft != kWholeFile)
            m_videoPayloadLeft -= n;
    }
    return false;
}

// Copies audio payload into the audio frame; true when a whole frame is in.
bool CMpegStreamParser::FeedAudio()
{
    while (m_audioPayloadLeft > 0) {
        if (m_audioFrameDue > 0) {
            const std::uint8_t* data = nullptr;
            const std::size_t n = m_reader.TakeRun(std::min<std::uint64_t>(m_audioFrameDue, m_audioPayloadLeft), data);
            if (n == 0) {
                m_audioPayloadLeft = 0;
                return false;
            }
            m_audio.Append(data, n);
            m_audioFrameDue -= static_cast<std::uint32_t>(n);
            m_audioPayloadLeft -= n;
            m_audioPacketRead += n;
            if (m_audioFrameDue == 0)
                return true;
            continue;
        }
        const std::uint8_t b = m_reader.ReadByte();
        if (m_reader.AtEnd()) {
            m_audioPayloadLeft = 0;
            return false;
        }
        --m_audioPayloadLeft;
        ++m_audioPacketRead;
        // The header bytes slide by one byte at a time past anything that is not a frame
        // header this parser can measure, so an odd header never stalls it.
        m_audioHeader = (m_audioHeader << 8) | b;
        m_audioHeaderCount = std::min(m_audioHeaderCount + 1, 4);
        std::uint32_t frameBytes = 0;
        if (m_audioHeaderCount < 4 || !GetAudioFrameBytes(m_audioHeader, &frameBytes) || frameBytes <= 4)
            continue;
        m_audio.Clear();
        for (int shift = 24; shift >= 0; shift -= 8)
            m_audio.Append(static_cast<std::uint8_t>(m_audioHeader >> shift));
        // A packet's stamp is the frame's whose header begins in it; the frames after it follow
        // on, one frame's time each.
        if (m_audioPacketRead >= 4 && m_audioPacketPts >= 0) {
            m_audioFramePts = m_audioPacketPts;
            m_audioPacketPts = -1;
        } else {
            m_audioFramePts = m_nextAudioPts;
        }
        const std::uint8_t header[4] = {static_cast<std::uint8_t>(m_audioHeader >> 24),
                                        static_cast<std::uint8_t>(m_audioHeader >> 16),
                                        static_cast<std::uint8_t>(m_audioHeader >> 8),
                                        static_cast<std::uint8_t>(m_audioHeader)};
        m_nextAudioPts = m_audioFramePts < 0 ? -1
                                             : m_audioFramePts + std::llround(AudioFrameSeconds(header, 4) *
                                                                              kStampsPerSecond);
        m_audioFrameDue = frameBytes - 4;
        m_audioHeader = 0;
        m_audioHeaderCount = 0;
    }
    return false;
}

// Hands the gathered picture over; true for a picture of a type worth delivering (I, P or B).
// An over-sized picture was dropped by its buffer and is not one.
bool CMpegStreamParser::DeliverPicture(std::uint8_t* out, std::size_t* bytes)
{
    *bytes = m_picture.Deliver(out);
    if (*bytes < 6 || std::memcmp(out, "\0\0\1\0", 4) != 0)
        return false;
    const int type = (out[5] >> 3) & 7;
    return type >= 1 && type <= 3;
}

CMpegStreamParser::EAdmit CMpegStreamParser::TakePicture(std::uint8_t* out, std::size_t* bytes)
{
    if (DeliverPicture(out, bytes)) {
        const EAdmit admit = AdmitPicture(out);
        // Copied with the defaults, an I picture and those after it would be decoded wrongly.
        if (admit == EAdmit::Deliver && ((out[5] >> 3) & 7) == 1)
            PutMatricesBefore(out, bytes);
        return admit;
    }
    // A D picture is counted out of its GOP's order.
    if (*bytes >= 6 && std::memcmp(out, "\0\0\1\0", 4) == 0)
        AdmitPicture(out);
    return EAdmit::Drop;
}

CMpegStreamParser::EAdmit CMpegStreamParser::AdmitPicture(std::uint8_t* picture)
{
    const int type = (picture[5] >> 3) & 7;
    const int temporalReference = (picture[4] << 2) | (picture[5] >> 6);
    if (m_pictureAfterGop) {
        m_pictureAfterGop = false;
        if (++m_gopsSeen == 1) {
            // The B pictures an open GOP shows before its I picture are predicted from the GOP
            // before, which the range does not hold.
            m_lead = m_pictureGopOpen && type == 1 ? temporalReference : 0;
        } else {
            m_gopBase += m_gopDelivered;
            m_gopDelivered = 0;
        }
        m_gopSkipped.clear();
    }
    // D pictures take no place in the range: those shown before a picture move it up.
    if (type < 1 || type > 3) {
        m_gopSkipped.push_back(temporalReference);
        return EAdmit::Drop;
    }
    const auto skipped = static_cast<int>(
        std::count_if(m_gopSkipped.begin(), m_gopSkipped.end(), [&](int t) { return t < temporalReference; }));
    int shown = temporalReference - skipped;
    if (m_gopsSeen <= 1 && m_lead > 0) {
        if (temporalReference < m_lead)
            return EAdmit::Drop;
        shown -= m_lead;
        picture[4] = static_cast<std::uint8_t>(shown >> 2);
        picture[5] = static_cast<std::uint8_t>((picture[5] & 0x3F) | ((shown & 3) << 6));
    }
    // A picture shown at or after the range's end: an anchor whose B pictures before it would be
    // cut off, so the range ends with the last picture shown before it.
    if (m_gopBase + shown >= m_displayLimit)
        return EAdmit::End;
    ++m_gopDelivered;
    ++m_delivered;
    return EAdmit::Deliver;
}

HRESULT CMpegStreamParser::PeekEntry(std::uint64_t gopPosition, int* leadPictures)
{
    if (leadPictures == nullptr)
        return E_INVALIDARG;
    *leadPictures = 0;
    if (!m_reader.IsOpen())
        return E_FAIL;
    if (gopPosition >= m_reader.FileSize())
        return E_INVALIDARG;
    m_reader.SeekTo(gopPosition);
    std::uint32_t bits = 0;
    if (WalkToGop(&bits, nullptr) != EWalk::Gop)
        return E_FAIL;
    if (bits & 0x40) // closed_gop
        return S_OK;
    // The first picture after the header: its temporal_reference counts the pictures shown before it.
    constexpr int kHeadersBeforePicture = 64;
    for (int codes = 0; codes < kHeadersBeforePicture; ++codes) {
        const std::uint32_t code = m_reader.NextStartCode();
        if (code == 0)
            return E_FAIL;
        if (code == kPictureStart) {
            const std::uint32_t header = m_reader.ReadBits(16);
            if (m_reader.AtEnd())
                return E_FAIL;
            *leadPictures = ((header >> 3) & 7) == 1 ? static_cast<int>(header >> 6) : 0;
            return S_OK;
        }
        if (!m_programStream)
            continue;
        if (code == kPackStart) {
            m_reader.Skip(kPackHeaderBytes);
        } else if (IsSkippedPacket(code, true)) {
            SkipPacket();
        } else if (code == kFirstVideoStream) {
            std::uint32_t headerBytes = 0;
            std::int64_t pts = -1;
            if (!ReadPesHeader(m_reader.ReadBits(16), &headerBytes, &pts))
                return E_FAIL;
        }
    }
    return E_FAIL;
}

HRESULT CMpegStreamParser::ReadFrameData(std::uint8_t* pictureBuffer, std::uint8_t* audioBuffer, std::size_t* pictureBytes,
                                         std::size_t* audioBytes)
{
    if (pictureBuffer == nullptr || audioBuffer == nullptr || pictureBytes == nullptr || audioBytes == nullptr)
        return E_INVALIDARG;
    *pictureBytes = 0;
    *audioBytes = 0;
    if (!m_reader.IsOpen())
        return E_FAIL;
    if (m_picturesLeft == 0)
        return S_OK;
    if (m_audioHeld) {
        *audioBytes = DeliverAudio(audioBuffer);
        return S_OK;
    }

    for (;;) {
        while (m_audioPayloadLeft > 0 && FeedAudio())
            if (StartsRangeSound()) {
                if (!EndsSoundTail())
                    *audioBytes = DeliverAudio(audioBuffer);
                return S_OK;
            }
        bool pictureDone = false;
        if (m_videoPayloadLeft > 0 || m_pictureStartPending)
            pictureDone = FeedVideo();
        while (!pictureDone && m_programStream) {
            const std::uint32_t code = m_reader.NextStartCode();
            if (code == 0)
                break;
            if (code == kPackStart) {
                m_reader.Skip(kPackHeaderBytes);
                continue;
            }
            if (IsSkippedPacket(code, false)) {
                SkipPacket();
                continue;
            }
            if (code != kFirstAudioStream && code != kFirstVideoStream)
                continue;
            const std::uint32_t length = m_reader.ReadBits(16);
            std::uint32_t headerBytes = 0;
            std::int64_t pts = -1;
            const bool valid = ReadPesHeader(length, &headerBytes, &pts);
            if (m_reader.AtEnd())
                break;
            if (!valid)
                return E_FAIL;
            if (code == kFirstAudioStream) {
                m_audioPayloadLeft = length - headerBytes;
                m_audioPacketPts = pts;
                m_audioPacketRead = 0;
                while (FeedAudio())
                    if (StartsRangeSound()) {
                        if (!EndsSoundTail())
                            *audioBytes = DeliverAudio(audioBuffer);
                        return S_OK;
                    }
            } else {
                m_videoPayloadLeft = length - headerBytes;
                m_videoPacketPts = pts;
                m_videoPacketRead = 0;
                pictureDone = FeedVideo();
            }
        }

        if (!pictureDone) {
            // The end of the file ends the last picture and audio frame.
            if (m_picturesLeft > 1) {
                for (int i = 0; i < (m_videoPending == 3 ? 2 : m_videoPending); ++i)
                    VideoByte(0);
                if (m_videoPending == 3)
                    VideoByte(1);
                if (m_extensionPending)
                    for (std::uint8_t s : {0x00, 0x00, 0x01, 0xB5})
                        VideoByte(s);
                if (TakePicture(pictureBuffer, pictureBytes) == EAdmit::Deliver)
                    m_deliveredSincePosition = true;
                else
                    *pictureBytes = 0;
            }
            m_videoPending = 0;
            m_extensionPending = false;
            if (!m_audio.IsEmpty())
                *audioBytes = DeliverAudio(audioBuffer);
            m_picturesLeft = 0;
            if (!m_programStream && !m_deliveredSincePosition)
                return E_FAIL;
            return S_OK;
        }

        const EAdmit admit = m_picturesLeft > 1 ? TakePicture(pictureBuffer, pictureBytes) : EAdmit::End;
        if (admit == EAdmit::End) {
            // The range's last picture is out; the video has reached the next one. Its sound
            // may lie further on in the file: the pictures after are passed over to reach it.
            *pictureBytes = 0;
            m_picture.Clear();
            m_picturesLeft = std::min<std::int64_t>(m_picturesLeft, 1);
            m_rangeSeconds = static_cast<double>(m_delivered) / m_frameRate;
            // A short range may end before any of its sound came: that is read on for as well.
            m_soundTail = m_programStream && m_soundSeconds < m_rangeSeconds &&
                          static_cast<double>(m_tailPictures++) < kSoundTailSeconds * m_frameRate;
            if (m_soundTail)
                continue;
            m_picturesLeft = 0;
            return S_OK;
        }
        if (admit == EAdmit::Deliver) {
            if (!m_firstPictureDelivered) {
                m_firstPictureDelivered = true;
                std::memcpy(m_firstPictureHead, pictureBuffer, sizeof m_firstPictureHead);
            }
            m_deliveredSincePosition = true;
            --m_picturesLeft;
            if (!m_programStream && m_picturesLeft == 1)
                m_picturesLeft = 0;
            return S_OK;
        }
        // D pictures, pictures too large to gather and B pictures that lean on a GOP before the
        // range take no place in it.
        *pictureBytes = 0;
    }
}

double CMpegStreamParser::AudioFrameSeconds(const std::uint8_t* frame, std::size_t bytes)
{
    if (frame == nullptr || bytes < 4)
        return 0;
    const std::uint32_t header = (std::uint32_t{frame[0]} << 24) | (std::uint32_t{frame[1]} << 16) |
                                 (std::uint32_t{frame[2]} << 8) | frame[3];
    static constexpr int kRates[3] = {44100, 48000, 32000};
    const int rateIndex = (header >> 10) & 3;
    const int layer = 4 - static_cast<int>((header >> 17) & 3);
    if (rateIndex >= 3 || (header & 0xFFF00000u) != 0xFFF00000u || layer < 1 || layer > 3)
        return 0;
    // MPEG-2's half rates have half as many samples in a layer III frame only; layers I and II
    // keep theirs, at half the rate.
    const bool half = !(header & (1u << 19));
    const int rate = half ? kRates[rateIndex] / 2 : kRates[rateIndex];
    const int samples = layer == 1 ? 384 : (layer == 3 && half ? 576 : 1152);
    return static_cast<double>(samples) / rate;
}

bool CMpegStreamParser::StartsRangeSound()
{
    if (m_soundStarted)
        return true;
    const double frameStamps =
        AudioFrameSeconds(m_audio.Data(), m_audio.Fill()) * kStampsPerSecond;
    // The range begins with its first picture in display order: the first one gathered, less
    // those shown before it (its temporal_reference).
    double start = -1;
    if (m_firstPicturePts >= 0 && m_firstPictureSeen && (m_picture.Fill() >= 6 || m_firstPictureDelivered)) {
        const std::uint8_t* p = m_firstPictureDelivered ? m_firstPictureHead : m_picture.Data();
        // An open GOP's I picture is shown first: the B pictures before it are left out.
        const int temporalReference = !m_firstPictureDelivered && m_pictureGopOpen ? 0 : (p[4] << 2) | (p[5] >> 6);
        start = static_cast<double>(m_firstPicturePts) - temporalReference * kStampsPerSecond / m_frameRate;
    } else if (m_fileStartPts >= 0) {
        // The GOP's packet stamps a picture before it: the GOP is placed by its time code on the
        // clock of the file's first GOP.
        start = static_cast<double>(m_fileStartPts) + static_cast<double>(m_gopTimeMs) * kStampsPerSecond / 1000.0 +
                m_entryLead * kStampsPerSecond / m_frameRate;
    }
    if (start >= 0 && m_audioFramePts >= 0 && frameStamps > 0) {
        const double lead = static_cast<double>(StampDifference(m_audioFramePts, std::llround(start)));
        if (std::fabs(lead) < kFarStampSeconds * kStampsPerSecond) {
            // Sound from before the range is not the range's; sound that begins after its start
            // is led in by silence, so that the range's sound starts with its pictures.
            if (lead + frameStamps / 2 <= 0) {
                m_audio.Clear();
                return false;
            }
            m_silentFrames = static_cast<int>(std::floor(lead / frameStamps + 0.5));
        }
    }
    m_soundStarted = true;
    m_audioHeld = m_silentFrames > 0;
    return true;
}

bool CMpegStreamParser::EndsSoundTail()
{
    if (!m_soundTail || m_silentFrames > 0)
        return false;
    // The sound after the range's last picture ends with the frame that plays mostly with the
    // pictures: the sound that follows (copied or coded) starts where it ends.
    const double half = AudioFrameSeconds(m_audio.Data(), m_audio.Fill()) / 2;
    if (m_soundSeconds + half < m_rangeSeconds - 1e-9)
        return false;
    m_audio.Clear();
    m_audioHeld = false;
    m_soundTail = false;
    m_picturesLeft = 0;
    return true;
}

std::size_t CMpegStreamParser::DeliverAudio(std::uint8_t* audioBuffer)
{
    std::size_t bytes = 0;
    if (m_silentFrames > 0) {
        // A frame of the held frame's kind that allocates no bits to any subband: silence.
        const std::uint8_t* held = m_audio.Data();
        std::uint32_t header = (std::uint32_t{held[0]} << 24) | (std::uint32_t{held[1]} << 16) |
                               (std::uint32_t{held[2]} << 8) | held[3];
        header = (header | 0x00010000u) & ~0x00000200u; // no CRC, no padding slot
        std::uint32_t frameBytes = 0;
        GetAudioFrameBytes(header, &frameBytes);
        std::memset(audioBuffer, 0, frameBytes);
        for (int i = 0; i < 4; ++i)
            audioBuffer[i] = static_cast<std::uint8_t>(header >> (24 - 8 * i));
        bytes = frameBytes;
        --m_silentFrames;
    } else {
        bytes = m_audio.Deliver(audioBuffer);
        m_audioHeld = false;
    }
    m_soundSeconds += AudioFrameSeconds(audioBuffer, bytes);
    if (m_soundTail && m_soundSeconds >= m_rangeSeconds - 1e-9) {
        m_soundTail = false;
        m_picturesLeft = 0;
    }
    return bytes;
}

void CMpegStreamParser::Close()
{
    if (!m_closed) {
        m_reader.Close();
        m_picture.Free();
        m_audio.Free();
    }
    m_frameRate = 0;
    m_path.clear();
    m_durationMs = m_currentMs = m_gopTimeMs = m_firstGopMs = 0;
    m_gopPosition = 0;
    m_programStream = false;
    m_picturesLeft = 0;
    m_deliveredSincePosition = false;
    m_soundTail = false;
    m_tailPictures = 0;
    m_rangeSeconds = m_soundSeconds = 0;
    m_audioFrameDue = m_audioHeader = 0;
    m_audioHeaderCount = 0;
    m_audioPayloadLeft = m_videoPayloadLeft = 0;
    m_videoPending = 0;
    m_pictureStartPending = m_extensionPending = m_skipMode = m_waitForGop = false;
    m_sequenceCapture = false;
    m_fileMatrixHeader.clear();
    m_matrixHeader.clear();
    m_pictureMatrixHeader.clear();
    m_firstGopFlag = true;
    m_closed = true;
}
