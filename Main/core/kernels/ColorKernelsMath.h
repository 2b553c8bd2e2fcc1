#pragma once

// The per-pixel arithmetic of the YUV to RGB kernels, shared by the plain and SSE2 members so that
// both give the same bytes. Internal to the colour kernels.
//
// Every channel is clamp((luma + chroma terms + 16) >> 5): values carry 5 fraction bits, so every
// sum fits a signed 16-bit lane. A chroma term is (c2 x k) >> 9 with c2 twice the centred chroma
// (2 x (C - 128), or the sum of two neighbouring samples - 256), which equals the SSE2 high
// product mulhi(c << 8, k) for c2 = 2c.

#include <algorithm>
#include <cstdint>

namespace colormath {

struct YuvToRgbCoefficients {
    bool videoRange;
    int16_t cbB, cbG, crG, crR; // x 8192
};

// JFIF: B = Y + 1.772 Cb', G = Y - 0.34414 Cb' - 0.71414 Cr', R = Y + 1.402 Cr'.
inline constexpr YuvToRgbCoefficients kFullRange{false, 14516, -2819, -5850, 11485};
// BT.601 video range: 1.16438 (Y - 16), then 2.0172 U', -0.3917 U' - 0.8130 V', 1.5960 V'.
inline constexpr YuvToRgbCoefficients kVideoRange{true, 16525, -3209, -6660, 13075};
inline constexpr int16_t kVideoLuma = 19077; // 1.16438 x 16384
// 16 x 1.16438 x 32 rounded down, so that Y = 16 gives exactly 0 and Y = 235 exactly 255.
inline constexpr int16_t kVideoLumaOffset = 596;

// Y in 1/32 units; video range: (Y x 19077) >> 9 - 596, the SSE2 high product mulhi(Y << 7, 19077).
inline int LumaTerm(int y, bool videoRange)
{
    return videoRange ? ((y * kVideoLuma) >> 9) - kVideoLumaOffset : y << 5;
}

struct ChromaTerms {
    int b, g, r;
};

inline ChromaTerms TermsOf(int cb2, int cr2, const YuvToRgbCoefficients& k)
{
    return {(cb2 * k.cbB) >> 9, ((cb2 * k.cbG) >> 9) + ((cr2 * k.crG) >> 9), (cr2 * k.crR) >> 9};
}

inline uint8_t Channel(int sum)
{
    return static_cast<uint8_t>(std::clamp((sum + 16) >> 5, 0, 255));
}

// Writes blue, green, red.
inline void PutPixel(int luma, const ChromaTerms& t, uint8_t* out)
{
    out[0] = Channel(luma + t.b);
    out[1] = Channel(luma + t.g);
    out[2] = Channel(luma + t.r);
}

// Columns [from, width) of one row of a planar picture; chroma sample x or x / 2.
inline void PlanarRowTail(const uint8_t* y, const uint8_t* u, const uint8_t* v, int from, int width, uint8_t* out,
                          int bytesPerPixel, bool is420, const YuvToRgbCoefficients& k)
{
    for (int x = from; x < width; ++x) {
        int c = is420 ? x / 2 : x;
        ChromaTerms t = TermsOf(2 * (u[c] - 128), 2 * (v[c] - 128), k);
        uint8_t* p = out + x * bytesPerPixel;
        PutPixel(LumaTerm(y[x], k.videoRange), t, p);
        if (bytesPerPixel == 4)
            p[3] = 0;
    }
}

} // namespace colormath
