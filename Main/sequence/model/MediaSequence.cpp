#include "Main/sequence/model/MediaSequence.h"

#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/media/audio/MpegAudioDecoder.h"
#include "Main/media/demux/MpegStreamParser.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TransitionClip.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kClipAudioBytes = 60000;
// A clip passing MPEG through hands out its audio in the stream parser's units.
constexpr int kPassThroughAudioBytes = static_cast<int>(CMpegStreamParser::kUnitBufferBytes);
// A clip that keeps giving no picture while a transition runs is read at most this often a frame.
constexpr int kMaxSoundOnlyReads = 16;
// How far past a copied run's last picture its sound is looked for, as the stream parser does at
// the end of its own range.
constexpr double kPassTailSeconds = 5.0;

bool IsMainKind(const CClip* c)
{
    return c && (c->kind == eClipVideo || c->kind == eClipPicture || c->kind == eClipText);
}
} // namespace

std::int64_t SoundBytesBetween(std::uint32_t from, std::uint32_t to, int rate, double frameRate)
{
    if (frameRate <= 0)
        frameRate = 25;
    const double perFrame = rate / frameRate;
    const auto at = [perFrame](std::uint32_t n) { return static_cast<std::int64_t>(std::floor(n * perFrame + 1e-9)); };
    return 4 * (at(to) - at(from));
}

int SoundBytesOfFrame(std::uint32_t n, int rate, double frameRate)
{
    return static_cast<int>(SoundBytesBetween(n, n + 1, rate, frameRate));
}

CMediaSequence::CMediaSequence(int trackCount) : m_trackCount(std::clamp(trackCount, 1, kMaxTracks))
{
    for (int i = 0; i < m_trackCount; ++i)
        m_tracks[static_cast<std::size_t>(i)] = std::make_unique<CClipList>(i);
    m_clipFormat.sampleRate = 44100;
    m_clipFormat.frameRate = 25;
}

CMediaSequence::~CMediaSequence() = default;

CClipList* CMediaSequence::GetTrack(int track) const
{
    if (track < 0 || track >= m_trackCount)
        return nullptr;
    return m_tracks[static_cast<std::size_t>(track)].get();
}

CClip* CMediaSequence::GetClip(int track, int i) const
{
    CClipList* list = GetTrack(track);
    return list ? list->GetAt(i) : nullptr;
}

CClip* CMediaSequence::GetCurrentClip(int track) const
{
    if (track < 0 || track >= kMaxTracks)
        return nullptr;
    return m_current[static_cast<std::size_t>(track)];
}

CTransitionClip* CMediaSequence::CurrentTransition() const
{
    return static_cast<CTransitionClip*>(m_current[kTransitionTrack]);
}

double CMediaSequence::RequestRate() const { return m_request.frameRate > 0 ? m_request.frameRate : 25.0; }

// ---- media source

std::uint32_t CMediaSequence::GetFrameInterval()
{
    CClip* main = m_current[kMainTrack];
    if (m_timingMode == 2 && main && main->kind == eClipVideo)
        return main->GetFrameInterval();
    const auto whole = static_cast<std::uint32_t>(m_request.frameRate);
    return whole > 0 ? 1000u / whole : 40u;
}

int CMediaSequence::GetSampleRate() { return m_timingMode == 1 ? m_request.sampleRate : m_sampleRate; }

int CMediaSequence::Open(int mode, const MediaFormat* request, std::uint32_t, std::uint32_t, std::uint32_t*,
                         std::uint32_t*)
{
    if (request)
        m_request = *request;
    m_openMode = mode;
    return 1;
}

int CMediaSequence::GetFormat(MediaFormat* out)
{
    if (!out)
        return 0;
    CClip* main = m_current[kMainTrack];
    const bool ownTiming = main && main->kind == eClipVideo && m_timingMode == 2;
    *out = (!main || ownTiming) ? m_clipFormat : m_request;
    if (ownTiming) {
        out->outChannels = 2;
        out->outBits = 16;
    } else {
        out->outChannels = out->channels;
        out->outBits = out->bits;
    }
    return 1;
}

void CMediaSequence::CloseClips()
{
    for (CClip*& c : m_current) {
        if (c)
            c->Close();
        c = nullptr;
    }
}

int CMediaSequence::Prepare(int segmentMode, std::uint32_t position, int timing, int music)
{
    m_openMode = segmentMode;
    m_position = position;
    m_timingMode = timing;
    m_musicSwitch = music;
    m_frameCounter = position ? position / GetFrameInterval() : 0;
    m_soundDebt = 0;
    m_passRefused = nullptr;
    m_musicRefused = nullptr;
    UpdateLength();
    m_previousSegmentMode = 3;
    CloseClips();
    std::array<CClip*, kMaxTracks> found{};
    std::uint32_t end = 0;
    const int active = FindClipsAt(m_position, found, &end);
    const int ok = SwitchClips(ChooseSegmentMode(found, active), found, end);
    UpdateCurrentState();
    return ok;
}

int CMediaSequence::Seek(std::uint32_t t)
{
    if (t == 0)
        CloseClips();
    m_position = t;
    m_frameCounter = t / GetFrameInterval();
    m_soundDebt = 0;
    std::array<CClip*, kMaxTracks> found{};
    std::uint32_t end = 0;
    const int active = FindClipsAt(m_position, found, &end);
    int ok = SwitchClips(ChooseSegmentMode(found, active), found, end);
    for (CClip* c : m_current)
        if (c && !c->Seek(t))
            ok = 0;
    UpdateCurrentState();
    return ok;
}

