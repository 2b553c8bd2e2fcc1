#pragma once

// The timeline that the slideshow and the storyboard edit and that the players and the movie
// output read: up to six tracks of clips (0 the main clips end to end, 1 the music, 3 the
// transitions in the order of their seams). Itself a media source: asked for a frame at its
// position it renders the main clip, blended with its neighbour while a transition runs, and
// delivers one frame of sound mixed from the main clip, the neighbour and the music.
//
// Prepared and edited on the UI thread, then read by one render or export thread; the owner stops
// that thread before it seeks, edits or closes.

#include "Main/media/audio/AudioConverter.h"
#include "Main/media/audio/AudioMixer.h"
#include "Main/sequence/model/AudioRing.h"
#include "Main/sequence/model/clips/Clip.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CClipList;
class CEffectHandle;
class CMpegAudioDecoder;
class CTransitionClip;
class CTransitionHolder;

constexpr int kMaxTracks = 6;
constexpr int kMainTrack = 0;
constexpr int kMusicTrack = 1;
constexpr int kTransitionTrack = 3;

class CMediaSequence : public CMediaSource
{
public:
    explicit CMediaSequence(int trackCount);
    virtual ~CMediaSequence();
    CMediaSequence(const CMediaSequence&) = delete;
    CMediaSequence& operator=(const CMediaSequence&) = delete;

    // ---- CMediaSource
    std::uint32_t GetDuration() override { return m_duration; }
    int Seek(std::uint32_t t) override;
    std::uint32_t GetFrameInterval() override;
    int GetSampleRate() override;
    int Open(int mode, const MediaFormat* request, std::uint32_t start, std::uint32_t length,
             std::uint32_t* actualStart, std::uint32_t* actualLength) override;
    int GetFormat(MediaFormat* format) override;
    // timing: 0 preview, 1 export, 2 video clips at their own timing; music 1 mixes the music track.
    int Prepare(int segmentMode, std::uint32_t position, int timing, int music) override;
    int GetSegmentMode() override;
    int ReadFrame(void* target, int targetCapacity, int* videoBytes, void* audioBuffer, int audioCapacity,
                  int* audioBytes, int* audioCompressed, std::uint32_t* position, int* repeat,
                  std::uint32_t* interval) override;
    void Close() override;
    int GetFrameSize(int* width, int* height) override;
    int GetSourceKind() override { return m_currentSourceKind; }
    int GrabFrame(CImageBase* picture) override;
    int GetAspectRatio(int* x, int* y) override;
    void SetCopyOutput(ICopyOutput* output) override
    {
        // The request handed to clips, and copied out of GetFormat, never keeps an output gone.
        m_copyOutput = output;
        m_request.copyOutput = output;
    }

    // ---- the model
    std::uint32_t GetPosition() const { return m_position; }
    int GetTrackCount() const { return m_trackCount; }
    CClipList* GetTrack(int track) const;
    // Null for a track outside 0 ... 5 or a bad index.
    CClip* GetClip(int track, int i) const;
    // The library media id of a video or picture clip; -1 for other kinds and missing clips.
    std::int32_t GetClipMediaId(int i) const;
    std::int32_t GetClipMediaId(CClip* clip) const;
    bool HasVideoClips();
    bool HasPictureEffects();
    bool HasCaptions();
    bool HasMusic() const;
    bool HasTransitions() const;
    std::uint32_t GetMusicLength() const;
    bool HasEdits();
    // duration = the largest end of every track but the music; answers the end of the music and
    // asks for a new music list when that is earlier.
    std::uint32_t UpdateLength();
    // Closes every current clip and forgets it.
    void CloseClips();
    // min out: the shortest transition; max out: the most the neighbours allow (-1 with none).
    // 1, or -1 for a bad index.
    int GetTransitionLimits(int index, std::uint32_t* minOut, std::int64_t* maxOut) const;
    // The sum of the clip's transitions, at least 2 x the shortest transition; -1 for a bad index.
    std::int64_t GetMinClipLength(int i) const;

