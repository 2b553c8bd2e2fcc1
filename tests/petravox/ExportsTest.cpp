#include "Components/Petravox/Petravox.h"
#include "PetravoxTestPictures.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class PetravoxExports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = fs::temp_directory_path() /
                   ("petravox-test-" + std::to_string(getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_folder);
    }
    void TearDown() override
    {
        for (unsigned long model : m_models)
            ObjectEnd(model);
        fs::remove_all(m_folder);
    }

    std::string Path(const char* name) const { return (m_folder / name).string(); }

    // ObjectInit with the model ended at tear-down.
    unsigned long Init(const std::string& path, int a, int b, int style, int threshold, int load)
    {
        std::string copy = path;
        const unsigned long model = ObjectInit(copy.data(), a, b, static_cast<eFOBJStyle>(style), threshold, load);
        if (model)
            m_models.push_back(model);
        return model;
    }

    // The largest threshold at which the model (re-read from its file) still accepts the picture:
    // the floor of its score, found by bisection over models loaded with different thresholds.
    int AcceptanceEdge(const std::string& path, int a, int b, int style, CYUV* picture, bool prepared,
                       unsigned long preparer = 0)
    {
        int low = -100000, high = 100000; // accepts at low, refuses above high
        while (low < high) {
            const int middle = low + (high - low + 1) / 2;
            std::string copy = path;
            const unsigned long model = ObjectInit(copy.data(), a, b, static_cast<eFOBJStyle>(style), middle, 1);
            EXPECT_NE(model, 0u);
            int accepted;
            if (prepared) {
                EXPECT_EQ(ObjectCheck2Init(preparer ? preparer : model, picture), 1);
                accepted = ObjectCheck2(model, 1);
                // Ending the model also ends the prepared picture.
                ObjectEnd(model);
            } else {
                accepted = ObjectCheck(model, picture, 1);
                ObjectEnd(model);
            }
            (accepted ? low : high) = accepted ? middle : middle - 1;
        }
        return low;
    }

    fs::path m_folder;
    std::vector<unsigned long> m_models;
};

// Blue sky over green grass, with some texture: class 1 of the test models.
std::unique_ptr<CYUV> SkyOverGrass(int width, int height, int seed)
{
    return MakePicture(width, height, [=](int x, int y) {
        const uint8_t texture = static_cast<uint8_t>(((x * 7 + y * 13 + seed * 5) % 23) * 2);
        return y < height / 2 ? SYuvSample{static_cast<uint8_t>(150 + texture / 2), 190, 100}
                              : SYuvSample{static_cast<uint8_t>(90 + texture), 90, 100};
    });
}

// Busy red and grey stripes: class 0.
std::unique_ptr<CYUV> Stripes(int width, int height, int seed)
{
    return MakePicture(width, height, [=](int x, int y) {
        return ((x + seed) / 3 + y / 5) % 2 ? SYuvSample{82, 90, 240} : SYuvSample{static_cast<uint8_t>(30 + seed), 128, 128};
    });
}

std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