int CMediaSequence::GetSegmentMode()
{
    CClip* main = m_current[kMainTrack];
    // Where a copied clip is entered: its start, as the segment's end (rounded down) gives it.
    std::uint32_t copyStart = m_segmentEnd;
    if (m_timingMode == 2) {
        if (m_position < m_segmentEnd)
            return m_segmentMode;
        (void)main;
    } else {
        if (m_frameCounter < RequestRate() * m_segmentEnd * 0.001 || (m_segmentMode == 1 && !m_passDrained))
            return m_segmentMode;
        // The next segment begins with the next picture, which starts when it starts, not at the
        // segment's end: a clip that starts between two pictures (a transition cut to half of a
        // photo, a photo's length) is read from where it stands at that picture, its sound with it,
        // or all of it would come up to a picture late.
        const double next = std::ceil(m_frameCounter / RequestRate() * 1000.0 - 1e-6);
        m_position = std::max(m_segmentEnd, static_cast<std::uint32_t>(next));
        copyStart = std::max(m_segmentEnd, static_cast<std::uint32_t>(std::min(next, double(m_segmentEnd) + 1)));
    }
    m_seamFlag = 1;
    std::array<CClip*, kMaxTracks> found{};
    std::uint32_t end = 0;
    int active = FindClipsAt(m_position, found, &end);
    int mode = ChooseSegmentMode(found, active);
    // A copied clip's first picture is the movie's next picture whatever lies between them: it is
    // copied from its own start, which a place inside it would refuse.
    if (mode == 1 && m_position != copyStart) {
        std::array<CClip*, kMaxTracks> atStart{};
        std::uint32_t startEnd = 0;
        const int startActive = FindClipsAt(copyStart, atStart, &startEnd);
        if (atStart == found && ChooseSegmentMode(atStart, startActive) == 1) {
            m_position = copyStart;
            end = startEnd;
        } else {
            FindClipsAt(m_position, found, &end);
        }
    }
    SwitchClips(mode, found, end);
    UpdateCurrentState();
    return m_segmentMode;
}

void CMediaSequence::Close()
{
    m_sideA.reset();
    m_sideB.reset();
}

int CMediaSequence::GetFrameSize(int* width, int* height)
{
    if (width)
        *width = m_frameWidth;
    if (height)
        *height = m_frameHeight;
    return 1;
}

int CMediaSequence::GrabFrame(CImageBase* picture)
{
    if (CClip* t = m_current[kTransitionTrack])
        return t->GrabFrame(picture);
    if (CClip* m = m_current[kMainTrack])
        return m->GrabFrame(picture);
    return -1;
}

int CMediaSequence::GetAspectRatio(int* x, int* y)
{
    if (CClip* t = m_current[kTransitionTrack])
        return t->GetAspectRatio(x, y);
    if (CClip* m = m_current[kMainTrack])
        return m->GetAspectRatio(x, y);
    return 0;
}

// ---- finding and switching clips

int CMediaSequence::FindClipsAt(std::uint32_t t, std::array<CClip*, kMaxTracks>& found, std::uint32_t* segmentEnd)
{
    std::uint32_t end = 0xFFFFFFFFu;
    int active = 0;
    for (int i = 0; i < m_trackCount; ++i) {
        CClipList* list = m_tracks[static_cast<std::size_t>(i)].get();
        CClip* c = list->ClipAt(t);
        found[static_cast<std::size_t>(i)] = c;
        if (c) {
            ++active;
            if (i == kMainTrack) {
                m_currentClipIndex = list->IndexOf(c);
                m_currentClipRole = 1;
                end = c->End();
            } else {
                if (i == kTransitionTrack) {
                    CClip* after = static_cast<CTransitionClip*>(c)->next;
                    m_currentClipIndex = after ? m_tracks[kMainTrack]->IndexOf(after) : -1;
                    m_currentClipRole = 2;
                }
                end = std::min(end, c->End());
            }
        } else if (CClip* next = list->NextClipAfter(t)) {
            end = std::min(end, next->start);
        }
    }
    m_activeCount = active;
    *segmentEnd = end;
    return active;
}

int CMediaSequence::ChooseSegmentMode(const std::array<CClip*, kMaxTracks>& found, int active)
{
    CClip* main = found[kMainTrack];
    // A clip that cannot be copied (not in the movie's format) is decoded on at every change of
    // the other tracks, not opened and sought again.
    if (m_openMode == eOpenPreview || !main || main->kind != eClipVideo || main == m_passRefused)
        return 0;
    const bool music = m_trackCount > kMusicTrack && found[kMusicTrack];
    if (!(active == 1 || (active == 2 && music)))
        return 0;
    MediaFormat f;
    if (!main->GetFormat(&f))
        return 0;
    if ((f.streamKind != 1 && f.streamKind != 2) || f.sourceKind != eSourceMpegItem || f.audioKind != 2)
        return 0;
    // Only a clip in the movie's own format can be copied: another is not opened to be refused.
    if (f.width != m_request.width || f.height != m_request.height || f.streamKind != m_request.streamKind ||
        f.sampleRate != m_request.sampleRate || f.tvStandard != m_request.tvStandard ||
        !AspectCodesAgree(f.aspectCode, m_request) || std::fabs(f.frameRate - RequestRate()) >= 0.1)
        return 0;
    const SClipAttachments* a = main->GetAttachments();
    if (a && (a->effectFlag >= 0 || a->captionFlag >= 0))
        return 0;
    return 1;
}

