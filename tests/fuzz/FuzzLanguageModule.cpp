// The language module reader on any text: it loads or says why not; every text it hands out is a C
// string as long as the length it answers, cut only between UTF-8 characters, and a prefix of the
// whole text; every dialog template holds values in their ranges and texts without NUL bytes; every
// menu template nests within its bound, and its items are popups, separators or commands as read.

#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/resources/DialogTemplate.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/resources/MenuTemplate.h"
#include "tests/fuzz/FuzzTargets.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool InShort(int v) { return v >= -32768 && v <= 32767; }

bool NoNul(const std::string& s) { return s.find('\0') == std::string::npos; }

// The numbers the text could define: every run of one to five digits.
std::vector<UINT> Numbers(std::string_view text)
{
    std::vector<UINT> numbers;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i;
        while (j < text.size() && text[j] >= '0' && text[j] <= '9')
            ++j;
        if (j > i && j - i <= 5)
            numbers.push_back(static_cast<UINT>(std::stoul(std::string(text.substr(i, j - i)))));
        i = j > i ? j : i + 1;
    }
    return numbers;
}

void CheckTexts(HLANGMODULE module, const std::vector<UINT>& numbers, std::size_t size)
{
    std::vector<char> whole(size + 2), cut(size + 2);
    for (UINT id : numbers) {
        const int length = LoadString(module, id, whole.data(), static_cast<int>(whole.size()));
        Check(length >= 0 && length < static_cast<int>(whole.size()));
        Check(std::strlen(whole.data()) == static_cast<std::size_t>(length));
        // Short buffers, and those that cut the last few bytes.
        for (int room = 1; room <= length + 1; room = room == 16 && length > 20 ? length - 3 : room + 1) {
            std::memset(cut.data(), 0x55, cut.size());
            const int n = LoadString(module, id, cut.data(), room);
            Check(n >= 0 && n < room);
            Check(std::strlen(cut.data()) == static_cast<std::size_t>(n));
            Check(std::memcmp(cut.data(), whole.data(), static_cast<std::size_t>(n)) == 0);
            // A cut never splits a character (a text that starts inside one gives nothing).
            Check(n == length || n == 0 || !Continuation(whole[static_cast<std::size_t>(n)]));
        }
    }
}

void CheckDialogs(HLANGMODULE module, const std::vector<UINT>& numbers)
{
    for (UINT id : numbers) {
        const SDialogTemplate* dialog = FindDialogTemplate(module, id);
        if (!dialog)
            continue;
        Check(dialog->id == id && dialog->pointSize >= 1 && dialog->pointSize <= 72);
        Check(InShort(dialog->x) && InShort(dialog->y) && InShort(dialog->cx) && InShort(dialog->cy));
        Check(NoNul(dialog->caption) && NoNul(dialog->face));
        for (const SDialogItem& item : dialog->items) {
            Check(item.id <= 0xFFFF && InShort(item.x) && InShort(item.y) && InShort(item.cx) && InShort(item.cy));
            Check(NoNul(item.text));
        }
    }
}

void CheckMenuItems(const std::vector<SMenuTemplateItem>& items, std::size_t depth)
{
    Check(depth <= kMaxMenuDepth);
    for (const SMenuTemplateItem& item : items) {
        Check(NoNul(item.text));
        Check((item.flags & ~(MF_POPUP | MF_SEPARATOR | MF_GRAYED | MF_DISABLED | MF_CHECKED)) == 0);
        if (item.flags & MF_SEPARATOR)
            Check(item.flags == MF_SEPARATOR && item.id == 0 && item.text.empty() && item.children.empty());
        else if (item.flags & MF_POPUP)
            CheckMenuItems(item.children, depth + 1);
        else
            Check(item.id >= 1 && item.id <= 0xFFFF && item.children.empty());
    }
}

void CheckMenus(HLANGMODULE module, const std::vector<UINT>& numbers)
{
    for (UINT id : numbers)
        if (const SMenuTemplate* menu = FindMenuTemplate(module, id)) {
            Check(menu->id == id);
            CheckMenuItems(menu->items, 0);
        }
}

} // namespace

int FuzzLanguageModule(const std::uint8_t* data, std::size_t size)
{
    // The window layer reads the templates, as in the program.
    InstallTemplateReader();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string error;
    HLANGMODULE module = LoadLanguageModuleFromText(text, "fuzz.lang", &error);
    if (!module) {
        Check(error.rfind("fuzz.lang:", 0) == 0);
        return 0;
    }
    const std::vector<UINT> numbers = Numbers(text);
    // Every number through a small buffer, the first few through buffers of every size.
    char small[8];
    for (UINT id : numbers) {
        const int n = LoadString(module, id, small, sizeof small);
        Check(n >= 0 && n < static_cast<int>(sizeof small) && std::strlen(small) == static_cast<std::size_t>(n));
    }
    CheckTexts(module, std::vector<UINT>(numbers.begin(), numbers.begin() + std::min<std::size_t>(numbers.size(), 64)), size);
    CheckDialogs(module, numbers);
    CheckMenus(module, numbers);
    FreeLanguageModule(module);
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzLanguageModule(data, size);
}
#endif
