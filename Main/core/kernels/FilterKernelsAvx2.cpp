// AVX2 forms of filter row kernels, the same bytes as the plain ones. Compiled for AVX2 function by
// function (the rest of the program stays SSE2) and chosen at run time by the SSE2 row of the kernel
// tables on processors that have it.
#include "Main/core/kernels/FilterKernels.h"

#include <immintrin.h>

namespace {

TAVELOR_AVX2_INLINE __m256i Load(const void* p)
{
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}

TAVELOR_AVX2_INLINE void Store(void* p, __m256i v)
{
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}

} // namespace

TAVELOR_AVX2 void InvertRowAvx2(std::uint8_t* out, const std::uint8_t* in, int pixels, int bytes)
{
    const std::size_t n = static_cast<std::size_t>(pixels) * static_cast<std::size_t>(bytes);
    std::size_t i = 0;
    if (bytes == 4) {
        // The fourth bytes are taken from `out`, so each step reads the destination as well.
        const __m256i colour = _mm256_set1_epi32(0x00FFFFFF);
        for (; i + 64 <= n; i += 64) {
            const __m256i a = _mm256_andnot_si256(Load(in + i), colour);
            const __m256i b = _mm256_andnot_si256(Load(in + i + 32), colour);
            Store(out + i, _mm256_or_si256(a, _mm256_andnot_si256(colour, Load(out + i))));
            Store(out + i + 32, _mm256_or_si256(b, _mm256_andnot_si256(colour, Load(out + i + 32))));
        }
    }
    else {
        // Every byte of a 3-byte pixel is a colour byte; steps of 96 bytes end on whole pixels.
        const __m256i all = _mm256_set1_epi8(static_cast<char>(0xFF));
        for (; i + 96 <= n; i += 96)
            for (std::size_t k = i; k < i + 96; k += 32)
                Store(out + k, _mm256_xor_si256(Load(in + k), all));
    }
    InvertRowSse2(out + i, in + i, static_cast<int>((n - i) / static_cast<std::size_t>(bytes)), bytes);
}
