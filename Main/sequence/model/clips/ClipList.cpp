#include "Main/sequence/model/clips/ClipList.h"

#include "Main/sequence/model/clips/Clip.h"

#include <iterator>

CClipList::CClipList(int track) : m_track(track) {}

CClipList::~CClipList() = default;

CClip* CClipList::GetAt(int i) const
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    if (i == GetCount() - 1)
        return m_clips.back().get();
    return std::next(m_clips.begin(), i)->get();
}

int CClipList::InsertAt(std::unique_ptr<CClip> clip, int i)
{
    if (!clip || i < 0 || i > GetCount())
        return -1;
    // Appending is the common case (a track laid again, a project loaded): no walk to the end.
    m_clips.insert(i == GetCount() ? m_clips.end() : std::next(m_clips.begin(), i), std::move(clip));
    return i;
}

std::unique_ptr<CClip> CClipList::TakeAt(int i)
{
    if (i < 0 || i >= GetCount())
        return nullptr;
    auto it = std::next(m_clips.begin(), i);
    std::unique_ptr<CClip> clip = std::move(*it);
    m_clips.erase(it);
    return clip;
}

std::unique_ptr<CClip> CClipList::Take(CClip* clip) { return TakeAt(IndexOf(clip)); }

int CClipList::RemoveAt(int i) { return TakeAt(i) ? 1 : 0; }

void CClipList::Clear() { m_clips.clear(); }

int CClipList::IndexOf(const CClip* clip) const
{
    if (!clip)
        return -1;
    int i = 0;
    for (const auto& c : m_clips) {
        if (c.get() == clip)
            return i;
        ++i;
    }
    return -1;
}

std::uint32_t CClipList::EndTime() const { return m_clips.empty() ? 0 : m_clips.back()->End(); }

bool CClipList::ShiftFrom(const CClip* clip, std::uint32_t delta, bool later)
{
    if (delta == 0)
        return true;
    bool found = false;
    for (const auto& c : m_clips) {
        found = found || c.get() == clip;
        if (found)
            c->start = later ? c->start + delta : c->start - delta;
    }
    return found;
}

CClip* CClipList::ClipAt(std::uint32_t t) const
{
    for (const auto& c : m_clips)
        if (t < c->End())
            return t >= c->start ? c.get() : nullptr;
    return nullptr;
}

CClip* CClipList::NextClipAfter(std::uint32_t t) const
{
    for (auto it = m_clips.begin(); it != m_clips.end(); ++it) {
        if (t < (*it)->End()) {
            if (t < (*it)->start)
                return it->get();
            auto next = std::next(it);
            return next == m_clips.end() ? nullptr : next->get();
        }
    }
    return nullptr;
}

int CClipList::TransitionSlot(int i, int* hasIn) const
{
    if (m_track != 0 || m_clips.empty() || i < 0 || i > GetCount())
        return -1;
    int count = 0;
    bool has = false;
    int k = 0;
    for (const auto& c : m_clips) {
        if (k > i)
            break;
        const SClipAttachments* a = c->GetAttachments();
        const bool in = a && a->inTransition >= 0;
        if (k < i || i < GetCount()) {
            if (in)
                ++count;
            if (k == i)
                has = in;
        }
        ++k;
    }
    if (i == GetCount()) {
        const SClipAttachments* a = m_clips.back()->GetAttachments();
        has = a && a->outTransition >= 0;
        if (has)
            ++count;
    }
    if (hasIn)
        *hasIn = has ? 1 : 0;
    return count;
}
