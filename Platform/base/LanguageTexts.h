#pragma once

// Language modules: the program's UI texts by number, one file per language ("Resource%d.lang" in
// the program folder), read once at start-up. The file is UTF-8 text:
//
//   # comment
//   [Strings]
//   101 = Import finished:\n%d files added.
//
// Escapes in texts: \n, \t, \\, \" and \s (a space, for a text that ends in one). Sections
// "[Dialog <number>]" and "[Menu <number>]" hold the window layer's dialog and menu templates: this
// reader checks their headings and hands their lines to the template reader that the window layer
// installs (Platform/ui/resources/LanguageModule.h); without one they are skipped. Other sections are
// skipped.

#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>

struct LanguageModule;
using HLANGMODULE = LanguageModule*;

// Reads the template sections of one module while it loads, and keeps what it read for as long as
// the module lives (the module owns it).
class ILanguageTemplateReader
{
public:
    virtual ~ILanguageTemplateReader() = default;
    // A section "[Dialog <id>]" (dialog true) or "[Menu <id>]" begins; each number comes once per
    // kind. False, with the reason, refuses the module.
    virtual bool BeginSection(bool dialog, UINT id, std::string* error) = 0;
    // One line of that section: trimmed, neither empty nor a comment, without NUL bytes.
    virtual bool ReadLine(std::string_view line, std::string* error) = 0;
    // The section ended (another one begins, or the text ends). False refuses the module; the
    // reason is given at the section's heading.
    virtual bool EndSection(std::string* error) = 0;
};

// Makes the template reader of each module loaded from now on (null: template sections are
// skipped). Set before any other thread loads a module.
using LanguageTemplateReaderFactory = std::unique_ptr<ILanguageTemplateReader> (*)();
void SetLanguageTemplateReader(LanguageTemplateReaderFactory factory);
// The reader that read the module's template sections; null for a null module or without one.
ILanguageTemplateReader* GetLanguageTemplates(HLANGMODULE module);

// Loads a module file; null when it cannot be read, a line of its [Strings] section is not
// "number = text", a dialog or menu template line is malformed, or a text holds a NUL byte (a text
// is handed out as a C string, which would end there). `error`, when given, receives the reason.
HLANGMODULE LoadLanguageModule(const char* path, std::string* error = nullptr);
// The same from a module's text in memory; `name` stands for the file in error reasons.
HLANGMODULE LoadLanguageModuleFromText(std::string_view text, const char* name, std::string* error = nullptr);
void FreeLanguageModule(HLANGMODULE module);

// Copies text `id` into the buffer, cut to size - 1 bytes (never inside a UTF-8 character) and
// terminated; answers the bytes copied, 0 when the module has no such text.
int LoadString(HLANGMODULE module, UINT id, char* buffer, int size);
// Text `id` whole, valid while the module is loaded; empty when the module has no such text.
std::string_view LanguageModuleText(HLANGMODULE module, UINT id);
