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

namespace {

// The four pairs (a[k], b[3 - k]) in order: the windowing interleaves a forward and a backward run.
[[gnu::always_inline]] inline void Interleave(__m256d a, __m256d b, __m256d& first, __m256d& second) {
  const __m256d reversed = _mm256_permute4x64_pd(b, 0x1B);
  const __m256d lo = _mm256_unpacklo_pd(a, reversed), hi = _mm256_unpackhi_pd(a, reversed);
  first = _mm256_permute2f128_pd(lo, hi, 0x20);
  second = _mm256_permute2f128_pd(lo, hi, 0x31);
}

// The coefficients the pre-twiddle's step at k reads, four at a time: p and q from 2k on, pa and
// qa from N/2 - 2k - 8 on (N = 512).
struct SPreTwiddleInput {
  __m256d p, q, pa, qa;
};

inline SPreTwiddleInput LoadPreTwiddleInput(const double* X, int k) {
  return {_mm256_loadu_pd(X + 2 * k), _mm256_loadu_pd(X + 2 * k + 4), _mm256_loadu_pd(X + 256 - 2 * k - 8),
          _mm256_loadu_pd(X + 256 - 2 * k - 4)};
}

// The next channel's share, x = x + weight x channel, as the separate mix adds it.
inline void AddPreTwiddleInput(SPreTwiddleInput& x, const double* X, __m256d weight, int k) {
  const SPreTwiddleInput c = LoadPreTwiddleInput(X, k);
  x.p = _mm256_add_pd(x.p, _mm256_mul_pd(weight, c.p));
  x.q = _mm256_add_pd(x.q, _mm256_mul_pd(weight, c.q));
  x.pa = _mm256_add_pd(x.pa, _mm256_mul_pd(weight, c.pa));
  x.qa = _mm256_add_pd(x.qa, _mm256_mul_pd(weight, c.qa));
}

}  // namespace

void CAc3Imdct::RunLongAvx2(const double* X, double* delay, double* pcm) const {
  RunLongAvx2([X](int k) { return LoadPreTwiddleInput(X, k); }, delay, pcm);
}

void CAc3Imdct::RunMixedLong(const double* const* channels, const double* weights, int count, double* delay,
                             double* pcm) const {
  const double* c0 = channels[0];
  const double* c1 = channels[count > 1 ? 1 : 0];
  const double* c2 = channels[count > 2 ? 2 : 0];
  const __m256d w0 = _mm256_set1_pd(weights[0]);
  const __m256d w1 = _mm256_set1_pd(weights[count > 1 ? 1 : 0]);
  const __m256d w2 = _mm256_set1_pd(weights[count > 2 ? 2 : 0]);
  const auto first = [c0, w0](int k) {
    SPreTwiddleInput x = LoadPreTwiddleInput(c0, k);
    x.p = _mm256_mul_pd(w0, x.p);
    x.q = _mm256_mul_pd(w0, x.q);
    x.pa = _mm256_mul_pd(w0, x.pa);
    x.qa = _mm256_mul_pd(w0, x.qa);
    return x;
  };
  if (count == 1) {
    RunLongAvx2(first, delay, pcm);
  } else if (count == 2) {
    RunLongAvx2(
        [&](int k) {
          SPreTwiddleInput x = first(k);
          AddPreTwiddleInput(x, c1, w1, k);
          return x;
        },
        delay, pcm);
  } else {
    RunLongAvx2(
        [&](int k) {
          SPreTwiddleInput x = first(k);
          AddPreTwiddleInput(x, c1, w1, k);
          AddPreTwiddleInput(x, c2, w2, k);
          return x;
        },
        delay, pcm);
  }
}

