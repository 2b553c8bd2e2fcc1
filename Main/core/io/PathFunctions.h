#pragma once

// Path and text helpers. Paths use "/" and are UTF-8; the text encoding the system calls ANSI is
// UTF-8 here. Paths live in std::string (no fixed-size buffers); functions that answer a position
// point into the caller's text. Re-entrant.

#include <cstddef>
#include <string>
#include <string_view>

// Copies the source (null copies as empty) and answers the destination.
std::string& CopyString(std::string& destination, const char* source);
// Into a fixed buffer of destinationSize bytes: cut to fit and always terminated (nothing is
// written for a size of 0).
char* CopyString(char* destination, size_t destinationSize, const char* source);

// UTF-8 to wide; answers out's text.
const wchar_t* ToWidePath(const char* path, std::wstring& out);
// Converts the whole text with its terminator: answers the units written (terminator included),
// or, for an out size of 0, the units needed. 0 when out is too small (out is then untouched)
// or the text is null.
int WideToAnsi(const wchar_t* text, char* out, int outSize);
int AnsiToWide(const char* text, wchar_t* out, int outChars);

// Rounds up to whole seconds: "hh:mm:ss", or "mm:ss" (the hours dropped) with shortForm.
std::string& FormatDuration(unsigned milliseconds, std::string& out, int shortForm);
void SplitDuration(unsigned milliseconds, int* hours, int* minutes, int* seconds);

// 1 when a file or folder exists at the path.
int FileExists(const char* path);

// Creates every missing folder of the path, parents first; answers whether the last one was
// created by this call (0 when it already existed, as for a path ending in "/").
int CreateDirectoryChain(const char* path);

// The file name: the text after the last "/" that is not the path's last character.
const char* FindFileName(const char* path);
// The extension's "." in the file name, or the terminating NUL when there is none.
const char* FindExtension(const char* path);
// The text after the next "/", the terminating NUL when there is none, null at the end.
const char* FindNextPathComponent(const char* path);
// For a/b/c.jpg: b/c.jpg; the path itself when no folder precedes the file name.
const char* FindParentAndFileName(const char* path);

// Replaces (or adds) the extension; extension includes its ".".
void RenameExtension(std::string& path, const char* extension);
void RemoveExtension(std::string& path);
// Removes the last component and its "/" (the root "/" stays); 1 when something was removed.
int RemoveFileSpec(std::string& path);

// folder + "/" + file, with "." and ".." resolved; an absolute file stands alone. Clears the
// destination first; 0 (destination empty) when both are null or empty.
int CombinePath(std::string& destination, const char* folder, const char* file);
// CombinePath, then the suffix (such as ".UI") appended; answers the destination.
std::string& CombinePathWithSuffix(std::string& destination, const char* folder, const char* file,
                                   const char* suffix);
// The path without its last component.
void GetParentFolder(const char* path, std::string& destination);
// The folder of a path without its last separator ("/a/b" for "/a/b/c.jpg", "/" for "/c.jpg"),
// empty when the path holds no "/".
std::string FolderOf(std::string_view path);
// The last component of a path (all of it when it holds no "/").
std::string FileNameOf(std::string_view path);

// The first free name "<folder><name><ext>", then "<folder><name>(1)<ext>", (2) ...: folder is the
// given one (ending in '/') or the temporary folder.
void MakeUniqueFileName(const char* path, std::string& destination, const char* folder);
