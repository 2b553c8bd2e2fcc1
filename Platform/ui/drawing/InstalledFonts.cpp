/*
 * Lists the system's font faces by loading a fontconfig configuration of its own, querying it and
 * copying the results out before everything is released.
 */
#include "Platform/ui/drawing/InstalledFonts.h"

#include <fontconfig/fontconfig.h>

std::vector<SInstalledFont> ListInstalledFonts()
{
    std::vector<SInstalledFont> fonts;
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return fonts;
    // A pattern without properties matches every font; the object set names the properties the
    // listed entries carry.
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_CHARSET, nullptr);
    FcFontSet* set = FcFontList(config, pattern, objects);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* face = set->fonts[i];
        FcChar8* file = nullptr;
        // An entry without a file is none the text drawing could load.
        if (FcPatternGetString(face, FC_FILE, 0, &file) != FcResultMatch)
            continue;
        SInstalledFont& font = fonts.emplace_back();
        FcChar8* family = nullptr;
        // The strings belong to the face's pattern, hence the copies; n runs until fontconfig
        // reports no further value.
        for (int n = 0; FcPatternGetString(face, FC_FAMILY, n, &family) == FcResultMatch; ++n)
            if (family)
                font.families.emplace_back(reinterpret_cast<const char*>(family));
        FcCharSet* characters = nullptr;
        font.hasCharacters = FcPatternGetCharSet(face, FC_CHARSET, 0, &characters) == FcResultMatch && characters &&
                             FcCharSetCount(characters) > 0;
    }
    if (set)
        FcFontSetDestroy(set);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return fonts;
}
