#pragma once

// One track of a sequence: its clips in order. The list owns its clips.

#include <cstdint>
#include <list>
#include <memory>

class CClip;

class CClipList
{
public:
    explicit CClipList(int track);
    ~CClipList();
    CClipList(const CClipList&) = delete;
    CClipList& operator=(const CClipList&) = delete;

    int GetTrack() const { return m_track; }
    int GetCount() const { return static_cast<int>(m_clips.size()); }
    // Null when i is outside the list.
    CClip* GetAt(int i) const;
    // -1 for a null clip or i outside 0 ... count; else the index the clip now has.
    int InsertAt(std::unique_ptr<CClip> clip, int i);
    // Unlinks the clip (null for a bad index) and hands it to the caller.
    std::unique_ptr<CClip> TakeAt(int i);
    std::unique_ptr<CClip> Take(CClip* clip);
    // Unlinks and destroys: 0 for a bad index, 1 otherwise.
    int RemoveAt(int i);
    void Clear();
    // -1 when absent (and for null).
    int IndexOf(const CClip* clip) const;
    // start + length of the last clip; 0 when empty.
    std::uint32_t EndTime() const;
    // From the clip to the end of the list, add (later) or subtract delta from each start. False
    // when the clip is not in the list; a delta of 0 is done at once.
    bool ShiftFrom(const CClip* clip, std::uint32_t delta, bool later);
    // The first clip with t < its end, when t is at or after its start; else null.
    CClip* ClipAt(std::uint32_t t) const;
    // The first clip with t < its end: the one after it when it already runs at t (null at the
    // end), else that clip.
    CClip* NextClipAfter(std::uint32_t t) const;
    // Main track only (-1 on other tracks, empty lists and i outside 0 ... count): how many of clips
    // 0 ... i have an incoming transition (for i = count: the last clip's outgoing one counts), and
    // in hasIn whether clip i has one. A transition at the seam in front of clip i has the track-3
    // index count - 1 when hasIn is set, else count.
    int TransitionSlot(int i, int* hasIn) const;

    using Iterator = std::list<std::unique_ptr<CClip>>::const_iterator;
    Iterator begin() const { return m_clips.begin(); }
    Iterator end() const { return m_clips.end(); }

private:
    int m_track;
    std::list<std::unique_ptr<CClip>> m_clips;
};
