#pragma once

// What the storyboard editor's "Export" asks before the movie export dialog opens.

#include <cstdint>

class CStoryTimeline;

enum class EStoryExportCheck
{
    Nothing,      // background work runs, no storyboard, or an empty one: nothing happens
    TooLong,      // longer than two hours: text 14088
    MissingFiles, // a video clip's file cannot be reached: text 14089
    Go,
};

constexpr std::uint32_t kLongestExportMs = 7200000;

EStoryExportCheck CheckStoryExport(bool backgroundBusy, bool hasTimeline, std::uint32_t durationMs,
                                   bool videoFilesAvailable);
// Every video clip's file can be reached.
bool StoryVideoFilesAvailable(const CStoryTimeline& timeline);
