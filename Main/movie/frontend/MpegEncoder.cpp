#include "Main/movie/frontend/MpegEncoder.h"

#include "Main/core/io/BufferedFileWriter.h"
#include "Main/movie/common/ElementaryStreamBuffer.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int kFrameSamples = 2 * CAudioLayer2Encoder::kSamplesPerFrame;
// Passed-through sound frames held for pictures still to come, at most (some seconds of sound:
// a clip's multiplexer sends its sound well ahead of its pictures, never this far). Sound further
// ahead runs on past the clip's last picture and is left out.
constexpr size_t kPendingAudioFrames = 400;

} // namespace

CMpegEncoder::CMpegEncoder(const CMpegEncodeParams& params, CVideoFrameQueue* video, CAudioSampleQueue* audio,
                           CBinaryOutput* output)
    : m_queue(audio)
    , m_pictureQueue(video)
    , m_output(output)
    , m_sampleRate(params.sampleRate)
{
    SMpegEncoderParams engineParams;
    engineParams.kind = params.preset;
    engineParams.width = params.width;
    engineParams.height = params.height;
    engineParams.tvSystem = params.tvStandard;
    engineParams.sampleRate = params.sampleRate;
    engineParams.frameRate = params.frameRate;
    engineParams.aspectRatioCode = params.aspectRatioCode;
    m_engine = std::make_unique<CMpegEncoderEngine>(engineParams, video, &m_forward);
    m_videoHealthy = m_engine->Start(0) != 0;
    const MpegEncoderSettings& s = m_engine->Settings();
    SAudioEncoderConfig config;
    config.sampleRate = params.sampleRate;
    config.bitRateIndex = s.audio[4];
    config.errorProtection = s.audioErrorProtection;
    config.videoFrameRate = s.frameRate;
    m_audio = std::make_unique<CAudioLayer2Encoder>(config, nullptr);
    m_audioHealthy = m_audio->StartAudio() != 0;
    const SMuxParams muxParams = MakeMuxParams(s);
    // The decoder's buffer as stretches copied after other pictures are judged against it
    // (SetCopyLimits): filled at the video's rate for the multiplexer's delay before the first
    // picture, and after that while it has room.
    const double bytesPerSecond = muxParams.videoBitRate / 8;
    m_forward.top = muxParams.videoBufferKiB * 1024.0;
    m_forward.perPicture = bytesPerSecond / s.frameRate;
    m_forward.held = std::min(m_forward.top, bytesPerSecond * muxParams.decoderDelayMs / 1000);
    if (m_audioHealthy)
    {
        m_mux = std::make_unique<CProgramStreamMultiplexer>(muxParams, output, m_engine->VideoBuffer(),
                                                            m_audio->AudioBuffer());
        m_audio->SetSink(m_mux.get());
        m_forward.mux = m_mux.get();
    }
    else
    {
        m_failed = true;
    }
}

CMpegEncoder::~CMpegEncoder()
{
    Finish();
}

bool CMpegEncoder::CodeWaitingAudio(bool padTail)
{
    if (!m_audioHealthy || !m_queue)
        return m_audioHealthy;
    while (m_queue->Waiting() > kFrameSamples)
    {
        const int16_t* samples = m_queue->ReadSamples(kFrameSamples);
        if (!samples || !m_audio->EncodeAudioFrame(samples))
        {
            m_audioHealthy = false;
            return false;
        }
    }
    if (padTail && m_queue->Waiting() > 0)
    {
        // The sound's last partial frame is coded filled up with silence, not dropped.
        std::vector<int16_t> frame(kFrameSamples, 0);
        const int rest = m_queue->Waiting();
        const int16_t* samples = m_queue->ReadSamples(rest);
        std::copy(samples, samples + rest, frame.begin());
        if (!m_audio->EncodeAudioFrame(frame.data()))
        {
            m_audioHealthy = false;
            return false;
        }
    }
    return true;
}

int CMpegEncoder::Fail()
{
    Finish();
    m_failed = true;
    return 1;
}

