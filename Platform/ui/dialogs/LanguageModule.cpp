/*
 * Parses a line-based text into strings, dialog templates and menu templates keyed by number, then
 * serves lookups from them. The loader walks the lines once; the latest section heading decides
 * whether a line goes to the menu reader, the dialog line reader or the string parser, or is
 * skipped. The first bad line discards the whole module and reports where and why. The caller owns
 * a loaded handle until FreeLanguageModule, and the template lookups return pointers into it, so
 * those must not outlive it.
 */
#include "Platform/ui/dialogs/LanguageModule.h"

#include "Platform/ui/controls/MenuTemplate.h"
#include "Platform/ui/dialogs/DialogTemplate.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <utility>

struct LanguageModule
{
    std::unordered_map<UINT, std::string> strings;
    std::unordered_map<UINT, SDialogTemplate> dialogs;
    std::unordered_map<UINT, SMenuTemplate> menus;
};

namespace {

// Carriage return counts as blank because getline removes only the newline, so files with CRLF
// line ends read the same.
std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Fails on an unknown escape and on a lone backslash at the end; the output may then hold part of
// the text. As an example, \sOK becomes "OK" with one space before it.
bool Unescape(const std::string& in, std::string* out)
{
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            out->push_back(in[i]);
            continue;
        }
        if (++i == in.size())
            return false;
        switch (in[i]) {
        case 'n': out->push_back('\n'); break;
        case 't': out->push_back('\t'); break;
        case '\\': out->push_back('\\'); break;
        case '"': out->push_back('"'); break;
        case 's': out->push_back(' '); break; // a space the line's trimming would drop
        default: return false;
        }
    }
    return true;
}

} // namespace

namespace {

HLANGMODULE g_resourceHandle = nullptr;

// The digit limit comes before any conversion: five digits reach 99999 at most, so std::stoul
// cannot overflow and the callers need only compare with 0xFFFF. An empty string is not a number,
// which keeps std::stoul from throwing on it.
bool IsNumber(const std::string& s, size_t maxDigits)
{
    bool numeric = !s.empty() && s.size() <= maxDigits;
    for (char c : s)
        numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    return numeric;
}

} // namespace

