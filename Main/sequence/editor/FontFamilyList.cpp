#include "Main/sequence/editor/FontFamilyList.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>

namespace {

// A face FreeType can open and draw from.
bool Loadable(FT_Library library, const char* file, int index)
{
    FT_Face face = nullptr;
    if (FT_New_Face(library, file, index, &face) != 0)
        return false;
    const bool usable = face->num_glyphs > 0;
    FT_Done_Face(face);
    return usable;
}

} // namespace

std::vector<std::string> ListFontFamilies()
{
    std::vector<std::string> names;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return names;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        FcConfigDestroy(config);
        return names;
    }
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, nullptr);
    FcFontSet* fonts = FcFontList(config, pattern, objects);
    // Per family name: whether a file of it opened (a family is tried until one does).
    std::map<std::string, bool> families;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        FcPatternGetInteger(font, FC_INDEX, 0, &index);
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
        if (Loadable(library, reinterpret_cast<const char*>(file), index))
            for (const std::string& name : own)
                families[name] = true;
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FT_Done_FreeType(library);
    FcConfigDestroy(config);
    for (const auto& [name, ok] : families)
        if (ok)
            names.push_back(name);
    return names;
}
