/*
 * Decides whether the storyboard may be exported by testing its state in a fixed order and
 * returning the first reason that stops it.
 */
#include "Main/sequence/editor/StoryExport.h"

#include "Main/sequence/model/clips/Clip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"

EStoryExportCheck CheckStoryExport(bool backgroundBusy, bool hasTimeline, std::uint32_t durationMs,
                                   bool videoFilesAvailable)
{
    if (backgroundBusy || !hasTimeline)
        return EStoryExportCheck::Nothing;
    // Exactly 7200000 still passes.
    if (durationMs > kLongestExportMs)
        return EStoryExportCheck::TooLong;
    if (durationMs == 0)
        return EStoryExportCheck::Nothing;
    if (!videoFilesAvailable)
        return EStoryExportCheck::MissingFiles;
    return EStoryExportCheck::Go;
}

bool StoryVideoFilesAvailable(const CStoryTimeline& timeline)
{
    // The first null clip ends the search, so an empty track counts as available.
    for (int i = 0;; ++i) {
        CClip* clip = timeline.GetClip(kMainTrack, i);
        if (!clip)
            return true;
        if (clip->kind == eClipVideo && !timeline.IsClipFileAvailable(i))
            return false;
    }
}
