#pragma once

// Storyboard projects (".hws"): the main track's video, picture and text clips with their picture
// effects and captions, and the transitions, byte-exact and little-endian. A 256-byte header
// ("SOLPJ", version 1, the number of track entries), a 256-byte index of 20-byte track entries, then
// the clip records track after track, each followed by its caption lines. The music is no clip
// record: the songs the project's music is laid from follow the last record as a list of their own
// ("SOLMU", version 1, the number of songs, then 264 bytes a song: its path and length), which the
// counted records do not reach, so readers that know no such list read the project as before. A
// file without the list (a storyboard without clips, or saved with no music named and none laid)
// leaves the music to the editor's music list.
//
// Saving composes the whole file in memory and replaces the old one only when every byte reached the
// disk. Loading trusts nothing in the file: it parses into a new timeline and swaps it in only on
// success, so a damaged file leaves the user's storyboard as it was. UI thread only.

#include "Main/sequence/model/timeline/MusicRecord.h"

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
constexpr int kProjectSongSize = 264;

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
    // The project's own music, when the file holds its list: the songs as stored, and those of
    // them whose file is gone (left out of the music laid).
    bool hasMusic = false;
    std::vector<SMusicRecord> music;
    std::vector<std::string> missingSongs;
    std::string error; // why the load failed; empty on success
};

// The songs a saved project records as its music when none are named: the timeline's own, as laid
// on its music track (none when the track is empty).
std::vector<SMusicRecord> ProjectMusicOf(const CStoryTimeline& timeline);

// The project file's bytes for the timeline with `music` as its songs (null: the music laid on
// it, when there is any); false with the reason when a path does not fit.
bool ComposeStoryProject(CStoryTimeline& timeline, std::string& bytes, std::string* error,
                         const std::vector<SMusicRecord>* music = nullptr);
// 1 when written (the modified flag cleared); 0 with the reason otherwise (the flag kept).
int SaveStoryProject(CStoryTimeline& timeline, const char* path, std::string* error = nullptr,
                     const std::vector<SMusicRecord>* music = nullptr);
// Parses the bytes into the timeline (which should be empty); 1, or 0 with the reason.
int ParseStoryProject(const std::string& bytes, CStoryTimeline& into, SProjectLoadResult* result);
// 1 when read and swapped in; 0 with the timeline unchanged. textBackground: the picture of text
// clips ("textclip.UI" of the skin), may be empty. A project with its own music has it laid (the
// songs whose files are there) and asks for no other; one without asks for the editor's.
int LoadStoryProject(CStoryTimeline& timeline, const char* path, SProjectLoadResult* result);