    // Kind-switching accessors of main clips (video, picture, text); -1 or null for others.
    int GetInTransitionIndex(int i) const;
    void SetInTransitionIndex(int i, int index);
    int GetOutTransitionIndex(int i) const;
    void SetOutTransitionIndex(int i, int index);
    int GetClipEffectId(int i) const;
    int GetClipCaptionEffectId(int i) const;
    CTransitionHolder* GetClipPictureEffect(int i) const;
    CEffectHandle* GetClipCaption(int i) const;

    // What is playing: the current main clip's index (for a transition, the clip after it) and
    // its role (1 main clip, 2 transition); -1 when nothing.
    int GetCurrentClipIndex() const { return m_currentClipIndex; }
    int GetCurrentClipRole() const { return m_currentClipRole; }
    CClip* GetCurrentClip(int track) const;
    // The sound bytes the next frame delivers (one frame of the target rate, keeping the fraction).
    int GetAudioBytesPerFrame() const { return AudioBytesForFrame(m_frameCounter); }

    // ---- editing of clips and durations (UI thread; stop any reader first)
    // Before clip i (i = count appends); a video clip counts in videoClipCount, a title as a
    // caption. The new index, or -1.
    int InsertClip(std::unique_ptr<CClip> clip, int i);
    // track 0: removes clip i (or the given clip), handing its transitions on; track 3: the
    // transition; tracks 1, 2, 4, 5: -1 (marked modified); other tracks -1. Without destroy the
    // clip goes to `taken` (when given).
    int RemoveClip(int track, int i, bool destroy, CClip* clip = nullptr, std::unique_ptr<CClip>* taken = nullptr);
    // Moves the selected clips (sorted indexes) together before the clip at target (count: to the
    // end), dropping the transitions around them and at the target. first and last out: the
    // stretch whose starts were laid again. -1 when refused.
    int MoveClips(const int* sortedIndexes, int count, int target, int* firstOut, int* lastOut);
    // length = out - in; a video clip's range becomes in, out - in. -1 when out < in.
    int SetClipDuration(int i, std::uint32_t in, std::uint32_t out, CClip* clip = nullptr);
    // Picture and title lengths and every transition length; all or nothing: -1 and the timeline
    // unchanged unless picture >= transition > 0 and every clip can take them.
    int SetDefaultDurations(std::uint32_t picture, std::uint32_t transition, std::uint32_t text);
    int AppendMusicClip(std::unique_ptr<CClip> clip);
    int ClearTrack(int track);
    bool UsesVideoFile(const char* path, int skip) const;
    bool HasVideoNotInLibrary() const;

    // ---- editing of transitions, picture effects and captions
    // A transition of the type at the seam in front of clip i (i = count: a fade out after the
    // last clip), cut to half of each neighbour. Its track-3 index, or -1 (clips shorter than 10
    // frames, blank, or already taken up by their other transition).
    int InsertTransitionClip(int type, int i, std::uint32_t length);
    // The types in turn at the seams from the one in front of clip i on (up to the one behind the
    // last clip), each replacing the transition there. The number placed.
    int InsertTransitionsFrom(const std::vector<int>& types, int i, std::uint32_t length);
    // Removes transition index; the clips after it move back by its length. 1, or -1.
    int RemoveTransition(int index);
    void RemoveAllTransitionClips();
    // One transition per seam (and with full a fade in and out) of the types in turn, each at
    // most half of its neighbours; without full none next to a video clip. 1 when every seam got
    // one.
    int ApplyTransitionsToAll(const std::vector<int>& types, std::uint32_t length, bool full);
    // 1 when set, 0 when refused (beyond half of a neighbour, fade outs included, or below the
    // shortest transition), -1 for a bad index.
    int SetTransitionDuration(int index, std::uint32_t length);
    // A picture effect of the type for clip i's length: 1, 0 for a bad index, type or a blank
    // clip, -1 for a kind that takes none.
    int AttachTransition(int i, int type);
    // From clip i on, each clip that is not blank takes the next type (cyclic: the list again).
    int ApplyPictureEffects(const std::vector<int>& types, int i, bool cyclic);
    int RemovePictureEffect(int i);
    void RemoveAllPictureEffects();
    // The caption for clip i (its limit the clip's length): 1, 0 for a bad index, no caption or
    // a blank clip (the caption is destroyed), -1 for a kind that takes none.
    int AttachText(int i, std::unique_ptr<CEffectHandle> caption);
    int RemoveCaption(int i);
    void RemoveAllCaptions();

