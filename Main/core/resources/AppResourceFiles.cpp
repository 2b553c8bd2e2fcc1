/*
 * Loads interface texts and skin pictures and builds paths from the folders and language number
 * held in the object.
 */
#include "Main/core/resources/AppResourceFiles.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/MyError.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"

namespace {

constexpr int kTextBuffer = 260;
char g_uiText[kTextBuffer];

} // namespace

const char* CAppResourceFiles::LoadUIString(unsigned id, char* buffer)
{
    // A caller's buffer must hold kTextBuffer characters. Without one the text lands in a shared
    // buffer, which the next such call overwrites.
    char* out = buffer ? buffer : g_uiText;
    out[0] = '\0';
    LoadString(languageModule, id, out, kTextBuffer);
    return out;
}

std::unique_ptr<CRasterImage> CAppResourceFiles::LoadSkinImage(const char* name)
{
    std::string path;
    CombinePathWithSuffix(path, uiFolder.c_str(), name ? name : "", ".UI");
    std::unique_ptr<CRasterImage> picture = LoadBmpImage(path.c_str(), -1);
    // Callers get a picture or an exception, not null.
    if (!picture)
        throw EMyUIError();
    return picture;
}

std::string CAppResourceFiles::DataPath(const char* fileName) const
{
    return dataFolder + "/" + (fileName ? fileName : "");
}

std::string CAppResourceFiles::LocalizedPath(const char* name, const char* suffix) const
{
    // Name "Help", language 2 and suffix ".txt" end in "/Help2.txt".
    std::string path = GetProgramFolder() + "/" + (name ? name : "") + std::to_string(languageNumber);
    if (suffix)
        path += suffix;
    return path;
}
