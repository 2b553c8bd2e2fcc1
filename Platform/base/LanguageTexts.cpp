#include "Platform/base/LanguageTexts.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <unordered_map>
#include <utility>

struct LanguageModule
{
    std::unordered_map<UINT, std::string> strings;
    std::unique_ptr<ILanguageTemplateReader> templates;
};

namespace {

LanguageTemplateReaderFactory g_templateReader = nullptr;

std::string Trim(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r");
    size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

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

bool IsNumber(const std::string& s, size_t maxDigits)
{
    bool numeric = !s.empty() && s.size() <= maxDigits;
    for (char c : s)
        numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    return numeric;
}

} // namespace

void SetLanguageTemplateReader(LanguageTemplateReaderFactory factory) { g_templateReader = factory; }

ILanguageTemplateReader* GetLanguageTemplates(HLANGMODULE module) { return module ? module->templates.get() : nullptr; }

HLANGMODULE LoadLanguageModuleFromText(std::string_view text, const char* name, std::string* error)
{
    const std::string where = name ? name : "(module)";
    auto fail = [&](int number, const std::string& reason) -> HLANGMODULE {
        if (error)
            *error = where + ":" + std::to_string(number) + ": " + reason;
        return nullptr;
    };
    auto module = std::make_unique<LanguageModule>();
    if (g_templateReader)
        module->templates = g_templateReader();
    ILanguageTemplateReader* templates = module->templates.get();
    std::set<std::pair<bool, UINT>> sections;
    std::istringstream lines{std::string(text)};
    std::string line, section;
    bool inTemplate = false;
    int templateStart = 0;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == '#' || trimmed[0] == ';')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            std::string reason;
            if (inTemplate && templates && !templates->EndSection(&reason))
                return fail(templateStart, reason);
            inTemplate = false;
            section = Trim(trimmed.substr(1, trimmed.size() - 2));
            const bool menu = section.rfind("Menu ", 0) == 0;
            const bool dialog = section.rfind("Dialog ", 0) == 0;
            if (menu || dialog) {
                const char* kind = menu ? "menu" : "dialog";
                const std::string id = Trim(section.substr(menu ? 5 : 7));
                if (!IsNumber(id, 5) || std::stoul(id) > 0xFFFF)
                    return fail(number, std::string("a ") + kind + " section needs a number 0-65535");
                const auto key = static_cast<UINT>(std::stoul(id));
                if (!sections.emplace(dialog, key).second)
                    return fail(number, std::string(kind) + " " + id + " comes twice");
                if (templates && !templates->BeginSection(dialog, key, &reason))
                    return fail(number, reason);
                inTemplate = true;
                templateStart = number;
            }
            continue;
        }
        // Texts are handed out as C strings, which would end early at a NUL byte.
        if ((inTemplate || section == "Strings") && trimmed.find('\0') != std::string::npos)
            return fail(number, "the line holds a NUL byte");
        if (inTemplate) {
            std::string reason;
            if (templates && !templates->ReadLine(trimmed, &reason))
                return fail(number, reason);
            continue;
        }
        if (section != "Strings")
            continue;
        const size_t equals = trimmed.find('=');
        std::string key = equals == std::string::npos ? std::string() : Trim(trimmed.substr(0, equals));
        std::string value;
        if (!IsNumber(key, 5) || std::stoul(key) > 0xFFFF || !Unescape(Trim(trimmed.substr(equals + 1)), &value))
            return fail(number, "expected \"number = text\"");
        // A number given twice is two texts for one place: which one the user saw would depend on
        // the order of the file.
        if (!module->strings.emplace(static_cast<UINT>(std::stoul(key)), std::move(value)).second)
            return fail(number, "text " + key + " comes twice");
    }
    std::string reason;
    if (inTemplate && templates && !templates->EndSection(&reason))
        return fail(templateStart, reason);
    return module.release();
}

HLANGMODULE LoadLanguageModule(const char* path, std::string* error)
{
    std::ifstream file(path ? path : "", std::ios::binary);
    if (!file) {
        if (error)
            *error = std::string("cannot open ") + (path ? path : "(null)");
        return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        if (error)
            *error = std::string("cannot read ") + path;
        return nullptr;
    }
    return LoadLanguageModuleFromText(text, path, error);
}

void FreeLanguageModule(HLANGMODULE module) { delete module; }

std::string_view LanguageModuleText(HLANGMODULE module, UINT id)
{
    if (!module)
        return {};
    auto it = module->strings.find(id);
    return it == module->strings.end() ? std::string_view() : std::string_view(it->second);
}

int LoadString(HLANGMODULE module, UINT id, char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    buffer[0] = '\0';
    if (!module)
        return 0;
    auto it = module->strings.find(id);
    if (it == module->strings.end())
        return 0;
    size_t n = std::min(it->second.size(), static_cast<size_t>(size - 1));
    // Back up over continuation bytes so that a cut text is still valid UTF-8.
    if (n < it->second.size())
        while (n > 0 && (static_cast<unsigned char>(it->second[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, it->second.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}