void CMediaSequence::SetAudioTiming()
{
    CClip* main = m_current[kMainTrack];
    m_sampleRate = m_clipFormat.sampleRate > 0 ? m_clipFormat.sampleRate : 44100;
    const bool ownTiming = main && main->kind == eClipVideo && m_timingMode == 2;
    if (m_timingMode != 0 && main && !ownTiming) {
        m_audioRate = m_request.sampleRate > 0 ? m_request.sampleRate : 44100;
        m_audioFrameRate = RequestRate();
    } else {
        m_audioRate = m_sampleRate;
        m_audioFrameRate = m_clipFormat.frameRate > 0 ? m_clipFormat.frameRate : 25;
    }
}

int CMediaSequence::AudioBytesForFrame(std::uint32_t frame) const
{
    return SoundBytesOfFrame(frame, m_audioRate, m_audioFrameRate);
}

int CMediaSequence::OpenPassThrough(CClip* clip, std::uint32_t* segmentEnd)
{
    std::uint32_t actualStart = 0, actualLength = 0;
    int mode = 0;
    std::uint32_t length = *segmentEnd - m_position;
    // The copied run starts with the movie's picture of its own time, within half a picture: the
    // stretch decoded up to the entry point ends with the picture nearest to it.
    const auto halfFrame = static_cast<std::uint32_t>(500.0 / RequestRate());
    // The run shows the movie's pictures up to the segment's end, counted from the next one; the
    // clip is asked for just as many (it copies no picture shown after them).
    const double pictures = std::ceil(RequestRate() * *segmentEnd * 0.001) - m_frameCounter;
    const std::uint32_t copied =
        pictures >= 1 ? static_cast<std::uint32_t>(std::llround(pictures * 1000.0 / RequestRate())) : length;
    // The clip's pictures follow what the output holds then, not an empty buffer.
    m_request.copyOutput = m_copyOutput;
    if (clip->Open(eOpenPassThrough, &m_request, m_position, copied, &actualStart, &actualLength)) {
        if (actualStart > m_position + halfFrame + 1) {
            // The stream can only be copied from its next entry point: decode up to it.
            length = actualStart - m_position - halfFrame;
            mode = 0;
        } else {
            // A file that ends before the segment does ends the run.
            if (actualLength < copied)
                length = std::min(length, std::max(actualStart, m_position) + actualLength - m_position);
            mode = 1;
        }
    } else {
        if (!clip->Open(eOpenPreview, &m_request, 0, 0xFFFFFFFFu, nullptr, nullptr))
            return 0;
        mode = 0;
        m_passRefused = clip;
    }
    clip->GetFormat(&m_clipFormat);
    m_current[kMainTrack] = clip;
    SetAudioTiming();
    *segmentEnd = std::min(*segmentEnd, m_position + length);
    m_passEnd = mode == 1 ? *segmentEnd : 0;
    m_passDrained = mode != 1;
    m_passSoundSeconds = 0;
    m_passFirstFrame = m_frameCounter;
    m_runPictures = 0;
    // The sound still owed for the pictures before the run goes first (copied sound takes over
    // from whatever the coder holds).
    m_runSoundBytes = -m_soundDebt;
    m_soundDebt = 0;
    // A copied run whose first picture comes in the movie's picture after the clip's own time
    // starts its sound by that time too: what plays before the picture is left out.
    m_runSoundSkip = 0;
    if (mode == 1 && std::max(actualStart, m_position) < m_frameCounter * 1000.0 / RequestRate()) {
        const double late = m_frameCounter * 1000.0 / RequestRate() - std::max(actualStart, m_position);
        m_runSoundSkip = std::llround(late * 0.001 * m_audioRate) * 4;
    }
    m_runPicturesOut = m_runSoundOut = m_runEnded = false;
    // A coded frame cut off at the end of the run before belongs to no frame of this one.
    m_audioDecoder.reset();
    m_segmentMode = mode;
    return clip->Prepare(mode, m_position, m_timingMode, m_musicSwitch);
}

