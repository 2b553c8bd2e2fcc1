#pragma once

// The media file types the program imports, by extension, and the walk through a folder for them.

#include "Main/core/display/FileDialogs.h"
#include "Main/core/text/StringSplit.h"

#include <cstddef>
#include <string>
#include <vector>

// Every extension of the format table (MediaFormats.h) in its order, upper case, each in a field of
// its own, ending with an empty entry: the open dialog's list.
const char (*MediaExtensionList())[kExtensionEntry];

// 1 when the file's extension is in the format table (case ignored); with enabledOnly also its
// format's option bit must be set in the global options (all formats without options, and those no
// option governs), and ".dat" is refused.
int IsSupportedMediaFile(const char* path, int enabledOnly);
// The open-dialog filter "All media files" over the whole table; false when it does not fit.
bool AddMediaFileFilter(char* filter, std::size_t size = kFileFilterBytes);
// 1 for the sound formats of the table (".wav", ".mp3" and ".wma", case ignored).
int IsAudioFile(const char* path);
// 1 for the picture formats of the table.
int IsPictureMediaFile(const char* path);

// Walks the folder and every folder below it and appends the full path of each supported media
// file (any extension of the table) to the list as a malloc'd text; the counter, when given, grows
// by one per file, and with a counter and no list the walk stops once it reaches the limit.
// Symbolic links are not followed (a link can neither lead the walk in circles nor out of the
// folder), a folder reached twice through a bind mount is walked once, system folders such as
// /proc and /sys are skipped, and only regular files count. Folders that cannot be read are passed
// over.
void ScanFolderForMedia(const char* folder, CStringArray* list, int* counter, int limit);
// The same walk's other regular files: those ScanFolderForMedia leaves out, hidden ones (a name
// that starts with a dot) excepted, in walk order.
std::vector<std::string> ListOtherFilesBelow(const char* folder);