HLANGMODULE LoadLanguageModuleFromText(std::string_view text, const char* name, std::string* error)
{
    const std::string where = name ? name : "(module)";
    // Returning null from here also destroys the half-filled module, which the unique_ptr still
    // owns.
    auto fail = [&](int number, const std::string& reason) -> HLANGMODULE {
        if (error)
            *error = where + ":" + std::to_string(number) + ": " + reason;
        return nullptr;
    };
    auto module = std::make_unique<LanguageModule>();
    std::istringstream lines{std::string(text)};
    std::string line, section;
    SDialogTemplate* dialog = nullptr;
    std::unique_ptr<CMenuTemplateReader> menu;
    // An unclosed popup shows only at the next heading or at the end of the text, so the line of
    // the menu's own heading is kept for the message.
    int menuStart = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            // Has to run before the reset, which drops the reader that knows about open popups.
            if (menu && !menu->Complete())
                return fail(menuStart, "a popup of this menu has no \"end\"");
            menu.reset();
            section = Trim(trimmed.substr(1, trimmed.size() - 2));
            // Cleared for each heading, so that lines of a following section are not read into the
            // previous dialog.
            dialog = nullptr;
            if (section.rfind("Menu ", 0) == 0) {
                const std::string id = Trim(section.substr(5));
                if (!IsNumber(id, 5) || std::stoul(id) > 0xFFFF)
                    return fail(number, "a menu section needs a number 0-65535");
                const auto key = static_cast<UINT>(std::stoul(id));
                if (module->menus.count(key))
                    return fail(number, "menu " + id + " comes twice");
                SMenuTemplate& added = module->menus[key];
                added.id = key;
                menu = std::make_unique<CMenuTemplateReader>(added);
                menuStart = number;
            }
            if (section.rfind("Dialog ", 0) == 0) {
                const std::string id = Trim(section.substr(7));
                if (!IsNumber(id, 5) || std::stoul(id) > 0xFFFF)
                    return fail(number, "a dialog section needs a number 0-65535");
                const auto key = static_cast<UINT>(std::stoul(id));
                if (module->dialogs.count(key))
                    return fail(number, "dialog " + id + " comes twice");
                // The pointer stays good while the table grows, as unordered_map does not move its
                // elements.
                dialog = &module->dialogs.emplace(key, MakeDialogTemplate(key)).first->second;
            }
            continue;
        }
        // Texts are handed out as C strings, which would end early at a NUL byte.
        if ((dialog || menu || section == "Strings") && trimmed.find('\0') != std::string::npos)
            return fail(number, "the line holds a NUL byte");
        if (menu) {
            std::string reason;
            if (!menu->ReadLine(trimmed, &reason))
                return fail(number, reason);
            continue;
        }
        // Only the first equals sign splits the line, so a value may contain more of them.
        const size_t equals = trimmed.find('=');
        if (dialog) {
            std::string reason;
            if (equals == std::string::npos)
                return fail(number, "expected \"key = value\"");
            if (!ReadDialogTemplateLine(*dialog, std::string_view(trimmed).substr(0, equals),
                                        std::string_view(trimmed).substr(equals + 1), &reason))
                return fail(number, reason);
            continue;
        }
        // Lines before the first heading and in sections of other names are passed over without an
        // error.
        if (section != "Strings")
            continue;
        std::string key = equals == std::string::npos ? std::string() : Trim(trimmed.substr(0, equals));
        std::string value;
        // The order of these tests matters. Without an equals sign the key is empty, so IsNumber
        // fails and neither std::stoul nor the substr past the sign is reached.
        if (!IsNumber(key, 5) || std::stoul(key) > 0xFFFF || !Unescape(Trim(trimmed.substr(equals + 1)), &value))
            return fail(number, "expected \"number = text\"");
        // A repeated string number replaces the earlier text, whereas a repeated menu or dialog
        // number fails the load.
        module->strings[static_cast<UINT>(std::stoul(key))] = std::move(value);
    }
    // The last menu has no heading after it to trigger the check above.
    if (menu && !menu->Complete())
        return fail(menuStart, "a popup of this menu has no \"end\"");
    return module.release();
}

HLANGMODULE LoadLanguageModule(const char* path, std::string* error)
{
    // A null path becomes an empty one, which fails to open and is reported as "(null)".
    std::ifstream file(path ? path : "", std::ios::binary);
    if (!file) {
        if (error)
            *error = std::string("cannot open ") + (path ? path : "(null)");
        return nullptr;
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        if (error)
            *error = std::string("cannot read ") + path;
        return nullptr;
    }
    return LoadLanguageModuleFromText(text, path, error);
}

const SDialogTemplate* FindDialogTemplate(HLANGMODULE module, UINT id)
{
    if (!module)
        return nullptr;
    auto it = module->dialogs.find(id);
    return it == module->dialogs.end() ? nullptr : &it->second;
}

const SMenuTemplate* FindMenuTemplate(HLANGMODULE module, UINT id)
{
    if (!module)
        return nullptr;
    auto it = module->menus.find(id);
    return it == module->menus.end() ? nullptr : &it->second;
}

HLANGMODULE AfxGetResourceHandle() { return g_resourceHandle; }

// Hands back the previous handle so that a caller can restore it; ownership does not change.
HLANGMODULE AfxSetResourceHandle(HLANGMODULE module) { return std::exchange(g_resourceHandle, module); }

void FreeLanguageModule(HLANGMODULE module) { delete module; }

int LoadString(HLANGMODULE module, UINT id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    // Set before the lookups, so a missing module or string leaves an empty text rather than old
    // bytes.
    buffer[0] = '\0';
    if (!module)
        return 0;
    auto it = module->strings.find(id);
    if (it == module->strings.end())
        return 0;
    // One byte is kept for the NUL. With size 3 and "aé" (3 bytes) n starts at 2, which points at
    // the second byte of é; backing up to 1 leaves "a" and returns 1.
    size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
    // Back up over continuation bytes so that a cut text is still valid UTF-8.
    if (n < it->second.size())
        while (n > 0 && (static_cast<unsigned char>(it->second[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