// The library exports exactly its eight functions by their plain names, and nothing of its inside.
TEST(PetravoxLibrary, ExportsThePlainNames)
{
    void* library = dlopen(PETRAVOX_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"ObjectInit", "ObjectTrain", "ObjectCheck", "ObjectCheck2Init", "ObjectCheck2",
                             "ObjectCheck2End", "ObjectSave", "ObjectEnd"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    for (const char* name : {"_Z9Lift97RowPsii", "_ZN10CTopNList6InsertEii", "_ZN4CYUVC1Eii10eYuvFormat"})
        EXPECT_EQ(dlsym(library, name), nullptr) << name << " leaks out of the library";
    dlclose(library);
}

// Train, save, load: the file holds the histograms in order, and the loaded model scores as the saved one.
TEST_F(PetravoxExports, ModelFileRoundTrip)
{
    const std::string path = Path("round.dat");
    const unsigned long model = Init(path, 1, 1, 0, 0, 0);
    ASSERT_NE(model, 0u);
    auto grey = MakePicture(32, 32, [](int, int) { return SYuvSample{128, 128, 128}; });
    ObjectTrain(model, grey.get(), 1);
    ObjectSave(model);
    ObjectSave(model); // over the file just written, through a temporary that does not stay behind
    EXPECT_EQ(std::distance(fs::directory_iterator(m_folder), fs::directory_iterator()), 1);

    const std::vector<uint8_t> bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 2u * 131260 + 2 * 5800);
    auto u16 = [&](size_t at) { return bytes[at] | bytes[at + 1] << 8; };
    auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | u16(at + 2) << 16); };
    for (size_t kind = 0; kind < 10; ++kind) {
        const size_t class0 = kind * 13126, class1 = 131260 + kind * 13126;
        EXPECT_EQ(u32(class0 + 13122), 0u) << "class 0 total, code " << kind;
        EXPECT_EQ(u16(class1 + 2 * 3280), 1) << "the flat picture's code, code " << kind;
        EXPECT_EQ(u32(class1 + 13122), 1u) << "class 1 total, code " << kind;
    }
    // Colour, class 1: value 0 is the grey bin, value 5 its share 63.
    const size_t colour1 = 2 * 131260 + 5800;
    const int greyBin = BinOf({128, 128, 128});
    EXPECT_EQ(u16(colour1 + 2 * static_cast<size_t>(greyBin)), 1);
    EXPECT_EQ(u32(colour1 + 1024), 1u);
    const size_t share0 = colour1 + 5 * 1028;
    EXPECT_EQ(u16(share0 + 2 * 63), 1);
    EXPECT_EQ(u32(share0 + 128), 1u);

    // A trained model, saved and re-read, draws the line between accepting and refusing where the
    // saved one does, for pictures of both classes.
    const std::string trainedPath = Path("trained.dat");
    const unsigned long trained = Init(trainedPath, 2, 3, 0, 0, 0);
    for (int seed = 0; seed < 6; ++seed) {
        ObjectTrain(trained, SkyOverGrass(64, 48, seed).get(), 1);
        ObjectTrain(trained, Stripes(64, 48, seed).get(), 0);
    }
    ObjectSave(trained);
    auto sky = SkyOverGrass(64, 48, 9);
    auto stripes = Stripes(64, 48, 9);
    const int skyEdge = AcceptanceEdge(trainedPath, 2, 3, 0, sky.get(), false);
    const int stripesEdge = AcceptanceEdge(trainedPath, 2, 3, 0, stripes.get(), false);
    EXPECT_GT(skyEdge, 20) << "a picture like class 1 scores high";
    EXPECT_LT(stripesEdge, -20) << "a picture like class 0 scores low";
    // The same through prepared pictures.
    EXPECT_EQ(AcceptanceEdge(trainedPath, 2, 3, 0, sky.get(), true), skyEdge);
    EXPECT_EQ(AcceptanceEdge(trainedPath, 2, 3, 0, stripes.get(), true), stripesEdge);
    // Flag 0 doubles the wavelet score and ignores colour.
    EXPECT_EQ(ObjectCheck(Init(trainedPath, 2, 3, 0, INT_MIN, 1), sky.get(), 0), 1);
}

// A model is scored on its own colour grid whichever model prepared the picture.
TEST_F(PetravoxExports, EachModelScoresOnItsOwnGrid)
{
    const std::string path2 = Path("grid2.dat");
    const unsigned long model2 = Init(path2, 1, 2, 0, 0, 0);
    // Four quadrants of four colours for class 1; the same colours in another order for class 0.
    const SYuvSample colours[4] = {{30, 200, 60}, {100, 40, 220}, {170, 130, 20}, {240, 70, 140}};
    auto quadrants = [&](int order) {
        return MakePicture(96, 96, [&, order](int x, int y) { return colours[((x / 48) + 2 * (y / 48) + order) % 4]; });
    };
    ObjectTrain(model2, quadrants(0).get(), 1);
    ObjectTrain(model2, quadrants(1).get(), 0);
    ObjectSave(model2);
    const unsigned long model3 = Init(Path("grid3.dat"), 1, 3, 0, 0, 0);
    const unsigned long model5 = Init(Path("grid5.dat"), 1, 5, 0, 0, 0);

    auto picture = quadrants(0);
    const int own = AcceptanceEdge(path2, 1, 2, 0, picture.get(), false);
    EXPECT_EQ(AcceptanceEdge(path2, 1, 2, 0, picture.get(), true, model3), own) << "prepared with a 3 x 3 model";
    EXPECT_EQ(AcceptanceEdge(path2, 1, 2, 0, picture.get(), true, model5), own) << "prepared with a 5 x 5 model";
    EXPECT_GT(own, 40) << "the four quadrant colours each count for class 1";
}

