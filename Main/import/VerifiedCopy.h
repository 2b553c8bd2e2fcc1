#pragma once

// Files taken from a device are known good before anything leaves the device: every create,
// write, close and move is checked, the copy's size is compared and the copy is read back and
// compared with what was sent. A file that fails is removed again and never reported as copied.

#include <string>

// A name a device gave, made safe to use in a folder: no folder part, not "." or "..", no control
// characters; "picture" when nothing is left.
std::string SafeFileName(const std::string& deviceName);
// The free name for `fileName` in the folder: "IMG_0001.jpg", else "IMG_0001_1.jpg", "_2"...
std::string UniqueTargetName(const std::string& folder, const std::string& fileName);

// Writes the bytes as a new file (an existing one is never replaced) and checks it; false with the
// reason in `error`.
bool WriteFileVerified(const std::string& path, const std::string& bytes, std::string* error);
// Copies the file into a new file and checks the copy against the source.
bool CopyFileVerified(const std::string& source, const std::string& target, std::string* error);
// Moves the file to a new path: a rename on the same file system, else a checked copy after which
// the source is deleted. False leaves the source where it was.
bool MoveFileVerified(const std::string& source, const std::string& target, std::string* error);
// Creates the folder with its missing parents; false when it is not a folder afterwards.
bool CreateFolderPath(const std::string& folder, std::string* error);