// The SSE2 kernel's long block four values a step: the same products, sums and order. input(k)
// gives the coefficients of the pre-twiddle's step at k.
template <class Input>
void CAc3Imdct::RunLongAvx2(Input input, double* delay, double* pcm) const {
  constexpr int N = 512;
  const double* w = m_window;
  const double* wr = m_windowReversed;
  alignas(32) double zr[128], zi[128];
  for (int k = 0; k < N / 4; k += 4) {
    // b = X[2k], X[2k + 2], X[2k + 4], X[2k + 6]; a = X[N/2 - 2k - 1], X[N/2 - 2k - 3], ...
    const SPreTwiddleInput x = input(k);
    const __m256d b = _mm256_permute4x64_pd(_mm256_unpacklo_pd(x.p, x.q), 0xD8);
    const __m256d a = _mm256_permute4x64_pd(_mm256_unpackhi_pd(x.qa, x.pa), 0x72);
    const __m256d c = _mm256_load_pd(m_cos1 + k), s = _mm256_load_pd(m_sin1 + k);
    const __m256d r = _mm256_sub_pd(_mm256_mul_pd(a, c), _mm256_mul_pd(b, s));
    const __m256d i = _mm256_add_pd(_mm256_mul_pd(b, c), _mm256_mul_pd(a, s));
    const __m128d r0 = _mm256_castpd256_pd128(r), r1 = _mm256_extractf128_pd(r, 1);
    const __m128d i0 = _mm256_castpd256_pd128(i), i1 = _mm256_extractf128_pd(i, 1);
    const unsigned char* j = m_reverse128 + k;
    _mm_storel_pd(zr + j[0], r0);
    _mm_storeh_pd(zr + j[1], r0);
    _mm_storel_pd(zr + j[2], r1);
    _mm_storeh_pd(zr + j[3], r1);
    _mm_storel_pd(zi + j[0], i0);
    _mm_storeh_pd(zi + j[1], i0);
    _mm_storel_pd(zi + j[2], i1);
    _mm_storeh_pd(zi + j[3], i1);
  }
  InverseFftAvx2(zr, zi, 7);
  alignas(32) double yr[128], yi[128];
  ac3imdct::PostTwiddle<SVec4>(zr, zi, m_cos1, m_sin1, yr, yi, N / 4);

  const __m256d negEven = _mm256_set_pd(0.0, -0.0, 0.0, -0.0);
  const __m256d negOdd = _mm256_set_pd(-0.0, 0.0, -0.0, 0.0);
  const __m256d two = _mm256_set1_pd(2.0);
  // The first half of the block is added to the overlap; the second half is kept for the next.
  auto emitFirst = [&](int at, __m256d v) {
    _mm256_storeu_pd(pcm + at, _mm256_mul_pd(two, _mm256_add_pd(v, _mm256_loadu_pd(delay + at))));
  };
  auto emitSecond = [&](int at, __m256d v) { _mm256_storeu_pd(delay + at - N / 2, v); };
  for (int n = 0; n < N / 8; n += 4) {
    __m256d first, second;
    Interleave(_mm256_load_pd(yi + N / 8 + n), _mm256_load_pd(yr + N / 8 - n - 4), first, second);
    emitFirst(2 * n, _mm256_mul_pd(_mm256_xor_pd(first, negEven), _mm256_load_pd(w + 2 * n)));
    emitFirst(2 * n + 4, _mm256_mul_pd(_mm256_xor_pd(second, negEven), _mm256_load_pd(w + 2 * n + 4)));
    Interleave(_mm256_load_pd(yr + n), _mm256_load_pd(yi + N / 4 - n - 4), first, second);
    emitFirst(N / 4 + 2 * n, _mm256_mul_pd(_mm256_xor_pd(first, negEven), _mm256_load_pd(w + N / 4 + 2 * n)));
    emitFirst(N / 4 + 2 * n + 4,
              _mm256_mul_pd(_mm256_xor_pd(second, negEven), _mm256_load_pd(w + N / 4 + 2 * n + 4)));
  }
  for (int n = 0; n < N / 8; n += 4) {
    __m256d first, second;
    Interleave(_mm256_load_pd(yr + N / 8 + n), _mm256_load_pd(yi + N / 8 - n - 4), first, second);
    emitSecond(N / 2 + 2 * n, _mm256_mul_pd(_mm256_xor_pd(first, negEven), _mm256_load_pd(wr + 2 * n)));
    emitSecond(N / 2 + 2 * n + 4, _mm256_mul_pd(_mm256_xor_pd(second, negEven), _mm256_load_pd(wr + 2 * n + 4)));
    Interleave(_mm256_load_pd(yi + n), _mm256_load_pd(yr + N / 4 - n - 4), first, second);
    emitSecond(3 * N / 4 + 2 * n,
               _mm256_mul_pd(_mm256_xor_pd(first, negOdd), _mm256_load_pd(wr + N / 4 + 2 * n)));
    emitSecond(3 * N / 4 + 2 * n + 4,
               _mm256_mul_pd(_mm256_xor_pd(second, negOdd), _mm256_load_pd(wr + N / 4 + 2 * n + 4)));
  }
}
