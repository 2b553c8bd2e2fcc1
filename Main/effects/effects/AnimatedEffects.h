#pragma once

// The three animated effects: each Apply with a progress above 0 advances the animation by one
// step, whatever the progress value; progress 0 shows the source. They keep buffers of the last
// picture size between calls and draw from the C runtime's shared pseudo-random generator.

#include "Main/effects/effects/PictureEffect.h"

#include <array>
#include <cstdint>
#include <vector>

// Type 6: water ripples from a stone dropped every 20 steps, bending the picture.
class CRippleEffect final : public CPictureEffect
{
public:
    bool Prepare() override;
    void Release() override;

protected:
    void Draw(CImageBase* source, CImageBase* destination, int progress) override;

private:
    void Build(int width, int height);
    void DropStone();

    std::vector<std::int32_t> gridA;
    std::vector<std::int32_t> gridB;
    int gridWidth = 0;
    int gridHeight = 0;
    int lastWidth = 0;
    int lastHeight = 0;
    int toggle = 0;
    int frameCount = 0;
};

// Type 7: flames rising from the bottom edge, blended over the picture.
class CFireEffect final : public CPictureEffect
{
public:
    bool Prepare() override;
    void Release() override;

protected:
    void Draw(CImageBase* source, CImageBase* destination, int progress) override;

private:
    void Build(int width, int rows);
    void Seed();
    void Spread();

    int heatWidth = 0;
    int heatRows = 0;  // picture height + 3
    int lastWidth = 0;
    int lastRows = 0;
    std::vector<std::uint8_t> heat;
    std::vector<std::uint8_t> previous;  // the heat before a spread
    std::array<std::uint8_t, 256 * 4> palette{};  // blue, green, red, 0
    std::vector<int> rowTable;
};

// One spread of the fire's heat (rows of `width` cells from `heat`, `rows` of them, with two
// readable bytes before and after) in place; `previous` is scratch of the same layout. Seen by
// tests, which compare it with the column-by-column definition.
void SpreadHeat(std::uint8_t* heat, int width, int rows, std::uint8_t* previous);

// Type 8 and every type outside 0 ... 22: a moving plasma of cosine waves blended over the picture.
class CPlasmaEffect final : public CPictureEffect
{
public:
    bool Prepare() override;
    void Release() override;

protected:
    void Draw(CImageBase* source, CImageBase* destination, int progress) override;

private:
    void Build(int width, int height);
    void Generate();

    int fieldWidth = 0;
    int fieldHeight = 0;
    std::vector<std::uint8_t> field;
    std::vector<int> columnPart;
    std::array<std::uint8_t, 256 * 4> palette{};
    std::array<int, 256> cosine{};
    std::array<std::uint8_t, 4> phase{};
    std::array<std::uint8_t, 4> start{};
    int lastWidth = 0;
    int lastHeight = 0;
    int lastDepth = 32;
};
