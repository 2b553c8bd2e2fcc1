#pragma once

// Storyboard projects (".hws"): the main track's video, picture and text clips with their picture
// effects and captions, and the transitions, byte-exact and little-endian. A 256-byte header
// ("SOLPJ", version 1, the number of track entries), a 256-byte index of 20-byte track entries, then
// the clip records track after track, each followed by its caption lines. Music is not stored.
//
// Saving composes the whole file in memory and replaces the old one only when every byte reached the
// disk. Loading trusts nothing in the file: it parses into a new timeline and swaps it in only on
// success, so a damaged file leaves the user's storyboard as it was. UI thread only.

#include <cstdint>
#include <string>
#include <vector>

class CEffectHandle;
class CStoryTimeline;

constexpr int kProjectHeaderSize = 256;
constexpr int kProjectIndexSize = 256;
constexpr int kProjectTrackEntrySize = 20;
constexpr int kProjectPathSize = 260;
constexpr int kCaptionHeaderSize = 284;
constexpr int kVideoRecordSize = 584;
constexpr int kPictureRecordSize = 580;
constexpr int kTextRecordSize = 320;
constexpr int kTransitionRecordSize = 36;

// The bytes of a caption's line for its category (0, 1: 1024; 2: 260) and the most lines it has.
int CaptionLineSize(int category);
int CaptionLineLimit(int category);

struct SProjectLoadResult
{
    int skipped = 0;   // clips whose file is gone or unusable
    // The first of them, "path: why" each ("is a folder", "is not a regular file"), and whether
    // every one was a video.
    std::vector<std::string> notUsed;
    bool onlyVideosSkipped = true;
    std::string error; // why the load failed; empty on success
};

// The project file's bytes for the timeline; false with the reason when a path does not fit.
bool ComposeStoryProject(CStoryTimeline& timeline, std::string& bytes, std::string* error);
// 1 when written (the modified flag cleared); 0 with the reason otherwise (the flag kept).
int SaveStoryProject(CStoryTimeline& timeline, const char* path, std::string* error = nullptr);
// Parses the bytes into the timeline (which should be empty); 1, or 0 with the reason.
int ParseStoryProject(const std::string& bytes, CStoryTimeline& into, SProjectLoadResult* result);
// 1 when read and swapped in; 0 with the timeline unchanged. textBackground: the picture of text
// clips ("textclip.UI" of the skin), may be empty.
int LoadStoryProject(CStoryTimeline& timeline, const char* path, SProjectLoadResult* result);
