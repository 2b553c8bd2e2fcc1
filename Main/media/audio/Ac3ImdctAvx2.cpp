// The AC-3 transform's FFT and post-twiddle four doubles at a time, for the SSE2 kernel on
// processors with AVX2. Every value goes through the same operations in the same order as in the
// plain member (no fused multiply-add: only AVX2 is enabled here), so the results agree bit for
// bit. Compiled for AVX2 function by function; the rest of the program stays SSE2.
#include <immintrin.h>

#include "Main/media/audio/Ac3Imdct.h"

#define TAVELOR_AVX2 __attribute__((target("avx2")))
#define TAVELOR_AVX2_INLINE [[gnu::always_inline]] inline __attribute__((target("avx2")))

namespace {

// a, b = a + t, a - t with t = b x w, as the plain member forms them.
TAVELOR_AVX2_INLINE void Butterfly(__m256d& ar, __m256d& ai, __m256d& br, __m256d& bi, __m256d wr, __m256d wi) {
  const __m256d tr = _mm256_sub_pd(_mm256_mul_pd(br, wr), _mm256_mul_pd(bi, wi));
  const __m256d ti = _mm256_add_pd(_mm256_mul_pd(br, wi), _mm256_mul_pd(bi, wr));
  br = _mm256_sub_pd(ar, tr);
  bi = _mm256_sub_pd(ai, ti);
  ar = _mm256_add_pd(ar, tr);
  ai = _mm256_add_pd(ai, ti);
}

// Rows p0..p3 to columns; its own inverse.
TAVELOR_AVX2_INLINE void Transpose(__m256d& p0, __m256d& p1, __m256d& p2, __m256d& p3) {
  const __m256d t0 = _mm256_unpacklo_pd(p0, p1), t1 = _mm256_unpackhi_pd(p0, p1);
  const __m256d t2 = _mm256_unpacklo_pd(p2, p3), t3 = _mm256_unpackhi_pd(p2, p3);
  p0 = _mm256_permute2f128_pd(t0, t2, 0x20);
  p1 = _mm256_permute2f128_pd(t1, t3, 0x20);
  p2 = _mm256_permute2f128_pd(t0, t2, 0x31);
  p3 = _mm256_permute2f128_pd(t1, t3, 0x31);
}

}  // namespace

TAVELOR_AVX2 void CAc3Imdct::InverseFftAvx2(double* re, double* im, int log2Size) const {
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
  // The remaining stages two at a time where they pair up, as in the SSE2 form.
  int half = 4;
  for (; 4 * half <= size; half *= 4) {
    const double* cos1 = m_twiddleCos + half - 4;
    const double* sin1 = m_twiddleSin + half - 4;
    const double* cos2 = m_twiddleCos + 2 * half - 4;
    const double* sin2 = m_twiddleSin + 2 * half - 4;
    for (int start = 0; start < size; start += 4 * half) {
      double* r = re + start;
      double* i = im + start;
      for (int k = 0; k < half; k += 4) {
        __m256d ar = _mm256_load_pd(r + k), ai = _mm256_load_pd(i + k);
        __m256d br = _mm256_load_pd(r + half + k), bi = _mm256_load_pd(i + half + k);
        __m256d cr = _mm256_load_pd(r + 2 * half + k), ci = _mm256_load_pd(i + 2 * half + k);
        __m256d dr = _mm256_load_pd(r + 3 * half + k), di = _mm256_load_pd(i + 3 * half + k);
        Butterfly(ar, ai, br, bi, _mm256_load_pd(cos1 + k), _mm256_load_pd(sin1 + k));
        Butterfly(cr, ci, dr, di, _mm256_load_pd(cos1 + k), _mm256_load_pd(sin1 + k));
        Butterfly(ar, ai, cr, ci, _mm256_load_pd(cos2 + k), _mm256_load_pd(sin2 + k));
        Butterfly(br, bi, dr, di, _mm256_load_pd(cos2 + half + k), _mm256_load_pd(sin2 + half + k));
        _mm256_store_pd(r + k, ar);
        _mm256_store_pd(i + k, ai);
        _mm256_store_pd(r + half + k, br);
        _mm256_store_pd(i + half + k, bi);
        _mm256_store_pd(r + 2 * half + k, cr);
        _mm256_store_pd(i + 2 * half + k, ci);
        _mm256_store_pd(r + 3 * half + k, dr);
        _mm256_store_pd(i + 3 * half + k, di);
      }
    }
  }
  for (; half < size; half *= 2) {
    const double* twiddleCos = m_twiddleCos + half - 4;
    const double* twiddleSin = m_twiddleSin + half - 4;
    for (int start = 0; start < size; start += 2 * half) {
      double* r = re + start;
      double* i = im + start;
      for (int k = 0; k < half; k += 4) {
        __m256d ar = _mm256_load_pd(r + k), ai = _mm256_load_pd(i + k);
        __m256d br = _mm256_load_pd(r + half + k), bi = _mm256_load_pd(i + half + k);
        Butterfly(ar, ai, br, bi, _mm256_load_pd(twiddleCos + k), _mm256_load_pd(twiddleSin + k));
        _mm256_store_pd(r + k, ar);
        _mm256_store_pd(i + k, ai);
        _mm256_store_pd(r + half + k, br);
        _mm256_store_pd(i + half + k, bi);
      }
    }
  }
}

TAVELOR_AVX2 void CAc3Imdct::PostTwiddleAvx2(const double* zr, const double* zi, const double* c, const double* s,
                                            double* yr, double* yi, int count) {
  for (int n = 0; n < count; n += 4) {
    const __m256d r = _mm256_load_pd(zr + n), i = _mm256_load_pd(zi + n);
    const __m256d cv = _mm256_load_pd(c + n), sv = _mm256_load_pd(s + n);
    _mm256_store_pd(yr + n, _mm256_sub_pd(_mm256_mul_pd(r, cv), _mm256_mul_pd(i, sv)));
    _mm256_store_pd(yi + n, _mm256_add_pd(_mm256_mul_pd(i, cv), _mm256_mul_pd(r, sv)));
  }
}

bool CAc3Imdct::Avx2Supported() {
  return __builtin_cpu_supports("avx2");
}
