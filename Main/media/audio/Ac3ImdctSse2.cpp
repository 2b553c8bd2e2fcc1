// The AC-3 inverse transform two doubles at a time. Every value goes through the same operations
// in the same order as in the plain member, so the results agree bit for bit.
#include <emmintrin.h>

#include "Main/media/audio/Ac3Imdct.h"
#include "Main/media/audio/Ac3ImdctStages.h"

namespace {

// (a[0], b[1]) and (a[1], b[0]): the pairs the windowing interleaves from a forward and a
// backward run.
inline __m128d LowHigh(__m128d a, __m128d b) { return _mm_shuffle_pd(a, b, 2); }
// The shuffle mask takes the low lane from a and the high lane from b, so 1 gives a[1] then b[0],
// while the 2 in LowHigh gives a[0] then b[1].
inline __m128d HighLow(__m128d a, __m128d b) { return _mm_shuffle_pd(a, b, 1); }

// The two-lane V that the shared stage templates are instantiated with. Load and Store are the
// aligned forms, so arrays handed to those templates must sit on 16-byte boundaries.
struct SVec2 {
  using T = __m128d;
  static constexpr int kLanes = 2;
  static T Load(const double* p) { return _mm_load_pd(p); }
  static void Store(double* p, T v) { _mm_store_pd(p, v); }
  static T Add(T a, T b) { return _mm_add_pd(a, b); }
  static T Sub(T a, T b) { return _mm_sub_pd(a, b); }
  static T Mul(T a, T b) { return _mm_mul_pd(a, b); }
};

}  // namespace

// Works in place on input the caller has already scattered into bit-reversed order. Each pass of
// the loop takes eight values, so the size must be a multiple of 8; the kernel below uses 64 and
// 128.
void CAc3Imdct::InverseFftSse2(double* re, double* im, int log2Size) const {
  const int size = 1 << log2Size;
  // The first two stages, on the groups of four at i and i + 4 side by side.
  for (int i = 0; i < size; i += 8) {
    // Turns two groups of four into columns: out0 = (v[0], v[4]), out1 = (v[1], v[5]), out2 =
    // (v[2], v[6]), out3 = (v[3], v[7]). One vector operation then does the same butterfly for
    // both groups.
    auto load = [](const double* v, __m128d& out0, __m128d& out1, __m128d& out2, __m128d& out3) {
      const __m128d p0 = _mm_load_pd(v), p1 = _mm_load_pd(v + 2), p2 = _mm_load_pd(v + 4), p3 = _mm_load_pd(v + 6);
      out0 = _mm_unpacklo_pd(p0, p2);
      out1 = _mm_unpackhi_pd(p0, p2);
      out2 = _mm_unpacklo_pd(p1, p3);
      out3 = _mm_unpackhi_pd(p1, p3);
    };
    __m128d ra0, ra1, ra2, ra3, ia0, ia1, ia2, ia3;
    load(re + i, ra0, ra1, ra2, ra3);
    load(im + i, ia0, ia1, ia2, ia3);
    const __m128d r0 = _mm_add_pd(ra0, ra1), i0 = _mm_add_pd(ia0, ia1);
    const __m128d r1 = _mm_sub_pd(ra0, ra1), i1 = _mm_sub_pd(ia0, ia1);
    const __m128d r2 = _mm_add_pd(ra2, ra3), i2 = _mm_add_pd(ia2, ia3);
    const __m128d r3 = _mm_sub_pd(ra2, ra3), i3 = _mm_sub_pd(ia2, ia3);
    const __m128d re0 = _mm_add_pd(r0, r2), im0 = _mm_add_pd(i0, i2);
    const __m128d re2 = _mm_sub_pd(r0, r2), im2 = _mm_sub_pd(i0, i2);
    // The odd outputs of the second stage use the twiddle +j, which needs no multiplication: j (r3
    // + j i3) = -i3 + j r3. Swapping these signs would turn the inverse transform into a forward
    // one.
    const __m128d re1 = _mm_sub_pd(r1, i3), im1 = _mm_add_pd(i1, r3);
    const __m128d re3 = _mm_add_pd(r1, i3), im3 = _mm_sub_pd(i1, r3);
    // Back from columns to rows: the low lanes are the group at i, the high lanes the group at i +
    // 4.
    _mm_store_pd(re + i, _mm_unpacklo_pd(re0, re1));
    _mm_store_pd(re + i + 2, _mm_unpacklo_pd(re2, re3));
    _mm_store_pd(re + i + 4, _mm_unpackhi_pd(re0, re1));
    _mm_store_pd(re + i + 6, _mm_unpackhi_pd(re2, re3));
    _mm_store_pd(im + i, _mm_unpacklo_pd(im0, im1));
    _mm_store_pd(im + i + 2, _mm_unpacklo_pd(im2, im3));
    _mm_store_pd(im + i + 4, _mm_unpackhi_pd(im0, im1));
    _mm_store_pd(im + i + 6, _mm_unpackhi_pd(im2, im3));
  }
  // Size 128 runs the pairs from half = 4 and 16, then a single stage at 64; size 64 is finished
  // by the two pairs.
  ac3imdct::LaterFftStages<SVec2>(re, im, size, m_twiddleCos, m_twiddleSin);
}

