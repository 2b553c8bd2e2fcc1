#include "Components/Kallidor/FisherModel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace
{
constexpr int kSide = 8;
constexpr int kPixels = kSide * kSide;

// Person p's face: a pattern of its own, with a small variation per image.
std::vector<uint8_t> Face(int person, int variant)
{
    std::vector<uint8_t> image(kPixels);
    for (int i = 0; i < kPixels; ++i)
    {
        const int base = ((i * (person + 3) * 37) % 200) + 20;
        const int noise = ((i * 17 + variant * 29 + person * 5) % 11) - 5;
        image[static_cast<size_t>(i)] = static_cast<uint8_t>(base + noise);
    }
    return image;
}

std::string TempModel(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()) + ".fis")).string();
}
} // namespace

TEST(Fisher, TrainsIdentifiesAndReloads)
{
    // Property: three persons of three images each are told apart, the distance is that of the class
    // returned, and a model saved and loaded again identifies the same way.
    const std::string file = TempModel("fisher");
    std::vector<std::vector<uint8_t>> images;
    for (int p = 0; p < 3; ++p)
        for (int v = 0; v < 3; ++v)
            images.push_back(Face(p, v));
    CFisherModel model(file, kSide);
    for (size_t i = 0; i < images.size(); ++i)
        ASSERT_TRUE(model.AddImage(static_cast<int>(i / 3), images[i].data()));
    ASSERT_TRUE(model.Train());
    EXPECT_EQ(model.Directions(), 2);   // min(rank, persons - 1)
    ASSERT_TRUE(model.Save());

    CFisherModel loaded(file, kSide);
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.ClassCount(), 3);
    for (int p = 0; p < 3; ++p)
    {
        SCOPED_TRACE(p);
        const auto probe = Face(p, 7);
        double distance = -1, loadedDistance = -1;
        EXPECT_EQ(model.Identify(probe.data(), &distance), p);
        EXPECT_EQ(loaded.Identify(probe.data(), &loadedDistance), p);
        EXPECT_DOUBLE_EQ(distance, loadedDistance);
        // The mean distance to the returned person's own projections.
        const auto y = model.Project(probe.data());
        double sum = 0;
        for (int v = 0; v < 3; ++v)
        {
            const auto t = model.Project(images[static_cast<size_t>(3 * p + v)].data());
            for (size_t j = 0; j < y.size(); ++j)
                sum += std::fabs(y[j] - t[j]);
        }
        EXPECT_NEAR(distance, sum / 3, 1e-6 * (1 + sum));
    }
    std::filesystem::remove(file);
}

TEST(Fisher, DegenerateModels)
{
    // Property: one image per person leaves no within-person variation (rank 0, no direction), and
    // one person gives no direction; both identify everything as person 0 at distance 0.
    const auto a = Face(0, 0), b = Face(1, 0);
    CFisherModel single("", kSide);
    single.AddImage(0, a.data());
    single.AddImage(1, b.data());
    ASSERT_TRUE(single.Train());
    EXPECT_EQ(single.Rank(), 0);
    EXPECT_EQ(single.Directions(), 0);
    double distance = -1;
    EXPECT_EQ(single.Identify(b.data(), &distance), 0);
    EXPECT_EQ(distance, 0);

    const auto a2 = Face(0, 1);
    CFisherModel onePerson("", kSide);
    onePerson.AddImage(0, a.data());
    onePerson.AddImage(0, a2.data());
    ASSERT_TRUE(onePerson.Train());
    EXPECT_EQ(onePerson.Directions(), 0);
    EXPECT_EQ(onePerson.Identify(b.data(), nullptr), 0);

    CFisherModel empty("", kSide);
    EXPECT_FALSE(empty.Train());
    EXPECT_EQ(empty.Identify(a.data(), &distance), 0);
}

TEST(Fisher, TablesRefuseWhatDoesNotFit)
{
    // Property: persons beyond 99 and images beyond 100 per person are refused, not written past
    // the tables.
    const auto a = Face(0, 0);
    CFisherModel model("", kSide);
    EXPECT_FALSE(model.AddImage(100, a.data()));
    EXPECT_FALSE(model.AddImage(-1, a.data()));
    for (int i = 0; i < CFisherModel::kMaxImagesPerClass; ++i)
        ASSERT_TRUE(model.AddImage(99, a.data()));
    EXPECT_FALSE(model.AddImage(99, a.data()));
    EXPECT_EQ(model.ImageCount(99), 100);
    EXPECT_EQ(model.ClassCount(), 100);
}

TEST(Fisher, MalformedModelFilesAreRefused)
{
    // Property: counts read from a model file are checked against their limits and the file's size.
    // c, D, K, then per class its count and count x c projections, then `basis` doubles.
    auto header = [](int32_t c, int32_t d, int32_t k, std::vector<int32_t> counts, size_t basis) {
        std::string bytes;
        auto put = [&bytes](int32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
        put(c);
        put(d);
        put(k);
        for (int32_t n : counts)
        {
            put(n);
            bytes.append(static_cast<size_t>(std::max(n, 0)) * static_cast<size_t>(c) * 8, '\0');
        }
        bytes.append(basis * 8, '\0');
        return bytes;
    };
    struct Case { const char* name; std::string bytes; bool valid; } cases[] = {
        {"valid: 2 classes, 1 direction of 4", header(1, 4, 2, {1, 2}, 4), true},
        {"short basis", header(1, 4, 2, {1, 2}, 3), false},
        {"trailing bytes", header(1, 4, 2, {1, 2}, 5), false},
        {"too many classes", header(1, 4, 101, {}, 0), false},
        {"negative image count", header(1, 4, 2, {-1, 2}, 4), false},
        {"image count beyond the table", header(1, 4, 1, {101}, 0), false},
        {"more directions than classes allow", header(3, 4, 2, {1, 1}, 12), false},
        {"huge pixel count", header(1, 0x7FFFFFFF, 2, {1, 1}, 0), false},
        {"header only, cut", std::string(8, '\0'), false},
    };
    const std::string file = TempModel("fisher-bad");
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::ofstream(file, std::ios::out | std::ios::binary | std::ios::trunc) << c.bytes;
        CFisherModel model(file, 2);
        EXPECT_EQ(model.Load(), c.valid);
        if (!c.valid)
        {
            EXPECT_EQ(model.ClassCount(), 0);
        }
    }
    std::filesystem::remove(file);
}
