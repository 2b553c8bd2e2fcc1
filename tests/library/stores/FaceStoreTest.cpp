#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/io/Trace.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/library/recognition/RecognitionLibraries.h"
#include "Main/library/recognition/SceneClassifier.h"
#include "Main/library/stores/FaceRegionList.h"
#include "Main/library/stores/FaceStore.h"
#include "tests/library/TestPictures.h"
#include "tests/support/BytesStream.h"
#include "tests/support/PrivateTrace.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <sstream>
#include <thread>

namespace {

using KallidorStatsFn = void (*)(int*, int*, int*, int*);
using PetravoxLogFn = const char* (*)();
using PetravoxClearFn = void (*)();

// The test's own handle on a fake library: the same module the program binds, so its counters and
// log are the ones the calls wrote.
void* FakeSymbol(const char* library, const char* name)
{
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    return handle ? dlsym(handle, name) : nullptr;
}

std::string PetravoxLog()
{
    auto log = reinterpret_cast<PetravoxLogFn>(FakeSymbol(FAKE_PETRAVOX, "FakePetravoxLog"));
    return log ? log() : "no fake";
}

void ClearPetravoxLog()
{
    if (auto clear = reinterpret_cast<PetravoxClearFn>(FakeSymbol(FAKE_PETRAVOX, "FakePetravoxClearLog")))
        clear();
}

// Binds the fakes for one test, and the default libraries again afterwards.
class CFakeLibraries
{
public:
    CFakeLibraries()
    {
        SetRecognitionLibraryPath(eLibraryKallidor, FAKE_KALLIDOR);
        SetRecognitionLibraryPath(eLibraryPetravox, FAKE_PETRAVOX);
        ClearPetravoxLog();
    }
    ~CFakeLibraries()
    {
        SetRecognitionLibraryPath(eLibraryKallidor, nullptr);
        SetRecognitionLibraryPath(eLibraryPetravox, nullptr);
    }
};

std::string GradientJpeg(const CTempFolder& folder, const std::string& name, int width, int height)
{
    auto picture = MakeGradient(width, height);
    std::string path = folder.Path(name);
    EXPECT_TRUE(WriteJpegFile(path, picture.get()));
    return path;
}

// scikit-image's astronaut, a portrait of one person, as a JPEG.
std::string AstronautJpeg(const CTempFolder& folder)
{
    auto picture = LoadImageFile(SKIMAGE_DATA "/astronaut.png", -1, -1, 0, 24, 0);
    EXPECT_TRUE(picture) << "python3-skimage's sample data is missing";
    std::string path = folder.Path("astronaut.jpg");
    if (picture) {
        EXPECT_TRUE(WriteJpegFile(path, picture.get()));
    }
    return path;
}

struct SAnalysis
{
    int number = 0;
    int width = 0, height = 0;
    int category = 99;
    int faces = 99;
    std::unique_ptr<CImageBase> picture;
};

SAnalysis Analyse(CFaceStore& store, const std::string& path, int flags)
{
    SAnalysis a;
    a.number = store.DetectFaces(flags, path.c_str(), &a.picture, &a.width, &a.height, &a.category, &a.faces);
    return a;
}

// The RGB bytes of a pixel of a 24- or 32-bit picture.
std::string Pixel(CImageBase* picture, int x, int y)
{
    auto* raster = static_cast<CRasterImage*>(picture);
    const int step = picture->bpp / 8;
    return std::string(reinterpret_cast<const char*>(raster->pixels + y * raster->pitch + x * step), 3);
}

int CountLines(const std::string& text, const std::string& needle)
{
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        n += line.find(needle) != std::string::npos;
    return n;
}

} // namespace