    // While one lives, edits skip laying the sequence out again and its end lays it once: for
    // building a sequence clip by clip (a project being read), which is otherwise quadratic. Only
    // edits that read links and lengths, not starts, may run under it.
    class CLayoutHold
    {
    public:
        explicit CLayoutHold(CMediaSequence& sequence) : m_sequence(sequence) { ++sequence.m_layoutHeld; }
        ~CLayoutHold()
        {
            if (--m_sequence.m_layoutHeld == 0)
                m_sequence.Relayout();
        }
        CLayoutHold(const CLayoutHold&) = delete;
        CLayoutHold& operator=(const CLayoutHold&) = delete;

    private:
        CMediaSequence& m_sequence;
    };

    std::uint8_t modified = 0;
    std::uint8_t musicRefill = 1;
    std::int32_t pictureEffectCount = 0;
    std::int32_t captionCount = 0;
    std::int32_t videoClipCount = 0;
    std::uint32_t minTransition = 40;

protected:
    // The clips active at t; answers their count and the segment end.
    int FindClipsAt(std::uint32_t t, std::array<CClip*, kMaxTracks>& found, std::uint32_t* segmentEnd);
    int ChooseSegmentMode(const std::array<CClip*, kMaxTracks>& found, int active);
    int SwitchClips(int mode, const std::array<CClip*, kMaxTracks>& found, std::uint32_t segmentEnd);
    int OpenPassThrough(CClip* clip, std::uint32_t* segmentEnd);
    // The next sound frame of a copied run whose pictures are all out, read from behind them
    // (pictures passed over): its bytes, 0 once the sound lasts as long as the run's pictures, the
    // clip has no more, or the look-ahead is spent.
    int ReadPassTail(void* target, int targetCapacity, void* audioBuffer, int audioCapacity);
    void UpdateCurrentState();
    // Before the main clip changes: its ring keeps only the sound still owed for its pictures,
    // made up with silence.
    void SettleMainRing();
    void SetAudioTiming();
    int AudioBytesForFrame(std::uint32_t frame) const;
    double RequestRate() const;
    // Queues a clip's block into a ring, decoding compressed sound and converting the rate.
    void QueueAudio(CAudioRing& ring, const std::uint8_t* block, int bytes, int fromRate, bool compressed);
    // Mixes `quota` bytes from the rings (each at its clip's volume, silence where one runs short)
    // and takes them out of the rings.
    int MixAudio(void* out, int capacity, int quota);
    // Tops the music ring up to `bytes` (silence past the music's end).
    void ReadMusic(int bytes);
    // A decoded frame: the main clip's picture (blended during a transition) with its share of the
    // sound, mixed. 0, or -1 when a clip fails.
    int ReadDecodedFrame(CImageBase* picture, int repeat, void* audioBuffer, int audioCapacity, int* videoBytes,
                         int* audioOut);
    // A frame of a copied run whose sound is mixed (with music, or at another volume): the next
    // coded picture, and the run's sound as far as it is there for the pictures out so far; past
    // the last picture the rest of their sound.
    int ReadMixedRun(void* target, int targetCapacity, void* audioBuffer, int audioCapacity, int* videoBytes,
                     int* audioOut);
    CTransitionClip* CurrentTransition() const;
    // Gives main-track clip i a caption (caption true) or picture effect through `attach`, then marks
    // and counts it: 1, 0 for a bad index or a blank clip (attach is not called), -1 for a kind that
    // takes none.
    int Attach(int i, bool caption, const std::function<void(CClip*)>& attach);
    // Clip i's caption (caption true) or picture effect goes, and its count with it: 1, or -1 for a
    // kind that takes none.
    int RemoveAttachment(int i, bool caption);
    void RemoveAllAttachments(bool caption);
    SClipAttachments* AttachmentsOf(int i) const;
    CTransitionClip* TransitionInto(const CClip* clip) const;
    CTransitionClip* TransitionOutOf(const CClip* clip) const;
    void DeleteTransition(CTransitionClip* t);
    // Lays every start again from the lengths and the transitions, orders track 3 by its seams and
    // renumbers the clips' transition indexes; ends with UpdateLength.
    void Relayout();

