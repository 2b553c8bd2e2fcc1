// The AC-3 decoder's scaling of mantissa levels four bins a step, for processors with AVX2: the
// same factor, made from the exponent's bits, and the same product as the engine's plain loop, so
// the coefficients agree bit for bit. Compiled with -mavx2: called only once the processor has
// said it runs AVX2 (Ac3AudioEngine.cpp decides).
#include <immintrin.h>

#include <bit>
#include <cstdint>
#include <cstring>

// out[bin] = level[bin] x 2^-(exponent[bin] + 15) for bin in [start, end); exponents 0-24.
void Ac3ScaleMantissasAvx2(const int32_t* level, const uint8_t* exponent, int start, int end, double* out) {
  const __m256i bias = _mm256_set1_epi64x(1008);
  int bin = start;
  for (; bin + 4 <= end; bin += 4) {
    uint32_t four;
    std::memcpy(&four, exponent + bin, 4);
    const __m256i e = _mm256_cvtepu8_epi64(_mm_cvtsi32_si128(static_cast<int>(four)));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_sub_epi64(bias, e), 52));
    const __m256d value = _mm256_cvtepi32_pd(_mm_loadu_si128(reinterpret_cast<const __m128i*>(level + bin)));
    _mm256_storeu_pd(out + bin, _mm256_mul_pd(value, scale));
  }
  for (; bin < end; ++bin)
    out[bin] = level[bin] * std::bit_cast<double>(static_cast<uint64_t>(1008 - exponent[bin]) << 52);
}