// The astronaut's face is found by the shipped face-search library, bound on first use.
TEST(FaceStore, FindsTheAstronautsFaceThroughTheLibrary)
{
    SetRecognitionLibraryPath(eLibraryKallidor, nullptr);
    SetRecognitionLibraryPath(eLibraryPetravox, nullptr);
    CTempFolder folder;
    CFaceStore store(folder.Path("Face").c_str());
    const std::string path = AstronautJpeg(folder);
    SAnalysis a = Analyse(store, path, 127);
    EXPECT_EQ(a.width, 512);
    EXPECT_EQ(a.height, 512);
    ASSERT_TRUE(a.picture);
    EXPECT_EQ(a.picture->kind, eImageYuv);
    ASSERT_GE(a.faces, 1);
    ASSERT_GE(a.number, 0);
    EXPECT_EQ(a.category, a.faces == 1 ? eCategoryOneFace : eCategoryFaces);
    CFaceRegionList record;
    ASSERT_EQ(store.Get(a.number, &record), 1);
    ASSERT_EQ(record.GetCount(), a.faces);
    // The face lies about x 170-260, y 70-180 of the picture: some region covers its centre.
    bool covered = false;
    for (int i = 0; i < record.regions.usedCount; ++i)
        if (const SFaceRegion* r = record.At(i))
            covered = covered || (r->x < 215 && r->x + r->width > 215 && r->y < 120 && r->y + r->height > 120 &&
                                  r->width < 300);
    EXPECT_TRUE(covered);
    if (a.faces == 1) {
        auto face = store.GetFaceImage(a.number);
        ASSERT_TRUE(face);
        EXPECT_GE(face->width, 40);
    }
    // The shipped scene models load from the program folder.
    ASSERT_TRUE(store.classifier);
    for (unsigned long model : {store.classifier->flower, store.classifier->sky, store.classifier->room,
                                store.classifier->lawn, store.classifier->beach})
        EXPECT_NE(model, 0u);
}

