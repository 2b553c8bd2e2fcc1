#pragma once

// What the storyboard editor's "Export" asks before the movie export dialog opens, and the one
// place the dialog is started from.

#include <cstdint>

class CStoryTimeline;
class CWnd;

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

// Whether this build can write movies (the export dialog); "Export" is greyed with a tip otherwise.
bool MovieExportAvailable();
// Runs the movie export dialog modally over the parent for the timeline: 1 when it ran.
int RunMovieExport(CWnd* parent, CStoryTimeline* timeline);
