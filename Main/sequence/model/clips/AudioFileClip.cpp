#include "Main/sequence/model/clips/AudioFileClip.h"

#include "Main/core/io/Trace.h"
#include "Main/media/audio/AudioConverter.h"
#include "Main/media/readers/AudioStreamReader.h"
#include "Platform/base/FileSystem.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

namespace {

constexpr std::uint32_t kLowestRate = 8000;
constexpr std::uint32_t kHighestRate = 192000;
// The start of a WAV file read for its format chunk: the chunks before it are short.
constexpr std::size_t kWaveHeadBytes = 64 * 1024;

bool RateInRange(std::uint32_t rate) { return rate >= kLowestRate && rate <= kHighestRate; }

// The fault of a format the decoder gives (a rate of 0 stands for 44100, as Prepare takes it).
eMusicFault SoundFault(const WAVEFORMATEX& f)
{
    if (!RateInRange(f.nSamplesPerSec))
        return eMusicRate;
    if ((f.nChannels != 1 && f.nChannels != 2) || (f.wBitsPerSample != 8 && f.wBitsPerSample != 16))
        return eMusicLayout;
    return eMusicUsable;
}

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(bytes[at + 3])) << 24;
}

// The sample rate the format chunk of a RIFF WAVE file gives; false when the file is no such file
// or its format chunk does not stand whole within the head read.
bool WaveHeaderRate(const std::string& path, std::uint32_t* rate)
{
    std::string head;
    if (!ReadFileStart(path.c_str(), head, UINT64_MAX, kWaveHeadBytes) || head.size() < 12 ||
        head.compare(0, 4, "RIFF") != 0 || head.compare(8, 4, "WAVE") != 0)
        return false;
    // Chunks: a four-byte id, a 32-bit length and the data, padded to an even length.
    constexpr std::size_t kRateOffset = 4;
    constexpr std::size_t kLeastFormatBytes = 16;
    std::size_t at = 12;
    while (head.size() - at >= 8) {
        const std::uint32_t length = LittleEndian32(head, at + 4);
        const std::size_t remaining = head.size() - at - 8;
        if (head.compare(at, 4, "fmt ") == 0) {
            if (length < kLeastFormatBytes || remaining < kLeastFormatBytes)
                return false;
            *rate = LittleEndian32(head, at + 8 + kRateOffset);
            return true;
        }
        if (length >= remaining)
            return false;
        at += 8 + length + (length & 1);
    }
    return false;
}

} // namespace

SMusicCheck CAudioFileClip::CheckFile(const std::string& path)
{
    SMusicCheck check;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        check.fault = eMusicMissing;
        return check;
    }
    CAudioStreamReader reader(path.c_str());
    WAVEFORMATEX wave;
    if (reader.GetState() != 1 || FAILED(reader.GetFormat(&wave))) {
        // The decoder refuses a rate it cannot hold, such as 0 or 2^31 Hz: the header says which.
        std::uint32_t declared = 0;
        const bool declaredOutOfRange = WaveHeaderRate(path, &declared) && !RateInRange(declared);
        check.fault = declaredOutOfRange ? eMusicRate : eMusicUnreadable;
        check.rate = declaredOutOfRange ? declared : 0;
        return check;
    }
    if (wave.nSamplesPerSec == 0)
        wave.nSamplesPerSec = 44100;
    check.rate = wave.nSamplesPerSec;
    check.fault = SoundFault(wave);
    return check;
}

CAudioFileClip::CAudioFileClip(const char* path) : CClip(eClipSound), m_path(path ? path : "")
{
    m_format.sourceKind = eSourceMusic;
    m_format.audioKind = 3;
}

CAudioFileClip::~CAudioFileClip() = default;

int CAudioFileClip::Seek(std::uint32_t t)
{
    if (!m_reader || t < start)
        return 0;
    m_reader->Seek(std::min(length, t - start));
    return 1;
}

int CAudioFileClip::Open(int mode, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*,
                         std::uint32_t*)
{
    if (!request)
        return 0;
    m_openMode = mode;
    m_request = *request;
    return 1;
}

int CAudioFileClip::GetFormat(MediaFormat* out)
{
    if (!out)
        return 0;
    *out = m_format;
    return 1;
}

int CAudioFileClip::Prepare(int segmentMode, std::uint32_t, int, int)
{
    if (segmentMode != 0)
        return 0;
    m_reader = std::make_unique<CAudioStreamReader>(m_path.c_str());
    WAVEFORMATEX wave;
    if (m_reader->GetState() != 1 || FAILED(m_reader->GetFormat(&wave))) {
        TraceMessage(0, "Music file %s cannot be opened", m_path.c_str());
        m_reader.reset();
        return 0;
    }
    if (wave.nSamplesPerSec == 0)
        wave.nSamplesPerSec = 44100;
    if (SoundFault(wave) != eMusicUsable) {
        TraceMessage(0, "Music file %s refused: %d channels, %d bits, %u Hz", m_path.c_str(), wave.nChannels,
                     wave.wBitsPerSample, wave.nSamplesPerSec);
        m_reader.reset();
        return 0;
    }
    m_format.sourceKind = eSourceMusic;
    m_format.audioKind = 3;
    m_format.channels = wave.nChannels;
    m_format.bits = wave.wBitsPerSample;
    m_format.sampleRate = static_cast<std::int32_t>(wave.nSamplesPerSec);
    m_format.outChannels = 2;
    m_format.outBits = 16;
    const double fps = ClipFrameRate(m_request.frameRate);
    m_blockBytes = static_cast<int>(m_format.sampleRate / fps) * (m_format.bits / 8) * m_format.channels;
    if (m_blockBytes <= 0 || FAILED(m_reader->PrepareRead(m_blockBytes))) {
        m_reader.reset();
        return 0;
    }
    m_reader->SetRunState(0);
    if (m_format.channels != 2 || m_format.bits != 16)
        m_conversion.assign(static_cast<std::size_t>(m_blockBytes), 0);
    else
        m_conversion.clear();
    return 1;
}

int CAudioFileClip::ReadFrame(void*, int, int* videoBytes, void* audioBuffer, int audioCapacity, int* audioBytes,
                              int* audioCompressed, std::uint32_t*, int*, std::uint32_t*)
{
    if (!m_reader || !audioBuffer || !audioBytes)
        return -1;
    *audioBytes = 0;
    if (videoBytes)
        *videoBytes = 0;
    if (audioCompressed)
        *audioCompressed = 0;
    // 8-bit mono widens four times on its way to 16-bit stereo.
    const int widen = (2 / m_format.channels) * (16 / m_format.bits);
    if (static_cast<long long>(m_blockBytes) * widen > audioCapacity)
        return -1;
    if (m_conversion.empty()) {
        int bytes = m_blockBytes;
        if (FAILED(m_reader->Read(audioBuffer, &bytes)))
            return -1;
        *audioBytes = bytes;
        return 1;
    }
    int bytes = m_blockBytes;
    if (FAILED(m_reader->Read(m_conversion.data(), &bytes)))
        return -1;
    std::int32_t out = 0;
    if (!CAudioConverter::Convert(m_conversion.data(), audioBuffer, bytes, m_format.channels, m_format.bits, &out))
        return -1;
    *audioBytes = out;
    return 1;
}

void CAudioFileClip::Close()
{
    if (m_reader) {
        m_reader->SetRunState(1);
        m_reader->Close();
    }
    m_reader.reset();
}

int CAudioFileClip::GetFrameSize(int* width, int* height)
{
    if (width)
        *width = 0;
    if (height)
        *height = 0;
    return 1;
}
