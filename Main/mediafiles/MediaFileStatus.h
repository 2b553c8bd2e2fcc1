#pragma once

// The file status of media in the library: whether a media can be used from its file, and the
// missing-file mark, which is set only when the file is known to be gone (not on an unreadable
// folder or a failing disc). Through the registered shell services; UI thread only.

#include "Main/library/items/MediaItem.h"

// 1 when the media cannot be used from its file: marked missing, unknown, or (marked present) its
// file is gone, which marks it missing. A media on a removable disc is usable when it is a
// picture (its stored thumbnails stand in) or its file is there.
int IsMediaFileUnavailable(MediaId id, const char* path);
// Brings the mark in line with the file: 1 when it changed the status.
int UpdateMissingMark(MediaId id, const char* path);
// Clears the missing mark and, with refreshInfo, renews the file information; redraws the active
// view when something changed and redraw is set.
void ClearMissingMark(MediaId id, int redraw, int refreshInfo);
// 1 when the file's modification time changed (thumbnail and information renewed), 0 when not, -1
// for an unknown id or a file that cannot be opened.
int RefreshMediaFileInfo(MediaId id);