int CMediaSequence::SwitchClips(int mode, const std::array<CClip*, kMaxTracks>& found, std::uint32_t segmentEnd)
{
    m_passTail = false;
    CClip* newMain = found[kMainTrack];
    bool mainHandled = false;
    if (mode == 1 && m_timingMode == 1 && newMain) {
        CClip* old = m_current[kMainTrack];
        if (!old || old != newMain || m_previousSegmentMode != 1 || m_position >= m_passEnd) {
            if (old)
                old->Close();
            m_current[kMainTrack] = nullptr;
            SettleMainRing();
            std::uint32_t end = segmentEnd;
            if (!OpenPassThrough(newMain, &end))
                return 0;
            m_segmentEnd = end;
            mainHandled = true;
        } else {
            m_segmentEnd = segmentEnd;
        }
    } else {
        m_segmentEnd = segmentEnd;
    }
    if (!mainHandled) {
        if (m_segmentMode != mode && m_current[kMainTrack]) {
            m_current[kMainTrack]->Close();
            m_current[kMainTrack] = nullptr;
            m_seamFlag = 0;
        }
        m_segmentMode = mode;
    }

    for (int i = 0; i < m_trackCount; ++i) {
        auto& current = m_current[static_cast<std::size_t>(i)];
        CClip* next = found[static_cast<std::size_t>(i)];
        if (i == kMainTrack && mainHandled)
            continue;
        if (next == current) {
            m_seamFlag = 0;
            continue;
        }
        // A ring holds sound its clip gave ahead of the pictures still to come: it goes with that
        // clip and no sooner.
        if (i == kTransitionTrack) {
            m_neighbourRing.Clear();
            // The clip a transition leads into starts with its first picture, while the sound
            // handed out so far may be short of the pictures by what is still owed: that much
            // silence first, or the clip's sound would start early by it.
            const auto* t = static_cast<CTransitionClip*>(next);
            if (t && t->prev && t->next && m_soundDebt > 0) {
                const std::vector<std::uint8_t> silence(static_cast<std::size_t>(m_soundDebt), 0);
                m_neighbourRing.Append(silence.data(), m_soundDebt);
            }
        } else if (i == kMusicTrack)
            m_musicRing.Clear();
        else if (i == kMainTrack)
            SettleMainRing();
        if (!next) {
            current = nullptr;
            continue;
        }
        if (current)
            current->Close();
        current = nullptr;
        if (i != kMainTrack) {
            if (i == kMusicTrack && next == m_musicRefused)
                continue;
            // A transition opens the clip it leads into where the sequence stands.
            const std::uint32_t at = i == kTransitionTrack ? m_position : 0;
            if (!next->Open(eOpenPreview, &m_request, at, 0xFFFFFFFFu, nullptr, nullptr) ||
                !next->Prepare(0, 0, m_timingMode, m_musicSwitch)) {
                // A song that cannot be read plays as silence; the pictures and the tracks after
                // the music go on as they are.
                if (i != kMusicTrack)
                    return 0;
                next->Close();
                m_musicRefused = next;
                continue;
            }
        } else {
            const SClipAttachments* a = next->GetAttachments();
            const bool openedByTransition = a && a->inTransition >= 0 && m_seamFlag;
            if (!openedByTransition &&
                (!next->Open(eOpenPreview, &m_request, 0, 0xFFFFFFFFu, nullptr, nullptr) ||
                 !next->Prepare(0, m_position, m_timingMode, m_musicSwitch)))
                return 0;
            // Read until now as the transition's second side: its sound plays on, the part still
            // owed included.
            if (openedByTransition) {
                m_mainRing.Clear();
                m_mainRing.Append(m_neighbourRing.Data(), m_neighbourRing.Fill());
            }
        }
        current = next;
        m_seamFlag = 0;
    }

    if (CClip* main = m_current[kMainTrack]) {
        main->GetFormat(&m_clipFormat);
        if (m_clipFormat.sampleRate <= 0)
            m_clipFormat.sampleRate = 44100;
    } else {
        m_clipFormat.sampleRate = 44100;
        m_clipFormat.frameRate = 25;
    }
    SetAudioTiming();
    m_previousSegmentMode = m_segmentMode;
    return 1;
}

void CMediaSequence::SettleMainRing()
{
    // The sound still owed for the pictures out: the clip's own as far as the ring has it, then
    // silence. What lies beyond belongs to pictures that will not come.
    m_mainRing.Truncate(m_soundDebt);
    if (m_mainRing.Fill() < m_soundDebt) {
        const std::vector<std::uint8_t> silence(static_cast<std::size_t>(m_soundDebt - m_mainRing.Fill()), 0);
        m_mainRing.Append(silence.data(), static_cast<int>(silence.size()));
    }
}

void CMediaSequence::UpdateCurrentState()
{
    CClip* main = m_current[kMainTrack];
    if (main)
        main->GetFrameSize(&m_frameWidth, &m_frameHeight);
    CClip* shown = m_current[kTransitionTrack] ? m_current[kTransitionTrack] : main;
    if (shown)
        m_currentSourceKind = shown->GetSourceKind();
    const SClipAttachments* a = main ? main->GetAttachments() : nullptr;
    const bool plainStill = m_currentSourceKind == eSourcePicture && main && main->kind == eClipPicture && a &&
                            !a->effect && !a->caption && !main->blank;
    m_stillState = plainStill ? 0 : 2;
}

// ---- reading

void CMediaSequence::QueueAudio(CAudioRing& ring, const std::uint8_t* block, int bytes, int fromRate,
                                bool compressed)
{
    if (bytes <= 0)
        return;
    if (m_scratch.size() < kClipAudioBytes * 8)
        m_scratch.assign(kClipAudioBytes * 8, 0);
    if (compressed) {
        if (!m_audioDecoder) {
            m_audioDecoder = std::make_unique<CMpegAudioDecoder>(CMpegAudioDecoder::kMpegAudio);
            m_audioDecoder->Reset();
        }
        bytes = m_audioDecoder->Decode(block, bytes, m_scratch.data(), kClipAudioBytes);
        block = m_scratch.data();
        if (bytes <= 0)
            return;
    }
    const int toRate = m_timingMode == 0 ? m_clipFormat.sampleRate : m_request.sampleRate;
    if (fromRate <= 0 || toRate <= 0 || fromRate == toRate) {
        ring.Append(block, bytes);
        return;
    }
    if (m_converterFrom != fromRate || m_converterTo != toRate) {
        m_converter.Init(fromRate, 2, 16, toRate, 2, 16);
        m_converterFrom = fromRate;
        m_converterTo = toRate;
    }
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(m_converter.MaxResampleBytes(bytes)) + 4);
    std::int32_t out = 0;
    if (m_converter.Resample(block, converted.data(), bytes, &out))
        ring.Append(converted.data(), out);
}

