#pragma once

// The open-file dialogs of the program, and the filter and result texts they exchange with the
// window layer's dialog. UI thread only.

#include "Main/core/text/StringSplit.h"

#include <cstddef>
#include <memory>
#include <string>

struct HWND__;

constexpr std::size_t kExtensionEntry = 32;    // one extension without its dot, NUL-padded
constexpr std::size_t kDescriptionEntry = 128; // one description per extension
constexpr std::size_t kFileFilterBytes = 2048;

// Writes the double-NUL list of (description, pattern) pairs: with a title first the title and
// every extension's pattern in one entry, then one pair per extension (its description, or "*.ext"
// without a description table). The extension table ends with an empty entry. False, with an
// empty list, when the pairs do not fit the buffer.
bool BuildFileFilter(const char* title, const char (*extensions)[kExtensionEntry],
                     const char (*descriptions)[kDescriptionEntry], char* out, std::size_t outSize = kFileFilterBytes);

// Asks for one existing file; true with its path in `path`, false when cancelled (`path` cleared).
bool ChooseOpenFile(HWND__* owner, const char* initialFolder, std::string* path, const char* title,
                    const char (*extensions)[kExtensionEntry]);

// Asks for up to `most` existing files (at least 1); their full paths, or null when cancelled.
std::unique_ptr<CStringArray> ChooseOpenFiles(HWND__* owner, const char* initialFolder, const char* title,
                                              const char (*extensions)[kExtensionEntry], int most);

// The same with a ready double-NUL filter (the window layer's MimeTypeFilter, for one).
std::unique_ptr<CStringArray> ChooseOpenFilesFiltered(HWND__* owner, const char* initialFolder, const char* filter,
                                                      int most);

// The dialog's multi-select result: one full path, or a folder followed by names, each ending in
// NUL, then a final NUL. Full paths of the files (capacity 5, owning), or null for an empty result.
std::unique_ptr<CStringArray> ParseMultiSelectResult(const char* result, std::size_t size);
