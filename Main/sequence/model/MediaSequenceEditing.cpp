// The editing operations of a sequence: clips and durations on the main track, the music track.
// They keep the main clips end to end, each transition overlapping the end of the clip before it
// and the start of the clip after it.

#include "Main/sequence/clips/ClipList.h"
#include "Main/sequence/clips/ItemClip.h"
#include "Main/sequence/clips/TransitionClip.h"
#include "Main/sequence/model/MediaSequence.h"

#include <algorithm>

int CMediaSequence::AppendMusicClip(std::unique_ptr<CClip> clip)
{
    CClipList* music = GetTrack(kMusicTrack);
    if (!music || !clip)
        return -1;
    clip->start = music->EndTime();
    modified = 1;
    const int index = music->InsertAt(std::move(clip), music->GetCount());
    UpdateLength();
    return index;
}

int CMediaSequence::ClearTrack(int track)
{
    CClipList* list = GetTrack(track);
    if (!list)
        return 0;
    if (CClip*& current = m_current[static_cast<std::size_t>(track)]) {
        current->Close();
        current = nullptr;
    }
    list->Clear();
    if (track == kMainTrack)
        videoClipCount = 0;
    modified = 1;
    UpdateLength();
    return 1;
}