// ObjectInit refuses what it cannot use: bad grids and styles, a missing file, a short or long file.
TEST_F(PetravoxExports, InitRefusals)
{
    const std::string good = Path("good.dat");
    ASSERT_NE(Init(good, 1, 2, 0, 70, 0), 0u);
    ObjectSave(m_models.back());
    const std::vector<uint8_t> bytes = ReadBytes(good);
    ASSERT_EQ(bytes.size(), 2u * 131260 + 2 * 4 * 5800);

    std::vector<uint8_t> shorter(bytes.begin(), bytes.end() - 1), longer(bytes);
    longer.push_back(0);
    WriteBytes(Path("short.dat"), shorter);
    WriteBytes(Path("long.dat"), longer);
    WriteBytes(Path("empty.dat"), {});

    struct SCase {
        const char* name;
        std::string path;
        int a, b, style, load;
        bool made;
    } cases[] = {
        {"exact file", good, 1, 2, 0, 1, true},
        {"missing file", Path("missing.dat"), 1, 2, 0, 1, false},
        {"missing file, not loaded", Path("missing.dat"), 1, 2, 0, 0, true},
        {"short file", Path("short.dat"), 1, 2, 0, 1, false},
        {"long file", Path("long.dat"), 1, 2, 0, 1, false},
        {"empty file", Path("empty.dat"), 1, 2, 0, 1, false},
        {"file of other grids", good, 1, 3, 0, 1, false},
        {"grid 0", good, 0, 2, 0, 0, false},
        {"grid 6", good, 1, 6, 0, 0, false},
        {"style 4", good, 1, 2, 4, 0, false},
        {"style -1", good, 1, 2, -1, 0, false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(Init(c.path, c.a, c.b, c.style, 0, c.load) != 0, c.made) << c.name;
    EXPECT_EQ(ObjectInit(nullptr, 1, 1, FOBJ_STYLE_WHOLE, 0, 0), 0u);
}

// Pictures the features cannot read, unknown handles and a missing prepared picture give 0, not a crash.
TEST_F(PetravoxExports, RefusedPicturesAndHandles)
{
    // Threshold INT_MIN: any picture that is actually scored is accepted.
    const unsigned long model = Init(Path("any.dat"), 1, 3, 0, INT_MIN, 0);
    auto good = SkyOverGrass(32, 32, 0);
    ASSERT_EQ(ObjectCheck(model, good.get(), 1), 1);

    CYUV subsampled(64, 64, eYuv420);
    CYUV grey(64, 64, eYuvGrey);
    auto tiny = SkyOverGrass(kMinPictureSide - 1, 40, 0);
    CYUV refused(0, 0, eYuv444);
    for (CYUV* picture : {static_cast<CYUV*>(nullptr), &subsampled, &grey, tiny.get(), &refused}) {
        EXPECT_EQ(ObjectCheck(model, picture, 1), 0);
        EXPECT_EQ(ObjectCheck2Init(model, picture), 0);
        EXPECT_EQ(ObjectCheck2(model, 1), 0) << "no prepared picture";
        ObjectTrain(model, picture, 1);
    }
    const unsigned long unknown = model + 8;
    EXPECT_EQ(ObjectCheck(unknown, good.get(), 1), 0);
    EXPECT_EQ(ObjectCheck2Init(unknown, good.get()), 0);
    ObjectTrain(unknown, good.get(), 1);
    ObjectSave(unknown);
    ObjectSave(0);
    ObjectEnd(0);

    // Labels other than 0 and 1 train nothing: the model still scores exactly 0.
    const unsigned long strict = Init(Path("strict.dat"), 1, 1, 0, 0, 0);
    ObjectTrain(strict, good.get(), 2);
    ObjectTrain(strict, good.get(), -1);
    ObjectSave(strict);
    const std::vector<uint8_t> bytes = ReadBytes(Path("strict.dat"));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<std::ptrdiff_t>(bytes.size()));
}

// ObjectEnd of any model ends the prepared picture, as ObjectCheck2End does.
TEST_F(PetravoxExports, EndingAnyModelEndsThePreparedPicture)
{
    const unsigned long first = Init(Path("a.dat"), 1, 3, 0, INT_MIN, 0);
    std::string otherPath = Path("b.dat");
    const unsigned long other = ObjectInit(otherPath.data(), 1, 2, FOBJ_STYLE_WHOLE, INT_MIN, 0);
    auto picture = SkyOverGrass(40, 40, 1);

    ASSERT_EQ(ObjectCheck2Init(first, picture.get()), 1);
    picture.reset(); // the prepared picture does not need the caller's any more
    EXPECT_EQ(ObjectCheck2(first, 1), 1);
    EXPECT_EQ(ObjectCheck2(other, 1), 1);
    ObjectEnd(other);
    EXPECT_EQ(ObjectCheck2(first, 1), 0);
    EXPECT_EQ(ObjectCheck2(other, 1), 0) << "an ended handle is refused";

    auto again = SkyOverGrass(40, 40, 2);
    ASSERT_EQ(ObjectCheck2Init(first, again.get()), 1);
    ObjectCheck2End();
    EXPECT_EQ(ObjectCheck2(first, 1), 0);
}
