// The AC-3 decoder's last step: mixed samples scaled, clamped and rounded into interleaved
// 16-bit stereo. Internal to the media library; its own file so a test can hold the SSE2 pairs to
// the plain rounding, which the comparison with other decoders cannot (it allows one step).
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Clamps, then rounds to nearest with ties to even: adding and taking away 1.5 x 2^52 leaves the
// integer nearest v in the default rounding mode, without a call into the maths library.
inline int16_t Ac3ToPcm(double v) {
  v = v > -32768.0 ? v : -32768.0;  // also sends NaN to the bottom
  v = v < 32767.0 ? v : 32767.0;
#if FLT_EVAL_METHOD == 0
  constexpr double kRound = 6755399441055744.0;
  return static_cast<int16_t>((v + kRound) - kRound);
#else
  // Wider intermediates (x87) would keep the fraction.
  return static_cast<int16_t>(std::lrint(v));
#endif
}

// Writes the pairs round(g x (left[n] - level x f[n])), round(g x (right[n] + level x f[n])) for n
// in [from, to) to out[2n] and out[2n + 1], with Ac3ToPcm's clamp and rounding; f null adds
// nothing. Two pairs a step where SSE2 is there: max and min clamp as Ac3ToPcm's comparisons do
// (NaN to the bottom) and the conversion rounds to nearest even, so the samples are the same.
inline void Ac3StorePcmPairs(int16_t* out, const double* left, const double* right, const double* f,
                             double level, double g, int from, int to) {
  int n = from;
#if defined(__SSE2__)
  const __m128d gain = _mm_set1_pd(g), lo = _mm_set1_pd(-32768.0), hi = _mm_set1_pd(32767.0);
  const __m128d lv = _mm_set1_pd(level);
  for (; n + 2 <= to; n += 2) {
    __m128d l = _mm_loadu_pd(left + n), r = _mm_loadu_pd(right + n);
    if (f) {
      const __m128d s = _mm_mul_pd(lv, _mm_loadu_pd(f + n));
      l = _mm_sub_pd(l, s);
      r = _mm_add_pd(r, s);
    }
    l = _mm_min_pd(_mm_max_pd(_mm_mul_pd(gain, l), lo), hi);
    r = _mm_min_pd(_mm_max_pd(_mm_mul_pd(gain, r), lo), hi);
    const __m128i pairs = _mm_unpacklo_epi32(_mm_cvtpd_epi32(l), _mm_cvtpd_epi32(r));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * n), _mm_packs_epi32(pairs, pairs));
  }
#endif
  for (; n < to; ++n) {
    out[2 * n] = Ac3ToPcm(g * (f ? left[n] - level * f[n] : left[n]));
    out[2 * n + 1] = Ac3ToPcm(g * (f ? right[n] + level * f[n] : right[n]));
  }
}

#if defined(__x86_64__)
// Ac3StorePcmPairs four pairs a step over whole fours of [from, to), for processors with AVX2
// only; answers where it stopped, for the rest to go to Ac3StorePcmPairs.
int Ac3StorePcmPairsAvx2(int16_t* out, const double* left, const double* right, const double* f, double level,
                         double g, int from, int to);
#endif
