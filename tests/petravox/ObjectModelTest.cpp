#include "Components/Petravox/ObjectModel.h"
#include "Components/Petravox/PreparedPicture.h"
#include "PetravoxTestPictures.h"

#include <gtest/gtest.h>

#include <vector>

// The model file's size follows from the grids alone: 131,260 bytes per wavelet cell and class,
// 5,800 per colour cell and class.
TEST(ObjectModelFile, SizeFollowsTheGrids)
{
    struct SCase {
        int a, b;
        uint64_t size;
    } cases[] = {
        {1, 1, 2 * 131260 + 2 * 5800},
        {1, 2, 2 * 131260 + 2 * 4 * 5800},
        {1, 3, 2 * 131260 + 2 * 9 * 5800},
        {5, 5, 2 * 25 * 131260 + 2 * 25 * 5800},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CObjectModel::FileSize(c.a, c.b), c.size) << c.a << " x " << c.b;
}

// A prepared picture gives each colour grid its own cells, whichever grid asked first.
TEST(PreparedPicture, ColourValuesPerGridSize)
{
    auto picture = MakePicture(96, 72, [](int x, int y) {
        return SYuvSample{static_cast<uint8_t>(x * 2 + y), static_cast<uint8_t>(255 - x * 2), static_cast<uint8_t>(y * 3)};
    });
    CPreparedPicture prepared(PlanesOf(*picture));
    for (int b : {3, 2, 5, 1, 3}) {
        SCOPED_TRACE("grid " + std::to_string(b));
        std::vector<ColorValues> direct(static_cast<size_t>(b * b));
        ComputeColorValues(PlanesOf(*picture), b, direct);
        const auto prepared_values = prepared.ColorValuesFor(b);
        ASSERT_EQ(prepared_values.size(), direct.size());
        EXPECT_TRUE(std::equal(direct.begin(), direct.end(), prepared_values.begin()));
    }
}

// An untrained model has no evidence either way: every picture scores exactly 0.
TEST(ObjectModelScore, UntrainedScoresZero)
{
    auto model = CObjectModel::Create("unused.dat", 2, 3, 0, 0);
    auto picture = MakePicture(64, 48, [](int x, int y) { return SYuvSample{static_cast<uint8_t>(x ^ y), 40, 200}; });
    CPreparedPicture prepared(PlanesOf(*picture));
    EXPECT_EQ(model->Score(prepared.Coefficients(), 64, 48, prepared.ColorValuesFor(3), 1), 0.0L);
    EXPECT_TRUE(model->Check(prepared, 1));
}

// Grids outside 1 ... 5 and unknown styles are refused.
TEST(ObjectModelScore, RefusesBadGridsAndStyles)
{
    struct SCase {
        int a, b, style;
        bool made;
    } cases[] = {
        {1, 1, 0, true}, {5, 5, 3, true}, {0, 1, 0, false}, {6, 1, 0, false},
        {1, 0, 0, false}, {1, 6, 0, false}, {1, 1, -1, false}, {1, 1, 4, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CObjectModel::Create("x.dat", c.a, c.b, c.style, 0) != nullptr, c.made)
            << c.a << ", " << c.b << ", style " << c.style;
}
