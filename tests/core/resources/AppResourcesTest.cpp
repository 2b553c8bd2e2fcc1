/*
 * Drives the process-wide AppResources() through its states in order: nothing registered, then a
 * CAppResourceFiles backed by a temporary folder, then unregistered again. The first checks hold
 * only if no earlier test in the process left resources registered.
 */
#include "Main/core/resources/AppResourceFiles.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/util/MyError.h"
#include "Platform/base/LanguageTexts.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>

namespace {

std::unique_ptr<CRasterImage> Blank(int w, int h, int bpp)
{
    auto p = std::make_unique<CRasterImage>(w, h, bpp);
    std::memset(p->pixels, 0, static_cast<size_t>(p->size));
    return p;
}

} // namespace

// UI texts come from the registered resources' language module; skin pictures from their UI
// folder, or EMyUIError. With nothing registered texts are empty and skin pictures missing.
TEST(AppResources, TextsAndSkinPictures)
{
    CTempFolder folder;
    std::string module = folder.Path() + "/Resource0.lang";
    std::ofstream(module) << "[Strings]\n12 = Import\n";
    auto skin = Blank(4, 3, 24);
    // Skin pictures are BMP data under the extension .UI; LoadSkinImage is given the bare name and
    // finds the file in uiFolder.
    ASSERT_EQ(SaveBmpImage(skin.get(), (folder.Path() + "/Button.UI").c_str()), 1);
    char buffer[260];
    EXPECT_STREQ(AppResources().LoadUIString(12, buffer), "");
    EXPECT_THROW(AppResources().LoadSkinImage("Button"), EMyUIError);

    CAppResourceFiles resources;
    resources.languageModule = LoadLanguageModule(module.c_str());
    resources.uiFolder = folder.Path();
    SetAppResources(&resources);
    EXPECT_STREQ(AppResources().LoadUIString(12, buffer), "Import");
    // An id the module does not list gives an empty text, not an error, whereas a missing picture
    // throws.
    EXPECT_STREQ(AppResources().LoadUIString(13), "");
    auto loaded = AppResources().LoadSkinImage("Button");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->width, 4);
    EXPECT_THROW(AppResources().LoadSkinImage("Missing"), EMyUIError);
    // The registered object is a local, so it is unregistered before its module is freed and
    // before it goes out of scope.
    SetAppResources(nullptr);
    FreeLanguageModule(resources.languageModule);
}
