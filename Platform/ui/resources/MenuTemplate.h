#pragma once

// Menu templates: a menu bar or popup as the language module holds it. A template is a section of
// the module file (see LanguageModule.h), one line per item, popups closed by "end":
//
//   [Menu 130]
//   popup = "&File"
//   item = 1552, "&Import Files...\tCtrl+I"
//   separator
//   popup = "&Recent"                  popups nest
//   item = 1800, "First"
//   end
//   item = 57665, "E&xit", grayed       flag words after the text: grayed, checked
//   end
//
// Texts are in double quotes with the escapes \n, \t, \\ and \"; "&" marks the mnemonic and a tab
// separates the shortcut text. Ids are 1-65535; popups nest at most kMaxMenuDepth deep.

#include "Platform/base/WinTypes.h"

#include <string>
#include <string_view>
#include <vector>

constexpr size_t kMaxMenuDepth = 16;

struct SMenuTemplateItem
{
    UINT flags = 0; // MF_POPUP, MF_SEPARATOR, MF_GRAYED | MF_DISABLED, MF_CHECKED (WindowStyles.h)
    UINT id = 0;    // 0 for popups and separators
    std::string text;
    std::vector<SMenuTemplateItem> children; // the items of a popup
};

struct SMenuTemplate
{
    UINT id = 0;
    std::vector<SMenuTemplateItem> items;
};

// Builds a template from the lines of its section, one call per line.
class CMenuTemplateReader
{
public:
    explicit CMenuTemplateReader(SMenuTemplate& menu) : m_menu(menu) {}
    // One trimmed, non-empty line; false with the reason when it cannot be read.
    bool ReadLine(std::string_view line, std::string* error);
    // True when every popup was closed by "end".
    bool Complete() const { return m_open.empty(); }

private:
    std::vector<SMenuTemplateItem>& Current();

    SMenuTemplate& m_menu;
    std::vector<SMenuTemplateItem*> m_open; // the popups being filled, outermost first
};