void Ac3ImdctRunSse2(const CAc3Imdct& t, const double* X, int blockSwitch, double* delay, double* pcm) {
  constexpr int N = 512;
  const double* w = t.m_window;
  const double* wr = t.m_windowReversed;
  // _mm_set_pd takes the high lane first, so negLow flips the sign of the even output sample of a
  // pair and negHigh that of the odd one.
  const __m128d negLow = _mm_set_pd(0.0, -0.0);
  const __m128d negHigh = _mm_set_pd(-0.0, 0.0);
  const __m128d two = _mm_set1_pd(2.0);
  // Each pair of output samples: the first half is added to the overlap, the second half kept.
  auto emitFirst = [&](int at, __m128d v) {
    _mm_storeu_pd(pcm + at, _mm_mul_pd(two, _mm_add_pd(v, _mm_loadu_pd(delay + at))));
  };
  // Positions run from N/2 to N - 1 and land in delay[0] to delay[255]. They are kept without the
  // factor of two, which emitFirst applies to the sum in the next block.
  auto emitSecond = [&](int at, __m128d v) { _mm_storeu_pd(delay + at - N / 2, v); };
  // The FFT and the post-twiddle four values a step where the processor has AVX2.
  auto fft = [&t](double* re, double* im, int log2Size) {
#if defined(__x86_64__)
    // With AVX2, long blocks have left through RunLongAvx2 before this is called, so this branch
    // serves the short transforms.
    if (t.m_avx2)
      return t.InverseFftAvx2(re, im, log2Size);
#endif
    t.InverseFftSse2(re, im, log2Size);
  };
  auto postTwiddle = [&t](const double* zr, const double* zi, const double* c, const double* s, double* yr,
                          double* yi, int count) {
#if defined(__x86_64__)
    if (t.m_avx2)
      return CAc3Imdct::PostTwiddleAvx2(zr, zi, c, s, yr, yi, count);
#endif
    ac3imdct::PostTwiddle<SVec2>(zr, zi, c, s, yr, yi, count);
  };
  if (!blockSwitch) {
#if defined(__x86_64__)
    if (t.m_avx2)
      return t.RunLongAvx2(X, delay, pcm);
#endif
    alignas(32) double zr[128], zi[128];
    for (int k = 0; k < N / 4; k += 2) {
      // Even coefficients going up and odd ones coming down: at k = 0, b = (X[0], X[2]) and a =
      // (X[255], X[253]); at the last step, k = 126, b = (X[252], X[254]) and a = (X[3], X[1]), so
      // the loads stay within the 256.
      const __m128d b = _mm_unpacklo_pd(_mm_loadu_pd(X + 2 * k), _mm_loadu_pd(X + 2 * k + 2));
      const __m128d a = _mm_unpackhi_pd(_mm_loadu_pd(X + N / 2 - 2 * k - 2), _mm_loadu_pd(X + N / 2 - 2 * k - 4));
      const __m128d c = _mm_load_pd(t.m_cos1 + k), s = _mm_load_pd(t.m_sin1 + k);
      // The complex product (a + j b)(c + j s).
      const __m128d r = _mm_sub_pd(_mm_mul_pd(a, c), _mm_mul_pd(b, s));
      const __m128d i = _mm_add_pd(_mm_mul_pd(b, c), _mm_mul_pd(a, s));
      // Results go straight to their bit-reversed places, as the FFT expects. The two places are
      // not neighbours, hence the separate stores of low and high lanes.
      const int j0 = t.m_reverse128[k], j1 = t.m_reverse128[k + 1];
      _mm_storel_pd(zr + j0, r);
      _mm_storeh_pd(zr + j1, r);
      _mm_storel_pd(zi + j0, i);
      _mm_storeh_pd(zi + j1, i);
    }
    fft(zr, zi, 7);
    alignas(32) double yr[128], yi[128];
    postTwiddle(zr, zi, t.m_cos1, t.m_sin1, yr, yi, N / 4);
    // At n = 0 this gives samples 0 and 1 as -yi[64] w[0] and yr[63] w[1], and samples 128 and 129
    // as -yr[0] w[128] and yi[127] w[129], before the overlap is added.
    for (int n = 0; n < N / 8; n += 2) {
      __m128d a = _mm_load_pd(yi + N / 8 + n), b = _mm_load_pd(yr + N / 8 - n - 2);
      emitFirst(2 * n, _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negLow), _mm_load_pd(w + 2 * n)));
      emitFirst(2 * n + 2, _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negLow), _mm_load_pd(w + 2 * n + 2)));
      a = _mm_load_pd(yr + n);
      b = _mm_load_pd(yi + N / 4 - n - 2);
      emitFirst(N / 4 + 2 * n, _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negLow), _mm_load_pd(w + N / 4 + 2 * n)));
      emitFirst(N / 4 + 2 * n + 2,
                _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negLow), _mm_load_pd(w + N / 4 + 2 * n + 2)));
    }
    // Must come after the loop above, which reads the whole old overlap; this one overwrites it.
    // The reversed window lets the falling half be read forwards.
    for (int n = 0; n < N / 8; n += 2) {
      __m128d a = _mm_load_pd(yr + N / 8 + n), b = _mm_load_pd(yi + N / 8 - n - 2);
      emitSecond(N / 2 + 2 * n, _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negLow), _mm_load_pd(wr + 2 * n)));
      emitSecond(N / 2 + 2 * n + 2, _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negLow), _mm_load_pd(wr + 2 * n + 2)));
      a = _mm_load_pd(yi + n);
      b = _mm_load_pd(yr + N / 4 - n - 2);
      // In the last quarter the minus sign moves to the odd samples: delay[128] = yi[0] wr[128]
      // and delay[129] = -yr[127] wr[129].
      emitSecond(3 * N / 4 + 2 * n,
                 _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negHigh), _mm_load_pd(wr + N / 4 + 2 * n)));
      emitSecond(3 * N / 4 + 2 * n + 2,
                 _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negHigh), _mm_load_pd(wr + N / 4 + 2 * n + 2)));
    }
  } else {
    // The 32-byte alignment is needed here because fft and postTwiddle may go to the AVX2 members,
    // which use aligned loads.
    alignas(32) double z1r[64], z1i[64], z2r[64], z2i[64];
    for (int k = 0; k < N / 8; k += 2) {
      // The first transform takes the even coefficients and the second the odd ones. At k = 0, b1
      // = (X[0], X[4]), a1 = (X[254], X[250]), b2 = (X[1], X[5]) and a2 = (X[255], X[251]).
      const __m128d p = _mm_loadu_pd(X + 4 * k), q = _mm_loadu_pd(X + 4 * k + 4);
      const __m128d b1 = _mm_unpacklo_pd(p, q), b2 = _mm_unpackhi_pd(p, q);
      const __m128d pa = _mm_loadu_pd(X + N / 2 - 2 - 4 * k), qa = _mm_loadu_pd(X + N / 2 - 6 - 4 * k);
      const __m128d a1 = _mm_unpacklo_pd(pa, qa), a2 = _mm_unpackhi_pd(pa, qa);
      const __m128d c = _mm_load_pd(t.m_cos2 + k), s = _mm_load_pd(t.m_sin2 + k);
      const __m128d r1 = _mm_sub_pd(_mm_mul_pd(a1, c), _mm_mul_pd(b1, s));
      const __m128d i1 = _mm_add_pd(_mm_mul_pd(b1, c), _mm_mul_pd(a1, s));
      const __m128d r2 = _mm_sub_pd(_mm_mul_pd(a2, c), _mm_mul_pd(b2, s));
      const __m128d i2 = _mm_add_pd(_mm_mul_pd(b2, c), _mm_mul_pd(a2, s));
      const int j0 = t.m_reverse64[k], j1 = t.m_reverse64[k + 1];
      _mm_storel_pd(z1r + j0, r1);
      _mm_storeh_pd(z1r + j1, r1);
      _mm_storel_pd(z1i + j0, i1);
      _mm_storeh_pd(z1i + j1, i1);
      _mm_storel_pd(z2r + j0, r2);
      _mm_storeh_pd(z2r + j1, r2);
      _mm_storel_pd(z2i + j0, i2);
      _mm_storeh_pd(z2i + j1, i2);
    }
    fft(z1r, z1i, 6);
    fft(z2r, z2i, 6);
    alignas(32) double y1r[64], y1i[64], y2r[64], y2i[64];
    postTwiddle(z1r, z1i, t.m_cos2, t.m_sin2, y1r, y1i, N / 8);
    postTwiddle(z2r, z2i, t.m_cos2, t.m_sin2, y2r, y2i, N / 8);
    // The first short transform alone makes this block's output. At n = 0, samples 0 and 1 are
    // -y1i[0] w[0] and y1r[63] w[1] before the overlap.
    for (int n = 0; n < N / 8; n += 2) {
      __m128d a = _mm_load_pd(y1i + n), b = _mm_load_pd(y1r + N / 8 - n - 2);
      emitFirst(2 * n, _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negLow), _mm_load_pd(w + 2 * n)));
      emitFirst(2 * n + 2, _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negLow), _mm_load_pd(w + 2 * n + 2)));
      a = _mm_load_pd(y1r + n);
      b = _mm_load_pd(y1i + N / 8 - n - 2);
      emitFirst(N / 4 + 2 * n, _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negLow), _mm_load_pd(w + N / 4 + 2 * n)));
      emitFirst(N / 4 + 2 * n + 2,
                _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negLow), _mm_load_pd(w + N / 4 + 2 * n + 2)));
    }
    // The second transform alone fills the overlap, again only after the old one has been used up.
    // Signs follow the long block: even samples negated in the third quarter, odd ones in the
    // last.
    for (int n = 0; n < N / 8; n += 2) {
      __m128d a = _mm_load_pd(y2r + n), b = _mm_load_pd(y2i + N / 8 - n - 2);
      emitSecond(N / 2 + 2 * n, _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negLow), _mm_load_pd(wr + 2 * n)));
      emitSecond(N / 2 + 2 * n + 2, _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negLow), _mm_load_pd(wr + 2 * n + 2)));
      a = _mm_load_pd(y2i + n);
      b = _mm_load_pd(y2r + N / 8 - n - 2);
      emitSecond(3 * N / 4 + 2 * n,
                 _mm_mul_pd(_mm_xor_pd(LowHigh(a, b), negHigh), _mm_load_pd(wr + N / 4 + 2 * n)));
      emitSecond(3 * N / 4 + 2 * n + 2,
                 _mm_mul_pd(_mm_xor_pd(HighLow(a, b), negHigh), _mm_load_pd(wr + N / 4 + 2 * n + 2)));
    }
  }
}
