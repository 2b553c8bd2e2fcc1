#pragma once

// The three animated effects: each Apply with a progress above 0 advances the animation by one
// step, whatever the progress value; progress 0 shows the source. They keep buffers of the last
// picture size between calls and draw from the C runtime's shared pseudo-random generator.

#include "Main/effects/effects/PictureEffect.h"

#include <array>
#include <cstdint>
#include <vector>

class CFrameLock;

// What the animations share. An Apply at progress 0 shows the source; above it, the state is built
// for the picture size when that changed (or after a Release) and the animation takes one step.
// Prepare builds the state again for the size the last Apply showed.
class CAnimatedEffect : public CPictureEffect
{
public:
    bool Prepare() override;

protected:
    void Draw(CImageBase* source, CImageBase* destination, int progress) final;
    // Makes the state for pictures of that size, and sets `prepared`.
    virtual void Build(int width, int height) = 0;
    // One step of the animation, drawn from the frame's source (picture 0) into its destination (1).
    virtual void Advance(const CFrameLock& frame) = 0;

private:
    int lastWidth = 0;  // the size the last Apply showed
    int lastHeight = 0;
    int builtWidth = 0;  // the size the state was built for
    int builtHeight = 0;
};

// Type 6: water ripples from a stone dropped every 20 steps, bending the picture.
class CRippleEffect final : public CAnimatedEffect
{
public:
    void Release() override;

protected:
    void Build(int width, int height) override;
    void Advance(const CFrameLock& frame) override;

private:
    void DropStone();

    std::vector<std::int32_t> gridA;
    std::vector<std::int32_t> gridB;
    int gridWidth = 0;
    int gridHeight = 0;
    int toggle = 0;
    int frameCount = 0;
};

// Type 7: flames rising from the bottom edge, blended over the picture.
class CFireEffect final : public CAnimatedEffect
{
public:
    void Release() override;

protected:
    void Build(int width, int height) override;
    void Advance(const CFrameLock& frame) override;

private:
    void Seed();
    void Spread();

    int heatWidth = 0;
    int heatRows = 0;  // picture height + 3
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
class CPlasmaEffect final : public CAnimatedEffect
{
public:
    void Release() override;

protected:
    void Build(int width, int height) override;
    void Advance(const CFrameLock& frame) override;

private:
    void Generate();

    int fieldWidth = 0;
    int fieldHeight = 0;
    std::vector<std::uint8_t> field;
    std::vector<int> columnPart;
    std::array<std::uint8_t, 256 * 4> palette{};
    std::array<int, 256> cosine{};
    std::array<std::uint8_t, 4> phase{};
    std::array<std::uint8_t, 4> start{};
};
