#pragma once

// Language modules: the program's UI texts by number, one file per language ("Resource%d.lang" in
// the program folder), read once at start-up. The file is UTF-8 text:
//
//   # comment
//   [Strings]
//   101 = Import finished:\n%d files added.
//
// Escapes in texts: \n, \t, \\, \" and \s (a space, for a text that ends in one). Sections
// "[Dialog <number>]" hold dialog templates (see DialogTemplate.h), sections "[Menu <number>]" menu
// templates (see MenuTemplate.h); other sections are skipped.

#include "Platform/base/WinTypes.h"

#include <string>
#include <string_view>

struct SDialogTemplate;
struct SMenuTemplate;

struct LanguageModule;
using HLANGMODULE = LanguageModule*;

// Loads a module file; null when it cannot be read, a line of its [Strings] section is not
// "number = text", a dialog or menu template line is malformed, or a text holds a NUL byte (a text
// is handed out as a C string, which would end there). `error`, when given, receives the reason.
HLANGMODULE LoadLanguageModule(const char* path, std::string* error = nullptr);
// The same from a module's text in memory; `name` stands for the file in error reasons.
HLANGMODULE LoadLanguageModuleFromText(std::string_view text, const char* name, std::string* error = nullptr);
void FreeLanguageModule(HLANGMODULE module);

// The dialog template of that number, null when the module has none. It lives as long as the module.
const SDialogTemplate* FindDialogTemplate(HLANGMODULE module, UINT id);

// The menu template of that number, null when the module has none. It lives as long as the module.
const SMenuTemplate* FindMenuTemplate(HLANGMODULE module, UINT id);

// The module dialogs take their templates from (the framework's resource handle); null at first.
// UI thread only. The previous handle is answered so that the caller can put it back.
HLANGMODULE AfxGetResourceHandle();
HLANGMODULE AfxSetResourceHandle(HLANGMODULE module);

// Copies text `id` into the buffer, cut to size - 1 bytes (never inside a UTF-8 character) and
// terminated; answers the bytes copied, 0 when the module has no such text.
int LoadString(HLANGMODULE module, UINT id, char* buffer, int size);
