#pragma once

// What the video control bar does to the library: a video's current frame becomes its thumbnail,
// a video (a file or a piece of one, or a scene) is split at a position into two media, and pieces
// of one file that follow each other (or neighbouring scenes) are combined into one. No window
// here; the bar stops the player, asks these and refreshes the views. UI thread.

#include "Main/library/items/MediaItem.h"

#include <cstdint>
#include <vector>

class CImageBase;
class CMediaLibrary;

// The thumbnail side the key frame is fitted into.
constexpr int kKeyFrameSide = 96;

// The frame becomes the item's thumbnail (fitted into 96 x 96 at the screen's depth) and the
// position (ms from the item's start) its picture time; the record is not written here. 1 done,
// 0 without a frame or a video item.
int ApplyKeyFrame(CMediaItem* item, CImageBase* frame, std::uint32_t position);

enum eSplitResult
{
    eSplitDone = 1,
    eSplitNothing = 0,   // the position is not inside the media, or it is not a video
    eSplitFailed = -1,   // the new piece could not be made or stored; the library is unchanged
};

// Splits the media at the position (ms from its start), which must lie strictly inside it: a
// scene through the library's scene split, a video file or piece into two media over the same
// file, the new one (the part after the position) added to the library. *newId: the new media or
// scene.
int SplitMediaAt(CMediaLibrary& library, MediaId id, std::uint32_t position, MediaId* newId);

enum eCombineResult
{
    eCombineDone = 1,
    eCombineSingle = 0,      // fewer than two media: nothing to combine
    eCombineRefused = -1,    // not pieces of one file that follow each other (or not scenes)
    eCombineFailed = -2,     // a removal failed; what was removed before stays removed
};

// Combines the media (in the order given, taken as they stand now) into the first: scenes through
// the library's merge, pieces of one video file that each start where the one before ends into one
// piece whose length is their sum. *length: the combined length (ms).
int CombineMedia(CMediaLibrary& library, const std::vector<MediaId>& ids, std::uint32_t* length);