// Photographs filed by their face count as the import files them: flowers that the search took for
// a face while a window needed only three eighths of its pixels skin-coloured show none, and a portrait
// whose face window is the least skin-coloured one measured still shows its one face. A rose and a
// cloudy sky whose hard texture passed as a face while windows were not measured by their own
// contrast show none, and a portrait at a third of its exposure, missed then, shows its face, as does
// a black-and-white portrait under a cold light, whose blue-grey skin failed the colour test.
TEST(FaceStore, FilesFlowersWithoutFacesAndAPortraitWithOne)
{
    SetRecognitionLibraryPath(eLibraryKallidor, nullptr);
    SetRecognitionLibraryPath(eLibraryPetravox, nullptr);
    CTempFolder folder;
    CFaceStore store(folder.Path("Face").c_str());
    const struct
    {
        const char* file;
        int faces;
    } cases[] = {
        {"daisy-8120563761.jpg", 0},
        {"daisy-538920244.jpg", 0},
        {"sunflower-2598973480.jpg", 0},
        {"portrait-F000448.jpg", 1},
        {"rose-2448812029.jpg", 0},
        {"cloudy-223.jpg", 0},
        {"portrait-C000059-dim.jpg", 1},
        {"portrait-H001071-cold.jpg", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SAnalysis a = Analyse(store, std::string(TAVELOR_FIXTURES "/faces/") + c.file, 127);
        ASSERT_TRUE(a.picture);
        EXPECT_EQ(a.faces, c.faces);
        if (c.faces == 0) {
            EXPECT_EQ(a.number, -2);
            EXPECT_NE(a.category, eCategoryOneFace);
            EXPECT_NE(a.category, eCategoryFaces);
            continue;
        }
        EXPECT_EQ(a.category, eCategoryOneFace);
        CFaceRegionList record;
        ASSERT_EQ(store.Get(a.number, &record), 1);
        ASSERT_EQ(record.GetCount(), 1);
        // The face of a 225 x 275 portrait: its centre about (112, 105), some 100 pixels wide. The
        // region is the found window widened by an eighth on every side.
        const SFaceRegion* r = record.At(0);
        ASSERT_TRUE(r);
        EXPECT_LT(r->x, 112);
        EXPECT_GT(r->x + r->width, 112);
        EXPECT_LT(r->y, 105);
        EXPECT_GT(r->y + r->height, 105);
        EXPECT_GE(r->width, 60);
    }
}

// Faces are widened by an eighth on every side and mapped to file pixels; several faces give no
// face picture.
TEST(FaceStore, RegionsAreWidenedAndMappedToTheFile)
{
    CFakeLibraries fakes;
    CTempFolder folder;
    CFaceStore store(folder.Path("Face").c_str());
    const std::string path = GradientJpeg(folder, "big.jpg", 4000, 3000);
    CScopedEnv faces("TAVELOR_FAKE_FACES", "100,100,140,150;0,380,60,384;300,200,340,250");
    SAnalysis a = Analyse(store, path, 127);
    EXPECT_EQ(a.width, 4000);
    EXPECT_EQ(a.height, 3000);
    ASSERT_TRUE(a.picture);
    EXPECT_EQ(a.picture->width, 512);
    EXPECT_EQ(a.picture->height, 384);
    EXPECT_EQ(a.faces, 3);
    EXPECT_EQ(a.category, eCategoryFaces);
    ASSERT_GE(a.number, 0);
    CFaceRegionList record;
    ASSERT_EQ(store.Get(a.number, &record), 1);
    ASSERT_EQ(record.GetCount(), 3);
    struct Expected
    {
        int x, y, width, height;
    };
    // 100,100-140,150 widened by 5 and 6 is 95,94-145,156: x 95 x 4000 / 512 = 742 and so on. The
    // second face is clamped to the picture's edges before mapping.
    const Expected expected[] = {{742, 734, 390, 484}, {0, 2968, 523, 32}, {2304, 1515, 391, 485}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const SFaceRegion* r = record.At(i);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->x, expected[i].x);
        EXPECT_EQ(r->y, expected[i].y);
        EXPECT_EQ(r->width, expected[i].width);
        EXPECT_EQ(r->height, expected[i].height);
        EXPECT_EQ(r->picture, nullptr);
    }
    EXPECT_NE(PetravoxLog().find("init"), std::string::npos) << "the models load on the first analysis";
    EXPECT_EQ(PetravoxLog().find("check"), std::string::npos) << "a picture with faces is not classified";
}

