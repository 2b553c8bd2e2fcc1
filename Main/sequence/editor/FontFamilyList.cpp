#include "Main/sequence/editor/FontFamilyList.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>

std::vector<std::string> ListFontFamilies()
{
    std::vector<std::string> names;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return names;
    FcPattern* pattern = FcPatternCreate();
    // Fontconfig read every face with FreeType when it indexed it: a face with characters is one
    // the text drawing can open, and the list needs no file opened again.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_CHARSET, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    // Per family name: whether a file of it opened (a family is tried until one does).
    std::map<std::string, bool> families;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        FcCharSet* characters = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        // A file may name its family in several languages: each name is a family of its own.
        std::vector<std::string> own;
        FcChar8* family = nullptr;
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &family) == FcResultMatch; ++n)
            if (family && *family)
                own.emplace_back(reinterpret_cast<const char*>(family));
        bool pending = false;
        for (const std::string& name : own)
            pending |= !families[name];
        if (!pending)
            continue;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch && characters &&
            FcCharSetCount(characters) > 0)
            for (const std::string& name : own)
                families[name] = true;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    for (const auto& [name, ok] : families)
        if (ok)
            names.push_back(name);
    return names;
}
