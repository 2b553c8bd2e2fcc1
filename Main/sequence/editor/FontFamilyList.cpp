#include "Main/sequence/editor/FontFamilyList.h"

#include <map>

std::vector<std::string> ListFontFamilies()
{
    return FontFamiliesOf(ListInstalledFonts());
}

std::vector<std::string> FontFamiliesOf(const std::vector<SInstalledFont>& fonts)
{
    // Per family name: whether a face of it has characters. A face names its family in each of its
    // languages, and each name is a family of its own.
    std::map<std::string, bool> families;
    for (const SInstalledFont& font : fonts)
        for (const std::string& name : font.families)
            if (!name.empty())
                families[name] = families[name] || font.hasCharacters;
    std::vector<std::string> names;
    for (const auto& [name, drawable] : families)
        if (drawable)
            names.push_back(name);
    return names;
}
