#pragma once

// What the clips and the timeline ask of the program about the library's media: a record's file
// status and the stored pictures that stand in for a picture file. The program registers its answer
// at start-up (the sequence's window layer does it over the shell's library services); without one
// (tools, tests) every media is unknown and every picture is read from its file.
//
// Registered before any sequence is read; the render thread asks while a player runs.

#include "Main/library/items/MediaItem.h"

class CImageBase;

class IClipMedia
{
public:
    // 0 file present, 1 missing, 2 on a removable disc; -1 when the library holds no record.
    virtual int GetFileStatus(MediaId id) = 0;
    // Draws the item's stored picture into the target for the display aspect a:b (0: the whole
    // target), the margins black, enlarging when asked: 1 when it drew, 0 when the caller is to
    // draw the real picture from its file.
    virtual int DrawStoredPicture(CMediaItem* item, CImageBase* target, int aspectWidth, int aspectHeight,
                                  int enlarge) = 0;

protected:
    ~IClipMedia() = default;
};

// Null unregisters. The object must outlive its registration.
void SetClipMedia(IClipMedia* media);
// The registered answer, or null.
IClipMedia* ClipMedia();