int CMpegEncoder::EncodeStep(int hasNewPicture, int hasNewAudio)
{
    if (m_finished || m_failed)
        return 1;
    if (hasNewPicture && !m_engine->EncodeStep(1, 0))
        return Fail();
    if (hasNewPicture)
        ++m_pictures;
    if (hasNewAudio && !CodeWaitingAudio(false))
        return Fail();
    return m_mux->Run() ? 0 : Fail();
}

int CMpegEncoder::PushAudio(const void* data, int bytes, int compressed)
{
    if (m_finished || m_failed)
        return 1;
    if (compressed)
    {
        if (bytes <= 0)
            return Fail();
        const auto* frame = static_cast<const std::uint8_t*>(data);
        if (m_padBeforeCopy && !EndCodedSound())
            return Fail();
        if (m_dropCopiedFrames > 0)
            --m_dropCopiedFrames;
        else if (m_pendingAudio.size() < kPendingAudioFrames)
            m_pendingAudio.emplace_back(frame, frame + bytes);
        if (ReleaseAudio())
            return 1;
        return m_mux->Run() ? 0 : Fail();
    }
    // PCM, a slot at most at a time, frames coded in between so the ring never fills.
    m_padBeforeCopy = false;
    const auto* samples = static_cast<const int16_t*>(data);
    int left = bytes / 2;
    const int skipped = static_cast<int>(std::min<long long>(m_skipSamples, left));
    samples += skipped;
    left -= skipped;
    m_skipSamples -= skipped;
    while (left > 0)
    {
        const int piece = std::min({left, m_queue->SamplesPerSlot(), m_queue->Room()});
        if (piece <= 0 || !m_queue->WriteSamples(samples, piece))
            return Fail();
        samples += piece;
        left -= piece;
        if (!CodeWaitingAudio(false))
            return Fail();
    }
    return m_mux->Run() ? 0 : Fail();
}

int CMpegEncoder::ReleaseAudio()
{
    const double frameSeconds = kFrameSamples / 2.0 / m_sampleRate;
    const double picturesEnd = static_cast<double>(m_pictures) / m_engine->Settings().frameRate;
    while (!m_pendingAudio.empty() && static_cast<double>(m_audio->FrameCounter()) * frameSeconds < picturesEnd - 1e-9)
    {
        // A ready frame: stamped as the next coded frame would be, its bytes copied as they are.
        const std::vector<std::uint8_t>& frame = m_pendingAudio.front();
        const int bytes = static_cast<int>(frame.size());
        const double presentTime = kFrameSamples / 2.0 * static_cast<double>(m_audio->FrameCounter()) /
                                       (m_sampleRate * 0.001) * 27000.0 +
                                   27000000.0 / m_engine->Settings().frameRate;
        m_audio->SetFrameCounter(m_audio->FrameCounter() + 1);
        if (m_audio->AudioBuffer()->Write(bytes, frame.data()) != bytes || !m_mux->QueueAudioUnit(bytes, presentTime))
            return Fail();
        m_pendingAudio.pop_front();
    }
    return 0;
}

int CMpegEncoder::PushCompressedPicture(const uint8_t* data, int bytes)
{
    if (m_finished || m_failed)
        return 1;
    if (!m_engine->PushCompressedPicture(data, bytes))
        return Fail();
    ++m_pictures;
    return ReleaseAudio();
}

