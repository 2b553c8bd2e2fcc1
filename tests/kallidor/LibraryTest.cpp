// The shared library as the program binds it: by dlopen, with its shipped settings and levels.
#include "Main/core/image/Yuv.h"
#include "Platform/base/WinTypes.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>

namespace
{
using SearchFaceFn = int (*)(CYUV*, RECT*, int);
using SearchEngineEndFn = void (*)();
using FisherIdentifyFn = int (*)(unsigned char*, double*);

class CLibrary
{
public:
    CLibrary() : m_handle(dlopen(KALLIDOR_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
    ~CLibrary()
    {
        if (m_handle)
            dlclose(m_handle);
    }
    void* Symbol(const char* name) const { return m_handle ? dlsym(m_handle, name) : nullptr; }
    bool Loaded() const { return m_handle != nullptr; }

private:
    void* m_handle;
};
} // namespace

TEST(Library, ExportsOnlyItsFunctionsAndSearchesSafely)
{
    // Property: the exports are there by their plain names, internals are not, and calls with
    // pictures of every shape and bad arguments answer without faults.
    CLibrary lib;
    ASSERT_TRUE(lib.Loaded()) << dlerror();
    for (const char* name : {"SearchFace", "SearchEngineInit", "SearchEngineEnd", "FisherInit", "FisherAddImg",
                             "FisherUpdateBasis", "FisherIdentify", "FisherEnd"})
        EXPECT_NE(lib.Symbol(name), nullptr) << name;
    EXPECT_EQ(lib.Symbol("_Z10ReadIniIntPKcS0_S0_i"), nullptr);

    auto searchFace = reinterpret_cast<SearchFaceFn>(lib.Symbol("SearchFace"));
    auto searchEnd = reinterpret_cast<SearchEngineEndFn>(lib.Symbol("SearchEngineEnd"));
    auto identify = reinterpret_cast<FisherIdentifyFn>(lib.Symbol("FisherIdentify"));
    RECT rects[100];
    EXPECT_EQ(searchFace(nullptr, rects, 100), 0);
    for (eYuvFormat format : {eYuvGrey, eYuv420, eYuv422, eYuv444})
    {
        SCOPED_TRACE(format);
        CYUV flat(97, 61, format);
        ASSERT_NE(flat.buffer, nullptr);
        std::memset(flat.buffer, 90, static_cast<size_t>(flat.ySize));
        EXPECT_EQ(searchFace(&flat, rects, 100), 0);
        EXPECT_EQ(searchFace(&flat, nullptr, 100), 0);
        EXPECT_EQ(searchFace(&flat, rects, 0), 0);
    }
    CYUV tiny(23, 23, eYuv444);
    EXPECT_EQ(searchFace(&tiny, rects, 100), 0);
    searchEnd();
    searchEnd();
    unsigned char image[64] = {};
    double distance = -1;
    EXPECT_EQ(identify(image, &distance), 0);
    EXPECT_EQ(distance, 0);
}

#include "Components/Kallidor/FaceDetector.h"
#include "Components/Kallidor/FaceSettings.h"

#include <filesystem>

TEST(Library, ShippedSettingsAndLevelsLoad)
{
    // Property: the build puts a settings file beside the library whose every level loads, reads
    // the luma plane and scans every window size.
    CFaceSettings settings;
    settings.Load(std::filesystem::path(KALLIDOR_LIBRARY).parent_path().string());
    ASSERT_GT(settings.currentTHLevel, 0);
    EXPECT_EQ(settings.LargestScale(), 14);
    EXPECT_EQ(settings.yuvOrderString.size(), 3u * static_cast<size_t>(settings.currentTHLevel));
    CFaceDetector detector;
    ASSERT_TRUE(detector.Load(settings, settings.currentTHLevel, 641));
    EXPECT_EQ(detector.LevelCount(), settings.currentTHLevel);
    EXPECT_TRUE(detector.UsesPlane(0));
    EXPECT_FALSE(detector.UsesPlane(1));
    for (int i = 0; i < detector.LevelCount(); ++i)
        EXPECT_GT(detector.Level(i).FeatureCount(), 0) << i;
}
