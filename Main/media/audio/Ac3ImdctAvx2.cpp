// The AC-3 transform's FFT and post-twiddle four doubles at a time, for the SSE2 kernel on
// processors with AVX2. Every value goes through the same operations in the same order as in the
// plain member (no fused multiply-add: only AVX2 is enabled here), so the results agree bit for
// bit. Compiled with -mavx2: called only once the processor has said it runs AVX2 (Ac3Imdct.cpp
// decides).
#include <immintrin.h>

#include "Main/media/audio/Ac3Imdct.h"
#include "Main/media/audio/Ac3ImdctStages.h"

namespace {

struct SVec4 {
  using T = __m256d;
  static constexpr int kLanes = 4;
  static T Load(const double* p) { return _mm256_load_pd(p); }
  static void Store(double* p, T v) { _mm256_store_pd(p, v); }
  static T Add(T a, T b) { return _mm256_add_pd(a, b); }
  static T Sub(T a, T b) { return _mm256_sub_pd(a, b); }
  static T Mul(T a, T b) { return _mm256_mul_pd(a, b); }
};

// Rows p0..p3 to columns; its own inverse.
[[gnu::always_inline]] inline void Transpose(__m256d& p0, __m256d& p1, __m256d& p2, __m256d& p3) {
  const __m256d t0 = _mm256_unpacklo_pd(p0, p1), t1 = _mm256_unpackhi_pd(p0, p1);
  const __m256d t2 = _mm256_unpacklo_pd(p2, p3), t3 = _mm256_unpackhi_pd(p2, p3);
  p0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  p1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  p2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  p3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

}  // namespace

void CAc3Imdct::InverseFftAvx2(double* re, double* im, int log2Size) const {
  const int size = 1 << log2Size;
  // The first two stages on four groups of four side by side, turned into columns and back.
  for (int i = 0; i < size; i += 16) {
    __m256d ra0 = _mm256_load_pd(re + i), ra1 = _mm256_load_pd(re + i + 4), ra2 = _mm256_load_pd(re + i + 8),
            ra3 = _mm256_load_pd(re + i + 12);
    __m256d ia0 = _mm256_load_pd(im + i), ia1 = _mm256_load_pd(im + i + 4), ia2 = _mm256_load_pd(im + i + 8),
            ia3 = _mm256_load_pd(im + i + 12);
    Transpose(ra0, ra1, ra2, ra3);
    Transpose(ia0, ia1, ia2, ia3);
    const __m256d r0 = _mm256_add_pd(ra0, ra1), i0 = _mm256_add_pd(ia0, ia1);
    const __m256d r1 = _mm256_sub_pd(ra0, ra1), i1 = _mm256_sub_pd(ia0, ia1);
    const __m256d r2 = _mm256_add_pd(ra2, ra3), i2 = _mm256_add_pd(ia2, ia3);
    const __m256d r3 = _mm256_sub_pd(ra2, ra3), i3 = _mm256_sub_pd(ia2, ia3);
    __m256d re0 = _mm256_add_pd(r0, r2), im0 = _mm256_add_pd(i0, i2);
    __m256d re2 = _mm256_sub_pd(r0, r2), im2 = _mm256_sub_pd(i0, i2);
    __m256d re1 = _mm256_sub_pd(r1, i3), im1 = _mm256_add_pd(i1, r3);
    __m256d re3 = _mm256_add_pd(r1, i3), im3 = _mm256_sub_pd(i1, r3);
    Transpose(re0, re1, re2, re3);
    Transpose(im0, im1, im2, im3);
    _mm256_store_pd(re + i, re0);
    _mm256_store_pd(re + i + 4, re1);
    _mm256_store_pd(re + i + 8, re2);
    _mm256_store_pd(re + i + 12, re3);
    _mm256_store_pd(im + i, im0);
    _mm256_store_pd(im + i + 4, im1);
    _mm256_store_pd(im + i + 8, im2);
    _mm256_store_pd(im + i + 12, im3);
  }
  ac3imdct::LaterFftStages<SVec4>(re, im, size, m_twiddleCos, m_twiddleSin);
}

void CAc3Imdct::PostTwiddleAvx2(const double* zr, const double* zi, const double* c, const double* s, double* yr,
                                double* yi, int count) {
  ac3imdct::PostTwiddle<SVec4>(zr, zi, c, s, yr, yi, count);
}