int CMediaSequence::MixAudio(void* out, int capacity, int quota)
{
    if (quota > capacity)
        return -1;
    CClip* main = m_current[kMainTrack];
    CTransitionClip* transition = CurrentTransition();
    CClip* neighbour = transition && transition->prev && transition->next ? transition->next : nullptr;
    CClip* music = m_musicSwitch == 1 && m_trackCount > kMusicTrack ? m_current[kMusicTrack] : nullptr;
    struct SPart
    {
        CAudioRing* ring;
        int volume;
    } parts[3] = {{&m_mainRing, main ? main->volume : 100},
                  {&m_neighbourRing, neighbour ? neighbour->volume : 100},
                  {&m_musicRing, music ? music->volume : 100}};
    bool any = false;
    for (const SPart& p : parts)
        any = any || p.ring->Fill() > 0;
    if (!any) {
        std::memset(out, 0, static_cast<std::size_t>(quota));
        return quota;
    }
    // A ring short of one frame gives what it has and silence for the rest, so the sound keeps
    // the frames' pace instead of stalling a whole frame.
    m_mixer.Reset();
    for (const SPart& p : parts) {
        const int take = std::min(p.ring->Fill(), quota);
        if (take > 0)
            m_mixer.AddInput(p.ring->Data(), take, p.volume, 16, 2);
    }
    std::int32_t mixed = 0;
    if (!m_mixer.Mix(out, &mixed))
        mixed = 0;
    if (mixed < quota)
        std::memset(static_cast<std::uint8_t*>(out) + mixed, 0, static_cast<std::size_t>(quota - mixed));
    for (const SPart& p : parts)
        p.ring->Consume(std::min(p.ring->Fill(), quota));
    return quota;
}

int CMediaSequence::ReadFrame(void* target, int targetCapacity, int* videoBytesOut, void* audioBuffer,
                              int audioCapacity, int* audioBytesOut, int* compressedOut, std::uint32_t* positionOut,
                              int* repeatOut, std::uint32_t* intervalOut)
{
    int repeat = (m_currentSourceKind == eSourcePicture && m_stillState == 1) ? 1 : 0;
    if (repeatOut)
        *repeatOut = repeat;
    if (audioBytesOut)
        *audioBytesOut = 0;
    if (compressedOut)
        *compressedOut = 0;
    if (videoBytesOut)
        *videoBytesOut = 0;
    int videoBytes = 0;
    int audioOut = 0;
    bool soundCopied = false;
    bool mixedRun = false;
    CClip* main = m_current[kMainTrack];
    if (m_passTail) {
        audioOut = ReadPassTail(target, targetCapacity, audioBuffer, audioCapacity);
        if (compressedOut)
            *compressedOut = audioOut > 0 ? 1 : 0;
    } else if (m_activeCount > 0) {
        if (!main)
            return -1;
        if (m_clipAudio.empty()) {
            m_clipAudio.assign(std::max(kClipAudioBytes, kPassThroughAudioBytes), 0);
            m_musicAudio.assign(kClipAudioBytes, 0);
            m_neighbourAudio.assign(kClipAudioBytes, 0);
        }
        const bool music = m_musicSwitch == 1 && m_trackCount > kMusicTrack && m_current[kMusicTrack];
        const bool straight = (m_timingMode == 2 && main->kind == eClipVideo) ||
                              (m_segmentMode == 1 && main->volume == 100 && !music);
        mixedRun = m_segmentMode == 1 && !straight;
        if (mixedRun) {
            if (ReadMixedRun(target, targetCapacity, audioBuffer, audioCapacity, &videoBytes, &audioOut) < 0)
                return -1;
        } else if (straight) {
            int compressed = 0;
            if (main->ReadFrame(target, targetCapacity, &videoBytes, m_clipAudio.data(),
                                static_cast<int>(m_clipAudio.size()), &audioOut, &compressed, nullptr, &repeat,
                                nullptr) < 0)
                return -1;
            if (audioOut > audioCapacity)
                return -1;
            if (audioBuffer && audioOut > 0)
                std::memcpy(audioBuffer, m_clipAudio.data(), static_cast<std::size_t>(audioOut));
            if (compressedOut)
                *compressedOut = compressed;
            soundCopied = m_segmentMode == 1 && compressed != 0;
            if (soundCopied)
                m_passSoundSeconds +=
                    CMpegStreamParser::AudioFrameSeconds(m_clipAudio.data(), static_cast<std::size_t>(audioOut));
        } else if (ReadDecodedFrame(static_cast<CImageBase*>(target), repeat, audioBuffer, audioCapacity, &videoBytes,
                                    &audioOut) < 0) {
            return -1;
        }
    }

    // A copied run whose range reaches past the segment (to the GOP after the clip's end) has
    // brought every picture of it: the next picture ends the run, its sound still kept. The sound
    // of the last pictures is multiplexed behind the pictures after them, so it is read on for.
    if (m_segmentMode == 1 && !mixedRun && videoBytes > 0 && m_frameCounter >= RequestRate() * m_segmentEnd * 0.001) {
        videoBytes = 0;
        if (soundCopied && m_passSoundSeconds > 0) {
            m_passTail = true;
            m_passTailPictures = 1;
            if (audioOut == 0) {
                audioOut = ReadPassTail(target, targetCapacity, audioBuffer, audioCapacity);
                if (compressedOut)
                    *compressedOut = audioOut > 0 ? 1 : 0;
            }
        }
        m_passDrained = !m_passTail;
    }
    // Timing.
    if (videoBytes > 0) {
        ++m_frameCounter;
        if (m_timingMode == 2 && main && main->kind == eClipVideo) {
            const std::uint32_t step = main->GetFrameInterval();
            m_position += std::min(step, m_segmentEnd - m_position);
        } else {
            m_position = static_cast<std::uint32_t>(m_frameCounter / RequestRate() * 1000.0);
        }
        // A copied run is not over before its sound is: the sequence's end would stop the reads.
        if (m_segmentMode == 1 && !m_passDrained && m_segmentEnd > 0)
            m_position = std::min(m_position, m_segmentEnd - 1);
    }
    if (m_segmentMode == 1 && (mixedRun ? m_runEnded : videoBytes == 0 && audioOut == 0)) {
        // The run's pictures may run out before the frames of its time do: it was entered up to
        // half a picture early, or the file's pictures end before the clip does. Those frames
        // show the clip decoded from the next one on; counted without a picture, they would bring
        // every picture and sound after them that much early.
        if (main && m_frameCounter < std::ceil(RequestRate() * m_segmentEnd * 0.001 - 1e-6)) {
            m_passRefused = main;
            m_segmentEnd = static_cast<std::uint32_t>(m_frameCounter / RequestRate() * 1000.0);
        }
        m_position = m_segmentEnd;
        m_passDrained = true;
    }
    if (videoBytesOut)
        *videoBytesOut = videoBytes;
    if (audioBytesOut)
        *audioBytesOut = audioOut;
    if (positionOut)
        *positionOut = m_position;
    if (intervalOut)
        *intervalOut = GetFrameInterval();
    if (m_stillState == 0 && m_currentSourceKind == eSourcePicture)
        m_stillState = 1;
    return m_segmentMode;
}

