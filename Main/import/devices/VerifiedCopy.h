#pragma once

// Files taken from a device are known good before anything leaves the device: every create,
// write, close and move is checked and the copy's size is compared; a copy whose original is then
// deleted is also put on its medium and read back from it and compared with what was sent. A file
// that fails is removed again and never reported as copied.

#include <string>

// A name a device gave, made safe to use in a folder: no folder part, not "." or "..", no control
// characters; "picture" when nothing is left.
std::string SafeFileName(const std::string& deviceName);
// The free name for `fileName` in the folder: "IMG_0001.jpg", else "IMG_0001_1.jpg", "_2"...
std::string UniqueTargetName(const std::string& folder, const std::string& fileName);

// Writes the bytes as a new file (an existing one is never replaced), puts it on its medium and
// reads it back; false with the reason in `error`.
bool WriteFileVerified(const std::string& path, const std::string& bytes, std::string* error);
// Copies the file into a new file: every call checked and the copy's size compared with the
// source's. For a source that stays where it is.
bool CopyFileChecked(const std::string& source, const std::string& target, std::string* error);
// As CopyFileChecked, then the copy is put on its medium, read back from it and compared with the
// source: for a source that is deleted afterwards.
bool CopyFileVerified(const std::string& source, const std::string& target, std::string* error);
// The open file's bytes from its start into a new file, as CopyFileVerified (`verify`) or
// CopyFileChecked do; `sourceName` names the source in the error.
bool CopyOpenFile(int source, const std::string& sourceName, const std::string& target, bool verify,
                  std::string* error);
// Moves the file to a new path: a rename on the same file system, else a checked copy after which
// the source is deleted. False leaves the source where it was.
bool MoveFileVerified(const std::string& source, const std::string& target, std::string* error);
// Creates the folder with its missing parents; false when it is not a folder afterwards.
bool CreateFolderPath(const std::string& folder, std::string* error);