int CMpegEncoder::SwitchMode(int toEncoding)
{
    if (m_finished || m_failed)
        return 0;
    // Coded sound ends with a whole frame only where copied sound takes over: a copied clip whose
    // sound is mixed goes on with coded sound, which carries on without a gap.
    CodeWaitingAudio(toEncoding != 0);
    DropPendingAudio();
    m_engine->SwitchMode(toEncoding);
    if (m_queue && toEncoding)
        m_queue->Reset();
    // The engine numbers the pictures it codes from 0 again: the ring must start at its first slot
    // too, or the first picture coded after copied ones is whatever the slot held before the copy
    // and every later one comes a picture or more late.
    if (m_pictureQueue && toEncoding)
        m_pictureQueue->Reset();
    // Copied sound ends with a whole frame, up to one frame after the copied pictures: the sound
    // coded next begins where it ended, or every switch would push the sound later.
    m_skipSamples = 0;
    m_dropCopiedFrames = 0;
    m_padBeforeCopy = !toEncoding;
    m_switchPictures = m_pictures;
    if (toEncoding) {
        const double soundEnd = static_cast<double>(m_audio->FrameCounter()) * (kFrameSamples / 2.0) / m_sampleRate;
        const double picturesEnd = static_cast<double>(m_pictures) / m_engine->Settings().frameRate;
        if (soundEnd > picturesEnd)
            m_skipSamples = 2 * std::llround((soundEnd - picturesEnd) * m_sampleRate);
        // Copied sound that ended before its pictures (a clip whose sound stops first) is made
        // up with silence, or all the sound coded after it would play that much early.
        const long long missing = 2 * std::llround((picturesEnd - soundEnd) * m_sampleRate);
        if (missing > 0) {
            const std::vector<int16_t> silence(static_cast<std::size_t>(missing), 0);
            PushAudio(silence.data(), static_cast<int>(2 * missing), 0);
        }
    }
    // Bytes written for a picture that never came (one the coder gave up) belong to no unit: left
    // in the buffer they would shift every later unit and cut the last.
    // The units still queued stay: the multiplexer goes on with them and the next stretch's.
    // Writing them all out here would spend the time the decoder's buffer was ahead on waiting
    // for it to empty, and on a disc read at just its streams' rate every picture after the
    // switch would come that much late.
    if (!toEncoding)
        m_mux->DropUnitlessVideo();
    return 0;
}

int CMpegEncoder::DecoderHeldBytes()
{
    if (!m_forward.written)
        return -1;
    if (!m_finished && !m_failed && m_engine->PicturesReceived() > m_engine->CodedCount())
    {
        // The coder starts again after them as after copied pictures: a new GOP, its pictures
        // numbered from the ring's first slot.
        m_engine->SwitchMode(1);
        if (m_pictureQueue)
            m_pictureQueue->Reset();
    }
    return static_cast<int>(std::floor(std::max(0.0, m_forward.held)));
}

bool CMpegEncoder::EndCodedSound()
{
    m_padBeforeCopy = false;
    if (!CodeWaitingAudio(true))
        return false;
    // Sound that fell short of its pictures is made up with silence: copied sound starts with
    // its pictures.
    if (!FillSilenceTo(m_switchPictures))
        return false;
    // Coded sound ends with a whole frame, up to one frame after its pictures: copied frames after
    // it would all play that much late, so when that is more than half a frame the first one is
    // left out.
    const double frameSeconds = kFrameSamples / 2.0 / m_sampleRate;
    const double soundEnd = static_cast<double>(m_audio->FrameCounter()) * frameSeconds;
    if (soundEnd - static_cast<double>(m_switchPictures) / m_engine->Settings().frameRate > frameSeconds / 2)
        m_dropCopiedFrames = 1;
    return true;
}

bool CMpegEncoder::FillSilenceTo(long long pictures)
{
    const double frameSeconds = kFrameSamples / 2.0 / m_sampleRate;
    const double picturesEnd = static_cast<double>(pictures) / m_engine->Settings().frameRate;
    const std::vector<int16_t> silence(kFrameSamples, 0);
    while (m_audioHealthy &&
           static_cast<double>(m_audio->FrameCounter()) * frameSeconds < picturesEnd - frameSeconds / 2)
        if (!m_audio->EncodeAudioFrame(silence.data()))
            m_audioHealthy = false;
    return m_audioHealthy;
}

int CMpegEncoder::Finish()
{
    if (m_finished)
        return m_failed ? 0 : 1;
    m_finished = true;
    CodeWaitingAudio(true);
    DropPendingAudio();
    m_engine->Close();
    const int result = m_mux ? m_mux->Finish() : -1;
    if (!m_mux)
        m_output->Close();
    return result == 1 && m_audioHealthy ? 1 : 0;
}
