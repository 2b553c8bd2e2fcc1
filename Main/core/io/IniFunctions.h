#pragma once

// Typed access to settings (INI) files. Every call takes the file's path first, then the section
// and the key; all values are text in the file. Nothing is kept open between calls. Readers never
// fail: a missing file, section or key gives the default. Thread-safe.

#include "Platform/base/WinTypes.h"

#include <string>

// GetPrivateProfileInt with the default; any non-zero value gives 1.
int ReadIniBool(const char* path, const char* section, const char* key, int defaultValue);
int ReadIniInt(const char* path, const char* section, const char* key, int defaultValue);

// 1 when a non-empty text was stored in out (a non-empty default counts), else 0; out then holds
// the default (empty for null).
int ReadIniString(const char* path, const char* section, const char* key, const char* defaultText,
                  std::string& out);

// "red,green,blue" in decimal, packed as ((red << 8) + green) << 8 + blue without masking, so a
// component above 255 spills into the next. A value with fewer parts reads the missing ones as 0.
// Here and in rectangles a number beyond the int range is held at its ends.
int ReadIniColor(const char* path, const char* section, const char* key, int defaultColor);

// "left,top,right,bottom" in decimal; a missing key gives 0,0,0,0. 0 for a null section, key or
// out rectangle, else 1.
int ReadIniRect(const char* path, const char* section, const char* key, RECT* out);

// The checksummed hexadecimal block form; 1 when the block was read and its checksum matched.
int ReadIniStruct(const char* path, const char* section, const char* key, void* data, unsigned size);

// Writers answer 1 when the file holds the value afterwards, else 0.
int WriteIniString(const char* path, const char* section, const char* key, const char* text);
int WriteIniInt(const char* path, const char* section, const char* key, int value);
// "1" for non-zero, else "0".
int WriteIniBool(const char* path, const char* section, const char* key, int value);
int WriteIniStruct(const char* path, const char* section, const char* key, const void* data, unsigned size);
// "red,green,blue" of bits 16-23, 8-15 and 0-7.
int WriteIniColor(const char* path, const char* section, const char* key, int color);
// 0 without writing when the section, the key or the rectangle is null.
int WriteIniRect(const char* path, const char* section, const char* key, const RECT* rect);
