#pragma once

// Comparing a scan of the watched folders with the media table: which scanned files are new to the
// library and which library files under the watched folders were not found. The scan and the
// library's map are walked side by side in byte order (the order of CStringMap and strcmp); paths
// compare exactly, byte by byte,
// as this system's file names are case-sensitive. Runs on the caller's thread; the caller holds
// whatever lock guards the media table.

#include <cstdint>
#include <string>
#include <vector>

class CStringMap;

// `pathIndex` maps each library file's path to its media index (the media table's path map);
// `scanned` lists each file the scan found once, in strcmp order. A library file counts as missing when it
// is absent from the scan and its folder is a watched folder or lies below one, matched by whole
// path components ("/photos" does not hold "/photos2/a.jpg"). Fills `missing` with those media
// indices and `newPaths` with the scanned paths absent from the library (the pointers of
// `scanned`), both in path order; the lists are emptied first. Moves the map's cursor. Answers 0.
int DiffFolderScan(CStringMap& pathIndex, const std::vector<const char*>& scanned, const std::vector<std::string>& watchedFolders,
                   std::vector<std::int32_t>& missing, std::vector<const char*>& newPaths);

// Whether the folder is the watched folder or lies below it, by whole path components; a trailing
// "/" of the watched folder is ignored. An empty watched folder holds nothing.
bool IsInWatchedFolder(const std::string& folder, const std::string& watched);

// The path of the copy the picture fixes save in place of a picture: its folder and name with
// "_fixed" and ".jpg" ("a/photo.png" gives "a/photo_fixed.jpg"); empty for a name that already
// carries "_fixed". While the library holds that copy, the picture it was made from is not a new
// media to a scan: the copy stands for it.
std::string FixedCopyPath(const std::string& path);
