#pragma once

// Snapshots of the player's frame: their settings (option.cfg of the per-user folder, section
// "SnapShot"), the size a frame is saved at, the file's name in the snapshot folder and the JPEG
// file itself. No window here; the settings dialog and the video control bar use these.

#include "Platform/base/WinTypes.h"

#include <string>

class CImageBase;

struct SSnapshotSettings
{
    std::string savePath; // the snapshot folder
    int keepSize = 1;     // 1: the frame's own size
    int width = 320;
    int height = 240;
    int showDialog = 1; // the settings dialog before each snapshot
};

// The largest size a snapshot is scaled to; a larger request keeps the frame's size.
constexpr int kSnapshotMaxWidth = 3999;
constexpr int kSnapshotMaxHeight = 2999;
constexpr int kSnapshotQuality = 90;

// "Snapshots" in the user's pictures folder (the home folder's "Snapshots" without one).
std::string DefaultSnapshotFolder();
// option.cfg of the per-user folder.
std::string SnapshotOptionsPath();
// The five settings; a folder that does not exist (or none) is the default folder.
SSnapshotSettings LoadSnapshotSettings(const std::string& optionPath);
// All five keys; 1 when the file holds them afterwards.
int SaveSnapshotSettings(const std::string& optionPath, const SSnapshotSettings& settings);

// Whether a frame of that size is saved as it is: with "KeepSize", when the requested size is the
// frame's in both dimensions, or when a requested value is below 1 or over the limits.
bool SnapshotKeepsFrameSize(const SSnapshotSettings& settings, int frameWidth, int frameHeight);

// The file name of a snapshot taken at the time (UTC): the zero-padded date and time fields,
// "20050703-140509-120.jpg", with "-2", "-3" ... before the extension for the second and later
// snapshot of that millisecond.
std::string SnapshotFileName(const SYSTEMTIME& time, int serial);

// Writes the frame as a JPEG file (quality 90) in the settings' folder under a name that no file
// of the folder has (the folder is made when missing): the size rule above, YUV frames converted
// to RGB first. The file's path, or empty when nothing could be written (no file is left then).
std::string WriteSnapshot(CImageBase* frame, const SSnapshotSettings& settings, const SYSTEMTIME& time);
