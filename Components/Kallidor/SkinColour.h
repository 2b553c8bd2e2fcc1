#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The skin-colour test of one pixel: Y, U and V samples from 0 to 255.
bool IsSkinColour(int y, int u, int v);

// The same test as a table, for the colour-test image, which asks it of every pixel: the bounds
// move with Y only in a few dozen steps, so one bit per (U, V) for each step answers exactly as
// IsSkinColour does, in a fraction of its time.
class CSkinTable
{
public:
    CSkinTable();

    bool Passes(int y, int u, int v) const
    {
        const unsigned uv = static_cast<unsigned>(u) << 8 | static_cast<unsigned>(v);
        return (m_bits[m_step[static_cast<std::size_t>(y)]][uv >> 6] >> (uv & 63)) & 1;
    }

    // The one table, made on first use.
    static const CSkinTable& Get();

private:
    std::array<uint8_t, 256> m_step{};                // the bound step of each Y
    std::vector<std::array<uint64_t, 1024>> m_bits;   // per step, a bit per U << 8 | V
};

// The skin-coloured pixels a window of side x side pixels needs before the cascade tests it.
int SkinPixelsNeeded(int side);
