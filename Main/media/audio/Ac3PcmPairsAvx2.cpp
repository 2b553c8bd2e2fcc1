// The AC-3 decoder's output step four pairs at a time, for processors with AVX2: the same
// products, the same max and min clamp and the same conversion as the SSE2 pairs of
// Ac3PcmPairs.h, so the samples are the same. Compiled with -mavx2: called only once the processor
// has said it runs AVX2 (Ac3AudioEngine.cpp decides). It does not include Ac3PcmPairs.h, whose
// inline functions must not be compiled here for AVX2.
#include <immintrin.h>

#include <cstdint>

int Ac3StorePcmPairsAvx2(int16_t* out, const double* left, const double* right, const double* f, double level,
                         double g, int from, int to) {
  const __m256d gain = _mm256_set1_pd(g), lo = _mm256_set1_pd(-32768.0), hi = _mm256_set1_pd(32767.0);
  const __m256d lv = _mm256_set1_pd(level);
  int n = from;
  for (; n + 4 <= to; n += 4) {
    __m256d l = _mm256_loadu_pd(left + n), r = _mm256_loadu_pd(right + n);
    if (f) {
      const __m256d s = _mm256_mul_pd(lv, _mm256_loadu_pd(f + n));
      l = _mm256_sub_pd(l, s);
      r = _mm256_add_pd(r, s);
    }
    l = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(gain, l), lo), hi);
    r = _mm256_min_pd(_mm256_max_pd(_mm256_mul_pd(gain, r), lo), hi);
    const __m128i li = _mm256_cvtpd_epi32(l), ri = _mm256_cvtpd_epi32(r);
    const __m128i pairs = _mm_packs_epi32(_mm_unpacklo_epi32(li, ri), _mm_unpackhi_epi32(li, ri));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * n), pairs);
  }
  return n;
}
