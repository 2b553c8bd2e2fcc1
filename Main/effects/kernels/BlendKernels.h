#pragma once

// Row kernels of the cross-fade and the fades, one table each, indexed by processor level.
// Every level computes a + ((b - a) x w >> 16) per colour byte, w being the weight in 16.16 fixed
// point (0 ... 65536) and >> flooring, so all levels write the same colour bytes and a project looks
// the same on every processor. The plain kernels write only the three colour bytes of a 4-byte
// pixel; the SSE2 kernels also blend the fourth byte (the fades towards a fourth byte of 0).

#include "Main/core/kernels/KernelTable.h"

#include <cstdint>

// out = from + ((to - from) x weight >> 16) over `pixels` pixels of `bytesPerPixel` (3 or 4).
using CrossFadeRowKernel = void(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, int pixels,
                                int bytesPerPixel, std::uint32_t weight);
extern const KernelTable<CrossFadeRowKernel> g_crossFadeKernels;

// out = from + ((to - from) x weights[x] >> 16) over `pixels` pixels, each with its own weight
// (below 65536). Colour bytes only: the fourth byte of a 4-byte pixel keeps its value.
using WeightedBlendRowKernel = void(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to,
                                    const std::uint16_t* weights, int pixels, int bytesPerPixel);
extern const KernelTable<WeightedBlendRowKernel> g_weightedBlendKernels;

// The fades between a picture and black or white.
enum eFadeKind : int
{
    eFadeFromBlack = 0,  // black at progress 0, the picture at 65536
    eFadeFromWhite = 1,
    eFadeToBlack = 2,    // the picture at progress 0, black at 65536
    eFadeToWhite = 3,
};
constexpr int kFadeKindCount = 4;

using FadeRowKernel = void(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                           std::uint32_t progress);
extern const KernelTable<FadeRowKernel> g_fadeKernels[kFadeKindCount];

// The plain members, which define the results.
void CrossFadeRow(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, int pixels, int bytesPerPixel,
                  std::uint32_t weight);
void WeightedBlendRow(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, const std::uint16_t* weights,
                      int pixels, int bytesPerPixel);
void FadeFromBlackRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress);
void FadeFromWhiteRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress);
void FadeToBlackRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress);
void FadeToWhiteRow(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel, std::uint32_t progress);

#if TAVELOR_HAVE_SSE2_KERNELS
void CrossFadeRowSse2(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to, int pixels,
                      int bytesPerPixel, std::uint32_t weight);
void WeightedBlendRowSse2(std::uint8_t* out, const std::uint8_t* from, const std::uint8_t* to,
                          const std::uint16_t* weights, int pixels, int bytesPerPixel);
void FadeFromBlackRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                          std::uint32_t progress);
void FadeFromWhiteRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                          std::uint32_t progress);
void FadeToBlackRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                        std::uint32_t progress);
void FadeToWhiteRowSse2(std::uint8_t* out, const std::uint8_t* source, int pixels, int bytesPerPixel,
                        std::uint32_t progress);
#endif

// The blend of one colour byte: a + ((b - a) x w >> 16), w in 0 ... 65536.
inline std::uint8_t BlendByte(int a, int b, std::uint32_t w)
{
    return static_cast<std::uint8_t>(a + (((b - a) * static_cast<int>(w)) >> 16));
}