    int m_layoutHeld = 0;
    MediaFormat m_clipFormat;
    MediaFormat m_request;
    // The output the copied clips join: each is judged from the level it leaves.
    ICopyOutput* m_copyOutput = nullptr;
    std::uint32_t m_position = 0;
    std::uint32_t m_frameCounter = 0;
    int m_segmentMode = 0;
    int m_openMode = 0;
    int m_previousSegmentMode = 3;
    int m_timingMode = 0;
    int m_activeCount = 0;
    std::uint32_t m_segmentEnd = 0xFFFFFFFFu;
    // Where the copied run of the main clip ends: its last entry point before the clip's end, when
    // the clip ends between two. Past it the clip's rest is decoded.
    std::uint32_t m_passEnd = 0;
    // The copied run has answered its end: its last picture may be followed by the sound that
    // plays with it, so the run lasts until the source says it is done, not just its pictures.
    bool m_passDrained = true;
    // The copied run's sound as it was handed on, and the picture count where the run began: its
    // sound is measured against its own pictures.
    double m_passSoundSeconds = 0;
    std::uint32_t m_passFirstFrame = 0;
    // Past the run's last picture, still reading the sound that plays with it; the pictures passed
    // over for it so far.
    bool m_passTail = false;
    int m_passTailPictures = 0;
    // A copied run whose sound is mixed: its pictures and the sound bytes handed out for them; its
    // pictures are all out, the clip has no more sound for them, and everything is out.
    std::uint32_t m_runPictures = 0;
    std::int64_t m_runSoundBytes = 0;
    // The clip's own sound dropped at the run's start: its first picture shows after its time.
    std::int64_t m_runSoundSkip = 0;
    bool m_runPicturesOut = false;
    bool m_runSoundOut = false;
    bool m_runEnded = false;
    std::unique_ptr<CImageBase> m_sideA;
    std::unique_ptr<CImageBase> m_sideB;
    int m_musicSwitch = 0;
    int m_sampleRate = 44100;
    CAudioMixer m_mixer;
    CAudioConverter m_converter;
    int m_converterFrom = 0;
    int m_converterTo = 0;
    std::unique_ptr<CMpegAudioDecoder> m_audioDecoder;
    CAudioRing m_mainRing;
    // The last main clip that refused to be copied (since Prepare).
    const CClip* m_passRefused = nullptr;
    // The last song that could not be opened (since Prepare): silence, not asked again.
    const CClip* m_musicRefused = nullptr;
    // Export: the sound bytes the frames out so far are still owed, which the main clip's ring
    // holds at its front once it has them.
    int m_soundDebt = 0;
    CAudioRing m_neighbourRing;
    CAudioRing m_musicRing;
    std::vector<std::uint8_t> m_clipAudio;
    std::vector<std::uint8_t> m_musicAudio;
    std::vector<std::uint8_t> m_neighbourAudio;
    std::vector<std::uint8_t> m_scratch;
    std::uint8_t m_seamFlag = 0;
    int m_audioRate = 44100;      // the rate and frame rate one frame of sound is counted at
    double m_audioFrameRate = 25;
    int m_frameWidth = 0;
    int m_frameHeight = 0;
    int m_currentSourceKind = eSourcePicture;
    int m_stillState = 2;
    int m_trackCount;
    std::array<CClip*, kMaxTracks> m_current{};
    int m_currentClipIndex = -1;
    int m_currentClipRole = -1;
    std::uint32_t m_duration = 0;
    std::array<std::unique_ptr<CClipList>, kMaxTracks> m_tracks;
};

// The bytes of 16-bit stereo sound that frame n of a stream of `frameRate` frames a second gets at
// `rate` Hz: the samples from floor(n x rate / fps) up to floor((n + 1) x rate / fps), so that any
// run of frames holds rate x frames / fps samples within one.
int SoundBytesOfFrame(std::uint32_t n, int rate, double frameRate);
// The bytes of the frames from `from` up to (not including) `to`: the sum of SoundBytesOfFrame.
std::int64_t SoundBytesBetween(std::uint32_t from, std::uint32_t to, int rate, double frameRate);