int CMediaSequence::ReadDecodedFrame(CImageBase* picture, int repeat, void* audioBuffer, int audioCapacity,
                                     int* videoBytes, int* audioOut)
{
    CClip* main = m_current[kMainTrack];
    CTransitionClip* transition = CurrentTransition();
    CImageBase* drawInto = picture;
    if (transition && picture) {
        // At the target's depth: a transition blends only pictures of one depth.
        const int depth = picture->bpp;
        m_sideA = std::make_unique<CRasterImage>(picture->width, picture->height, depth);
        m_sideB = std::make_unique<CRasterImage>(picture->width, picture->height, depth);
        m_sideA->Clear();
        m_sideB->Clear();
        transition->SetImages(m_sideA.get(), m_sideB.get());
        drawInto = transition->prev ? m_sideA.get() : m_sideB.get();
        repeat = 0;
    }
    int w = 0, h = 0;
    main->GetFrameSize(&w, &h);
    const bool hasSize = w > 0 && h > 0;
    // A clip read faster than its own pictures (its frame rate above the movie's) gives sound
    // without a picture: the sound waits in the ring, and the clip is read on for the picture, so
    // every frame carries its own share of sound and no more.
    for (int reads = 0;; ++reads) {
        std::memset(m_clipAudio.data(), 0, kClipAudioBytes);
        main->GetFormat(&m_clipFormat);
        int clipAudioBytes = 0;
        int clipRepeat = repeat;
        if (main->ReadFrame(drawInto, 0, videoBytes, m_clipAudio.data(), static_cast<int>(m_clipAudio.size()),
                            &clipAudioBytes, nullptr, nullptr, &clipRepeat, nullptr) < 0)
            return -1;
        if (hasSize)
            QueueAudio(m_mainRing, m_clipAudio.data(), clipAudioBytes, m_clipFormat.sampleRate, false);
        if (*videoBytes > 0 || !hasSize || reads + 1 >= kMaxSoundOnlyReads || (!transition && clipAudioBytes == 0))
            break;
    }
    if (transition && transition->prev && transition->next && m_sideB) {
        CClip* after = transition->next;
        MediaFormat afterFormat;
        after->GetFormat(&afterFormat);
        for (int reads = 0; reads < kMaxSoundOnlyReads; ++reads) {
            int bytes = 0, afterVideo = 0;
            if (after->ReadFrame(m_sideB.get(), 0, &afterVideo, m_neighbourAudio.data(),
                                 static_cast<int>(m_neighbourAudio.size()), &bytes, nullptr, nullptr, nullptr,
                                 nullptr) < 0)
                break;
            QueueAudio(m_neighbourRing, m_neighbourAudio.data(), bytes, afterFormat.sampleRate, false);
            if (afterVideo != 0)
                break;
        }
    }
    if (transition && picture) {
        transition->ReadFrame(picture, 0, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        *videoBytes = picture->size;
    }
    if (!audioBuffer || !hasSize || *videoBytes <= 0)
        return 0;
    const int quota = AudioBytesForFrame(m_frameCounter);
    int give = quota;
    if (m_timingMode == 1) {
        // A clip's frame shows the picture of its file that is shown at its start, while the
        // sound read with it may end before the frame does (a clip of another frame rate): the
        // frame then gets the sound there is and the rest is owed, so that no silence comes
        // between the clip's sound. Clips without sound (pictures, titles) owe nothing.
        const int want = quota + m_soundDebt;
        give = want;
        CClip* neighbour = transition && transition->prev && transition->next ? transition->next : nullptr;
        for (auto [clip, ring] : {std::pair{main, &m_mainRing}, std::pair{neighbour, &m_neighbourRing}})
            if (clip && clip->kind == eClipVideo)
                give = std::min(give, ring->Fill() / 4 * 4);
        // A clip that falls further behind than that has lost sound: it plays on late, with
        // silence. The last frame of all gets all that is owed.
        const bool last = m_frameCounter + 1 >= RequestRate() * m_duration * 0.001 - 1e-6;
        if (want - give > 2 * quota || last)
            give = want;
        m_soundDebt = want - give;
    }
    ReadMusic(give);
    *audioOut = MixAudio(audioBuffer, audioCapacity, give);
    return *audioOut < 0 ? -1 : 0;
}

void CMediaSequence::ReadMusic(int bytes)
{
    CClip* music = m_musicSwitch == 1 && m_trackCount > kMusicTrack ? m_current[kMusicTrack] : nullptr;
    if (!music)
        return;
    MediaFormat musicFormat;
    music->GetFormat(&musicFormat);
    // The fraction of a frame makes the amount vary; read until it is there.
    for (int reads = 0; m_musicRing.Fill() < bytes && reads < 4 + bytes / std::max(AudioBytesForFrame(0), 4);
         ++reads) {
        int got = 0;
        if (music->ReadFrame(nullptr, 0, nullptr, m_musicAudio.data(), static_cast<int>(m_musicAudio.size()), &got,
                             nullptr, nullptr, nullptr, nullptr) < 0 ||
            got <= 0)
            break;
        QueueAudio(m_musicRing, m_musicAudio.data(), got, musicFormat.sampleRate, false);
    }
    // Music that has run out is silence.
    if (m_musicRing.Fill() < bytes) {
        std::vector<std::uint8_t> silence(static_cast<std::size_t>(bytes - m_musicRing.Fill()), 0);
        m_musicRing.Append(silence.data(), static_cast<int>(silence.size()));
    }
}

int CMediaSequence::ReadMixedRun(void* target, int targetCapacity, void* audioBuffer, int audioCapacity,
                                 int* videoBytes, int* audioOut)
{
    CClip* main = m_current[kMainTrack];
    auto read = [&](int* video, int* sound) {
        int compressed = 0;
        if (main->ReadFrame(target, targetCapacity, video, m_clipAudio.data(), static_cast<int>(m_clipAudio.size()),
                            sound, &compressed, nullptr, nullptr, nullptr) < 0)
            return false;
        QueueAudio(m_mainRing, m_clipAudio.data(), *sound, m_clipFormat.sampleRate, compressed != 0);
        return true;
    };
    // The run's pictures, the sound met on the way waiting in the ring: the sound of a picture is
    // multiplexed around it, often well after it.
    for (int reads = 0; !m_runPicturesOut && reads < kMaxSoundOnlyReads; ++reads) {
        int video = 0, sound = 0;
        if (!read(&video, &sound))
            return -1;
        if (video > 0) {
            // A picture past the clip's end (the run reaches to the GOP after it) ends the pictures.
            if (m_frameCounter >= RequestRate() * m_segmentEnd * 0.001) {
                m_runPicturesOut = true;
            } else {
                *videoBytes = video;
                ++m_runPictures;
            }
            break;
        }
        if (sound == 0)
            m_runPicturesOut = m_runSoundOut = true;
    }
    const std::int64_t due = SoundBytesBetween(m_passFirstFrame, m_passFirstFrame + m_runPictures, m_audioRate,
                                               m_audioFrameRate);
    // Past the last picture the sound that plays with the pictures is read on for, as far as the
    // clip has it and a few seconds of pictures on at most.
    for (int passed = 0; m_runPicturesOut && !m_runSoundOut && m_mainRing.Fill() < due - m_runSoundBytes;) {
        int video = 0, sound = 0;
        if (!read(&video, &sound) || (video == 0 && sound == 0) || passed > kPassTailSeconds * RequestRate())
            m_runSoundOut = true;
        passed += video > 0 ? 1 : 0;
    }
    // While pictures come, what the ring holds of their sound; after the last one all that is due,
    // silence where the clip has no more.
    if (m_runSoundSkip > 0 && m_runSoundBytes >= 0) {
        const int drop = static_cast<int>(std::min<std::int64_t>(m_runSoundSkip, m_mainRing.Fill()));
        m_mainRing.Consume(drop);
        m_runSoundSkip -= drop;
    }
    const std::int64_t owed = due - m_runSoundBytes;
    std::int64_t give = m_runPicturesOut ? owed : std::min<std::int64_t>(owed, m_mainRing.Fill());
    // The sound owed from before the run goes out on its own: the clip's is cut at its front first.
    if (m_runSoundSkip > 0 && m_runSoundBytes < 0)
        give = std::min<std::int64_t>(give, -m_runSoundBytes);
    give = std::min<std::int64_t>(give, audioCapacity) / 4 * 4;
    if (give > 0) {
        ReadMusic(static_cast<int>(give));
        *audioOut = audioBuffer ? MixAudio(audioBuffer, audioCapacity, static_cast<int>(give)) : 0;
        if (*audioOut < 0)
            return -1;
        m_runSoundBytes += give;
    }
    m_runEnded = m_runPicturesOut && m_runSoundBytes >= due;
    return 0;
}

int CMediaSequence::ReadPassTail(void* target, int targetCapacity, void* audioBuffer, int audioCapacity)
{
    CClip* main = m_current[kMainTrack];
    const double pictures =
        static_cast<double>(std::max<std::int64_t>(std::int64_t{m_frameCounter} - m_passFirstFrame, 0)) / RequestRate();
    // The last frame only when it plays more with the run's pictures than after them: the sound that
    // follows (another copied run's, or coded) starts where this ends.
    const double halfFrame = 0.5 * 1152 / std::max(m_clipFormat.sampleRate, 8000);
    while (main && m_passSoundSeconds + halfFrame < pictures - 1e-9 &&
           m_passTailPictures < kPassTailSeconds * RequestRate()) {
        int video = 0, sound = 0, compressed = 0;
        if (main->ReadFrame(target, targetCapacity, &video, m_clipAudio.data(), static_cast<int>(m_clipAudio.size()),
                            &sound, &compressed, nullptr, nullptr, nullptr) < 0 ||
            (video == 0 && sound == 0) || sound > audioCapacity)
            break;
        if (video > 0)
            ++m_passTailPictures;
        if (sound > 0 && compressed) {
            if (audioBuffer)
                std::memcpy(audioBuffer, m_clipAudio.data(), static_cast<std::size_t>(sound));
            m_passSoundSeconds +=
                CMpegStreamParser::AudioFrameSeconds(m_clipAudio.data(), static_cast<std::size_t>(sound));
            return sound;
        }
    }
    m_passTail = false;
    return 0;
}

// ---- queries

std::int32_t CMediaSequence::GetClipMediaId(int i) const { return GetClipMediaId(GetClip(kMainTrack, i)); }

std::int32_t CMediaSequence::GetClipMediaId(CClip* clip) const
{
    if (!clip)
        return -1;
    if (clip->kind == eClipVideo) {
        auto* item = static_cast<CItemClip*>(clip)->GetItem();
        return item ? item->mediaId : -1;
    }
    if (clip->kind == eClipPicture)
        return static_cast<CImageClip*>(clip)->mediaId;
    return -1;
}

namespace {
bool Positive(std::int32_t& counter)
{
    if (counter <= 0)
        counter = 0;
    return counter > 0;
}
} // namespace

bool CMediaSequence::HasVideoClips() { return Positive(videoClipCount); }
bool CMediaSequence::HasPictureEffects() { return Positive(pictureEffectCount); }
bool CMediaSequence::HasCaptions() { return Positive(captionCount); }
bool CMediaSequence::HasMusic() const { return m_trackCount > kMusicTrack && m_tracks[kMusicTrack]->GetCount() > 0; }
bool CMediaSequence::HasTransitions() const
{
    return m_trackCount > kTransitionTrack && m_tracks[kTransitionTrack]->GetCount() > 0;
}

std::uint32_t CMediaSequence::GetMusicLength() const
{
    return m_trackCount > kMusicTrack ? m_tracks[kMusicTrack]->EndTime() : 0;
}

bool CMediaSequence::HasEdits() { return HasTransitions() || HasPictureEffects() || HasCaptions() || HasMusic(); }

std::uint32_t CMediaSequence::UpdateLength()
{
    std::uint32_t longest = 0;
    for (int i = 0; i < m_trackCount; ++i)
        if (i != kMusicTrack)
            longest = std::max(longest, m_tracks[static_cast<std::size_t>(i)]->EndTime());
    m_duration = longest;
    const std::uint32_t music = GetMusicLength();
    if (music < m_duration)
        musicRefill = 1;
    return music;
}

int CMediaSequence::GetTransitionLimits(int index, std::uint32_t* minOut, std::int64_t* maxOut) const
{
    auto* t = static_cast<CTransitionClip*>(GetClip(kTransitionTrack, index));
    if (!t)
        return -1;
    if (minOut)
        *minOut = minTransition;
    std::int64_t most = -1;
    CClipList* main = m_tracks[kMainTrack].get();
    auto room = [&](CClip* c, bool before) -> std::int64_t {
        const SClipAttachments* a = c->GetAttachments();
        const int other = a ? (before ? a->inTransition : a->outTransition) : -1;
        const CClip* o = GetClip(kTransitionTrack, other);
        return static_cast<std::int64_t>(c->length) - (o ? o->length : 0);
    };
    if (t->prev && main->IndexOf(t->prev) >= 0)
        most = room(t->prev, true);
    if (t->next && main->IndexOf(t->next) >= 0) {
        const std::int64_t r = room(t->next, false);
        most = most < 0 ? r : std::min(most, r);
    }
    if (maxOut)
        *maxOut = most;
    return 1;
}

std::int64_t CMediaSequence::GetMinClipLength(int i) const
{
    const SClipAttachments* a = AttachmentsOf(i);
    if (!a)
        return -1;
    std::int64_t sum = 0;
    for (int index : {a->inTransition, a->outTransition})
        if (const CClip* t = GetClip(kTransitionTrack, index))
            sum += t->length;
    return std::max<std::int64_t>(sum, 2 * static_cast<std::int64_t>(minTransition));
}

SClipAttachments* CMediaSequence::AttachmentsOf(int i) const
{
    CClip* c = GetClip(kMainTrack, i);
    return IsMainKind(c) ? c->GetAttachments() : nullptr;
}

int CMediaSequence::GetInTransitionIndex(int i) const
{
    const SClipAttachments* a = AttachmentsOf(i);
    return a ? a->inTransition : -1;
}

void CMediaSequence::SetInTransitionIndex(int i, int index)
{
    if (SClipAttachments* a = AttachmentsOf(i))
        a->inTransition = index;
}

int CMediaSequence::GetOutTransitionIndex(int i) const
{
    const SClipAttachments* a = AttachmentsOf(i);
    return a ? a->outTransition : -1;
}

void CMediaSequence::SetOutTransitionIndex(int i, int index)
{
    if (SClipAttachments* a = AttachmentsOf(i))
        a->outTransition = index;
}

int CMediaSequence::GetClipEffectId(int i) const
{
    const SClipAttachments* a = AttachmentsOf(i);
    return a ? a->effectFlag : -1;
}

int CMediaSequence::GetClipCaptionEffectId(int i) const
{
    const SClipAttachments* a = AttachmentsOf(i);
    return a ? a->captionFlag : -1;
}

CTransitionHolder* CMediaSequence::GetClipPictureEffect(int i) const
{
    CClip* c = GetClip(kMainTrack, i);
    return IsMainKind(c) ? c->GetPictureEffect() : nullptr;
}

CEffectHandle* CMediaSequence::GetClipCaption(int i) const
{
    CClip* c = GetClip(kMainTrack, i);
    return IsMainKind(c) ? c->GetCaption() : nullptr;
}
