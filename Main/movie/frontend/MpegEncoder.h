#pragma once

// The encoder as the movie output job sees it: pictures and sound in through the two queues (or
// coded pictures and sound frames passed through), one program stream out. Every call answers 0
// to go on and 1 to stop; a failing part first lets the others finish, so the file written so far
// stays a valid stream. One encoder at a time, on the job's thread.

#include "Main/movie/audio/AudioLayer2Encoder.h"
#include "Main/movie/frontend/MediaRingQueue.h"
#include "Main/movie/frontend/MpegEncodeParams.h"
#include "Main/movie/mux/ProgramStreamMultiplexer.h"
#include "Main/movie/video/MpegEncoderEngine.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

class CBinaryOutput;

class CMpegEncoder
{
public:
    CMpegEncoder(const CMpegEncodeParams& params, CVideoFrameQueue* video, CAudioSampleQueue* audio,
                 CBinaryOutput* output);
    // Finishes the stream (the last partial sound frame filled up with silence) and closes the output.
    ~CMpegEncoder();
    CMpegEncoder(const CMpegEncoder&) = delete;
    CMpegEncoder& operator=(const CMpegEncoder&) = delete;

    int EncodeStep(int hasNewPicture, int hasNewAudio);
    // PCM (interleaved 16-bit stereo, any length: written a slot at a time) or, compressed, one
    // layer II frame to pass through.
    int PushAudio(const void* data, int bytes, int compressed);
    int PushCompressedPicture(const uint8_t* data, int bytes);
    int SwitchMode(int toEncoding);
    // The bytes the decoder's buffer holds when the next picture is due, as the pictures written so
    // far leave it (fed at the video's rate while it has room, the first picture taken after the
    // multiplexer's delay); -1 before the first. Pictures the coder still holds back for later ones
    // are coded first, ending their GOP, so a stretch copied next starts from just this level.
    int DecoderHeldBytes();
    // Ends the stream now; later calls answer stop. 1 when everything was written.
    int Finish();

    const MpegEncoderSettings& Settings() const { return m_engine->Settings(); }
    double FrameRate() const { return m_engine->Settings().frameRate; }
    long long AudioFrames() const { return m_audio ? m_audio->FrameCounter() : 0; }

private:
    bool CodeWaitingAudio(bool padTail);
    // Ends the coded sound before copied sound: its last frame filled up with silence, and the
    // first copied frame left out where that frame already covers it. False when coding failed.
    bool EndCodedSound();
    // Codes frames of silence while the sound ends more than half a frame before that many
    // pictures. False when coding failed.
    bool FillSilenceTo(long long pictures);
    // Queues the passed-through sound frames that start before the pictures so far end; 1 when
    // queueing failed.
    int ReleaseAudio();
    // Drops the passed-through sound frames that start after the last picture.
    void DropPendingAudio() { m_pendingAudio.clear(); }
    int Fail();

    class CVideoForward : public IVideoUnitSink
    {
    public:
        CProgramStreamMultiplexer* mux = nullptr;
        // The decoder buffer's level when the next picture is due, its size and what arrives in a
        // picture's time, in bytes: every picture, coded or copied, passes here in decoding order.
        double held = 0, top = 0, perPicture = 0;
        bool written = false;
        int QueueVideoUnit(int bytes, int type, double decode27, double present27) override
        {
            written = true;
            held = std::min(top, held - bytes + perPicture);
            return mux ? mux->QueueVideoUnit(bytes, type, decode27, present27) : 0;
        }
        int Run() override { return mux ? mux->Run() : 0; }
    };

    CAudioSampleQueue* m_queue;
    // The pictures' ring: the engine reads coded pictures from its slots by their number since the
    // last switch to coding.
    CVideoFrameQueue* m_pictureQueue;
    CBinaryOutput* m_output;
    CVideoForward m_forward;
    std::unique_ptr<CMpegEncoderEngine> m_engine;
    std::unique_ptr<CAudioLayer2Encoder> m_audio;
    std::unique_ptr<CProgramStreamMultiplexer> m_mux;
    int m_sampleRate = 48000;
    // Pictures coded or passed through so far, and the layer II frames of a clip passed through
    // that wait for the pictures they go with: a clip's sound that outlasts its pictures is cut
    // where they end.
    long long m_pictures = 0;
    std::deque<std::vector<std::uint8_t>> m_pendingAudio;
    // Samples (of both channels) of the coded sound to leave out: what the copied sound before
    // already played.
    long long m_skipSamples = 0;
    // Copied sound frames to leave out: what the coded sound before already covers.
    int m_dropCopiedFrames = 0;
    // Since the last switch to copied pictures no sound came: coded sound still waiting is ended
    // with a whole frame once copied sound comes (not when coded sound goes on). The pictures
    // then.
    bool m_padBeforeCopy = false;
    long long m_switchPictures = 0;
    bool m_videoHealthy = false, m_audioHealthy = false, m_finished = false, m_failed = false;
};
