#pragma once

// Language modules: the program's UI texts by number, one file per language ("Resource%d.lang" in
// the program folder), read once at start-up. The file is UTF-8 text:
//
//   # comment
//   [Strings]
//   101 = Import finished:\n%d files added.
//
// Escapes in texts: \n, \t, \\ and \". Sections other than [Strings] are left for the readers of
// menus and dialog templates.

#include "Platform/base/WinTypes.h"

#include <string>

struct LanguageModule;
using HLANGMODULE = LanguageModule*;

// Loads a module file; null when it cannot be read or a line of its [Strings] section is not
// "number = text". `error`, when given, receives the reason.
HLANGMODULE LoadLanguageModule(const char* path, std::string* error = nullptr);
void FreeLanguageModule(HLANGMODULE module);

// Copies text `id` into the buffer, cut to size - 1 bytes (never inside a UTF-8 character) and
// terminated; answers the bytes copied, 0 when the module has no such text.
int LoadString(HLANGMODULE module, UINT id, char* buffer, int size);
