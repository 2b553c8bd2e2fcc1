#pragma once

// The private-profile (INI file) functions the system's settings rely on, with their Windows
// behaviour: sections and keys ignore ASCII case; a missing file, section or key gives the
// default; "key=" is an empty value, which is found (and is not the default); values lose their
// surrounding blanks and one pair of matching quotes. The reading rules are those of
// CProfileDocument.
//
// Files are read once and kept parsed while they stay unchanged on the disk (same inode, size and
// modification time), so repeated reads of a large file do not parse it again. Every write
// rewrites the whole file through a temporary file that is renamed over the old one when
// complete, so a crash never leaves a half-written settings file. A write that changes nothing
// leaves the file alone. A file above 16 MiB or of more than 500,000 lines is not a settings
// file: it reads as missing and writes to it fail.
//
// All functions are thread-safe.

#include "Platform/base/ProfileDocument.h"

#include <functional>
#include <string>

// The value, or the default (blanks at its end removed; null is empty) when the section or key
// is missing. Answers the length of what was stored in out. A null section or key gives the
// default (listing names is not provided).
unsigned GetPrivateProfileString(const char* section, const char* key, const char* defaultText, std::string& out,
                                 const char* path);

// The value as a decimal integer: the default when the key is missing or empty; otherwise
// leading blanks, a sign and the leading digits (no digits gives 0; overflow wraps at 32 bits).
int GetPrivateProfileInt(const char* section, const char* key, int defaultValue, const char* path);

// Sets the value, or deletes the key (null value) or the whole section (null key). Answers 1
// when the file now holds what was asked, 0 otherwise: a null section or path, a name or value
// that could not be stored (line breaks, "]" in a section, "=" in a key), a read-only file, a
// missing folder, a failed write. Deleting what is not there succeeds without writing.
int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Many keys in one rewrite of the file, where a write a key would rewrite it for each: the edit
// changes the parsed file and answers whether to keep its changes. Answers as
// WritePrivateProfileString (0 when the edit answers false, and the file is left alone).
int EditPrivateProfile(const char* path, const std::function<bool(CProfileDocument&)>& edit);

// The checksummed hexadecimal form of a byte block: two upper-case hexadecimal digits per byte,
// then two for the sum of the bytes modulo 256. Reading answers 1 and fills data only when the
// value has exactly 2 * size + 2 digits and the checksum matches; else 0 and data is untouched.
int GetPrivateProfileStruct(const char* section, const char* key, void* data, unsigned size, const char* path);

// Writes the form above; a null data pointer deletes the key. Result as WritePrivateProfileString.
int WritePrivateProfileStruct(const char* section, const char* key, const void* data, unsigned size,
                              const char* path);

// Forgets every parsed file.
void FlushProfileCache();

// How many times a file was parsed in this process (tests check the cache with it).
unsigned GetProfileParseCount();

// The system profile: "win.ini" of the per-user folder, read as GetPrivateProfileInt reads a file.
// The system-wide values the program asks for ("oleinplaceborderwidth" of "windows") take their
// default when the user has not set them there.
int GetProfileInt(const char* section, const char* key, int defaultValue);