// A single face gets a face picture: cut from a larger decode for a small face (twice its widened
// box around its centre), from the analysis picture for a large one.
TEST(FaceStore, SingleFaceGetsAFacePicture)
{
    CFakeLibraries fakes;
    CTempFolder folder;
    CFaceStore store(folder.Path("Face").c_str());
    const std::string path = GradientJpeg(folder, "big.jpg", 4000, 3000);
    struct Case
    {
        const char* name;
        const char* face;
        int x, y, width, height; // in the decode the picture is cut from
        int decodeWidth, decodeHeight; // 0: the analysis picture
        int bits;
    };
    const Case cases[] = {
        // Widened to 197,97-233,133 (36 x 36): kx = ky = 2, a 1024 x 768 decode, cut 358,158-502,302.
        {"small face", "200,100,230,130", 358, 158, 144, 144, 1024, 768, 32},
        // Widened to 95,95-145,145 (50 x 50): kx = 1, the analysis size, twice the box.
        {"widened to 50", "100,100,140,140", 70, 70, 100, 100, 512, 384, 32},
        // Widened to 100 x 100: cut from the analysis picture itself, stored as 24-bit RGB.
        {"large face", "100,100,180,180", 90, 90, 100, 100, 0, 0, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedEnv faces("TAVELOR_FAKE_FACES", c.face);
        SAnalysis a = Analyse(store, path, 3);
        ASSERT_EQ(a.faces, 1);
        EXPECT_EQ(a.category, eCategoryOneFace);
        ASSERT_GE(a.number, 0);
        std::unique_ptr<CImageBase> face = store.GetFaceImage(a.number);
        ASSERT_TRUE(face);
        ASSERT_EQ(face->width, c.width);
        ASSERT_EQ(face->height, c.height);
        EXPECT_EQ(face->bpp, c.bits);
        // The same pixels as the decode of that size cut by hand (the large face: the analysis
        // picture converted to RGB).
        std::unique_ptr<CImageBase> decode;
        if (c.decodeWidth == 0) {
            decode = std::make_unique<CRasterImage>(512, 384, 32);
            ASSERT_EQ(ConvertYuvToRgb(CCpuInfo().level, decode.get(), static_cast<CYUV*>(a.picture.get())), 1);
        } else {
            decode = LoadImageFile(path.c_str(), c.decodeWidth, c.decodeHeight, 0, 32, 0);
        }
        ASSERT_TRUE(decode);
        int differing = 0;
        for (int y = 0; y < c.height; y += 7)
            for (int x = 0; x < c.width; x += 7)
                differing += Pixel(face.get(), x, y) != Pixel(decode.get(), c.x + x, c.y + y);
        EXPECT_EQ(differing, 0);
    }
}

// Without faces a picture of at least 80 x 80 is classified: models in the order lawn, flower,
// beach, sky, room, each only when its flag is set and its model loaded, on a picture of at most
// 80 x 80 whose height is a multiple of 8.
TEST(FaceStore, SceneClassificationFollowsFlagsAndOrder)
{
    CFakeLibraries fakes;
    CTempFolder folder;
    const std::string big = GradientJpeg(folder, "big.jpg", 4000, 3000);
    const std::string small = GradientJpeg(folder, "small.jpg", 70, 70);
    CScopedEnv faces("TAVELOR_FAKE_FACES", "");
    struct Case
    {
        const char* name;
        const char* path;
        const char* models;
        const char* scenes;
        int flags;
        int category;
        const char* checks; // the models checked, in order
    };
    const Case cases[] = {
        {"lawn before sky", big.c_str(), "flower,sky,room,lawn,beach", "lawn,sky", 124, eCategoryLawn, "lawn"},
        {"sky", big.c_str(), "flower,sky,room,lawn,beach", "sky", 127, eCategorySky, "lawn flower beach sky"},
        {"flower", big.c_str(), "flower,sky,room,lawn,beach", "flower,room", 124, eCategoryFlower, "lawn flower"},
        {"beach", big.c_str(), "flower,sky,room,lawn,beach", "beach", 124, eCategoryBeach, "lawn flower beach"},
        {"room", big.c_str(), "flower,sky,room,lawn,beach", "room", 124, eCategoryRoom, "lawn flower beach sky room"},
        {"nothing accepts", big.c_str(), "flower,sky,room,lawn,beach", "", 124, eCategoryNone,
         "lawn flower beach sky room"},
        {"flag off", big.c_str(), "flower,sky,room,lawn,beach", "lawn,sky", 4, eCategorySky, "sky"},
        {"faces only", big.c_str(), "flower,sky,room,lawn,beach", "lawn", 3, eCategoryNone, ""},
        {"model missing", big.c_str(), "flower,sky,room,beach", "lawn,sky", 124, eCategorySky, "flower beach sky"},
        {"too small", small.c_str(), "flower,sky,room,lawn,beach", "lawn", 124, eCategoryNone, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CScopedEnv models("TAVELOR_FAKE_MODELS", c.models);
        CScopedEnv scenes("TAVELOR_FAKE_SCENES", c.scenes);
        // Models load on the first analysis of a store: a fresh store for each set of models.
        CTempFolder storeFolder;
        CFaceStore caseStore(storeFolder.Path("Face").c_str());
        ClearPetravoxLog();
        SAnalysis a = Analyse(caseStore, c.path, c.flags);
        EXPECT_EQ(a.number, -2);
        EXPECT_EQ(a.faces, 0);
        EXPECT_EQ(a.category, c.category);
        std::string checks;
        std::istringstream log(PetravoxLog());
        std::string prepared;
        for (std::string entry; std::getline(log, entry, ';');) {
            if (entry.rfind("check ", 0) == 0)
                checks += (checks.empty() ? "" : " ") + entry.substr(6, entry.find(' ', 6) - 6);
            if (entry.rfind("prepare ", 0) == 0)
                prepared = entry;
        }
        if (!c.checks) {
            EXPECT_EQ(prepared, "");
            continue;
        }
        EXPECT_EQ(checks, c.checks) << PetravoxLog();
        if (*c.checks) {
            // 4000 x 3000 fits 80 x 60, cut to 56 rows; a 4:4:4 picture.
            EXPECT_NE(prepared.find(" 80x56 format 6"), std::string::npos) << prepared;
            EXPECT_EQ(prepared.rfind(std::string("prepare ") + (std::strstr(c.models, "lawn") ? "lawn" : "flower"), 0), 0u)
                << prepared;
            EXPECT_NE(PetravoxLog().find("end;"), std::string::npos);
        }
    }
    // The models' files and arguments, and their release with the store.
    CScopedEnv models("TAVELOR_FAKE_MODELS", "flower,sky,room,lawn,beach");
    ClearPetravoxLog();
    {
        CFaceStore caseStore(folder.Path("Face2").c_str());
        Analyse(caseStore, big, 3);
    }
    const std::string log = PetravoxLog();
    for (const char* line : {"init flower.dat 1 2 0 70 1;", "init sky.dat 1 3 1 90 1;", "init room.dat 1 3 0 30 1;",
                             "init lawn.dat 1 3 0 60 1;", "init beach.dat 1 3 0 100 1;", "free flower;", "free beach;"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
}

// Without the libraries (or a function of them) pictures show no face and no scene, and each gap
// is traced once.
TEST(FaceStore, MissingLibrariesFindNothingAndTraceOnce)
{
    CTempFolder folder;
    const std::string trace = folder.Path("trace.txt");
    SetTraceFile(trace.c_str());
    SetRecognitionLibraryPath(eLibraryKallidor, folder.Path("missing/libkallidor.so").c_str());
    // The face library has none of the scene library's functions.
    SetRecognitionLibraryPath(eLibraryPetravox, FAKE_KALLIDOR);
    const std::string path = AstronautJpeg(folder);
    const std::string plain = GradientJpeg(folder, "plain.jpg", 300, 200);
    CFaceStore store(folder.Path("Face").c_str());
    for (const std::string& picture : {path, plain, path}) {
        SAnalysis a = Analyse(store, picture, 127);
        EXPECT_EQ(a.number, -2);
        EXPECT_EQ(a.faces, 0);
        EXPECT_EQ(a.category, eCategoryNone);
        EXPECT_TRUE(a.picture);
    }
    const std::string traced = CTempFolder::Get(trace);
    EXPECT_EQ(CountLines(traced, "libkallidor.so could not be loaded"), 1) << traced;
    EXPECT_EQ(CountLines(traced, "has no function ObjectInit"), 1) << traced;
    SetRecognitionLibraryPath(eLibraryKallidor, nullptr);
    SetRecognitionLibraryPath(eLibraryPetravox, nullptr);
    g_privateTrace->Use();
}

// Analyses on two threads never run inside the face-search library at the same time.
TEST(FaceStore, AnalysesOnTwoThreadsAreSerialised)
{
    CFakeLibraries fakes;
    CTempFolder folder;
    CScopedEnv faces("TAVELOR_FAKE_FACES", "10,10,50,50");
    const std::string path = GradientJpeg(folder, "a.jpg", 200, 150);
    auto work = [&](const std::string& name) {
        CFaceStore store(folder.Path(name).c_str());
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(Analyse(store, path, 127).faces, 1);
    };
    std::thread first(work, "Face1"), second(work, "Face2");
    first.join();
    second.join();
    auto stats = reinterpret_cast<KallidorStatsFn>(FakeSymbol(FAKE_KALLIDOR, "FakeKallidorStats"));
    ASSERT_TRUE(stats);
    int calls = 0, mostInside = 0, width = 0, height = 0;
    stats(&calls, &mostInside, &width, &height);
    EXPECT_GE(calls, 16);
    EXPECT_EQ(mostInside, 1);
    EXPECT_EQ(width, 200);
    EXPECT_EQ(height, 150);
}

// Face records keep their regions and pictures (planar ones as 24-bit RGB); damaged records read
// as nothing.
TEST(FaceRegionList, StoredFormRoundTripsAndRefusesDamage)
{
    CFaceRegionList list;
    for (int i = 0; i < 3; ++i) {
        auto region = std::make_unique<SFaceRegion>();
        region->x = static_cast<std::uint16_t>(10 * i);
        region->y = 65535;
        region->width = 7;
        region->height = static_cast<std::uint16_t>(i);
        if (i == 1) {
            auto yuv = std::make_unique<CYUV>(12, 10, eYuv444);
            std::memset(yuv->buffer, 128, static_cast<std::size_t>(yuv->size));
            region->picture = std::move(yuv);
        }
        if (i == 2)
            region->picture = MakeGradient(9, 5, 32);
        EXPECT_EQ(list.Add(std::move(region)), i);
    }
    CBytesStream out("");
    const int written = list.WriteThumbnail(out.get());
    const std::string bytes = out.Written();
    ASSERT_EQ(written, static_cast<int>(bytes.size()));
    EXPECT_EQ(bytes.substr(0, 2), std::string("\x03\x00", 2));

    CFaceRegionList back;
    CBytesStream in(bytes);
    ASSERT_EQ(back.ReadThumbnail(in.get()), 1);
    ASSERT_EQ(back.GetCount(), 3);
    EXPECT_EQ(back.At(0)->picture, nullptr);
    EXPECT_EQ(back.At(1)->picture->bpp, 24);
    EXPECT_EQ(back.At(1)->picture->width, 12);
    EXPECT_EQ(Pixel(back.At(1)->picture.get(), 3, 3), std::string("\x80\x80\x80", 3));
    EXPECT_EQ(back.At(2)->picture->bpp, 32);
    EXPECT_EQ(back.At(2)->y, 65535);
    EXPECT_EQ(back.At(2)->height, 2);
    CBytesStream again("");
    back.WriteThumbnail(again.get());
    EXPECT_EQ(again.Written(), bytes);
    EXPECT_TRUE(back.TakePicture(2));
    EXPECT_EQ(back.At(2)->picture, nullptr);

    std::string tooMany = std::string("\x65\x00", 2) + std::string(101 * 10, '\0');
    struct Case
    {
        const char* name;
        std::string bytes;
    };
    const Case damaged[] = {
        {"count beyond the data", std::string("\x05\x00", 2) + bytes.substr(2)},
        {"more than 100 regions", tooMany},
        {"cut inside a picture", bytes.substr(0, bytes.size() - 5)},
        {"cut inside a region", bytes.substr(0, 7)},
        {"refused picture record", std::string("\x01\x00", 2) + std::string(8, '\0') + "\x05\x00\x05\x00\x08\x00" +
                                       std::string("\x64\x00\x00\x00", 4) + std::string(100, 'p')},
        {"empty", ""},
    };
    for (const Case& c : damaged) {
        SCOPED_TRACE(c.name);
        CFaceRegionList bad;
        CBytesStream stream(c.bytes);
        EXPECT_EQ(bad.ReadThumbnail(stream.get()), 0);
        EXPECT_EQ(bad.GetCount(), 0);
    }
    CFaceRegionList full;
    for (int i = 0; i < CFaceRegionList::kMaxRegions; ++i)
        full.Add(std::make_unique<SFaceRegion>());
    EXPECT_EQ(full.Add(std::make_unique<SFaceRegion>()), -1);
}
