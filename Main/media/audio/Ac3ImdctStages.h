// The AC-3 transform's FFT stages after the first two, and its post-twiddle, written once for the
// SSE2 and AVX2 files. V is a vector of V::kLanes doubles (type V::T) with Load, Store, Add, Sub and
// Mul; each value goes through the plain member's operations in its order at either width, so the
// results agree bit for bit. Internal to those two files.
//
// The functions have internal linkage: the AVX2 file compiles them with AVX2 instructions, and a
// shared out-of-line copy must not be the one the SSE2 file calls.
#pragma once

namespace ac3imdct {

// a, b = a + t, a - t with t = b x w, as the plain member forms them.
template <class V>
static inline void Butterfly(typename V::T& ar, typename V::T& ai, typename V::T& br, typename V::T& bi,
                             typename V::T wr, typename V::T wi) {
  const typename V::T tr = V::Sub(V::Mul(br, wr), V::Mul(bi, wi));
  const typename V::T ti = V::Add(V::Mul(br, wi), V::Mul(bi, wr));
  br = V::Sub(ar, tr);
  bi = V::Sub(ai, ti);
  ar = V::Add(ar, tr);
  ai = V::Add(ai, ti);
}

// The stages from half = 4 on, over size values; twiddleCos and twiddleSin as CAc3Imdct keeps them
// (each stage's run from offset half - 4). Arrays aligned to the vector.
template <class V>
static inline void LaterFftStages(double* re, double* im, int size, const double* twiddleCos,
                                  const double* twiddleSin) {
  using T = typename V::T;
  // Two stages at a time where they pair up, so each value is loaded and stored once per pair:
  // the butterflies and their order per value are those of single stages.
  int half = 4;
  for (; 4 * half <= size; half *= 4) {
    const double* cos1 = twiddleCos + half - 4;
    const double* sin1 = twiddleSin + half - 4;
    const double* cos2 = twiddleCos + 2 * half - 4;
    const double* sin2 = twiddleSin + 2 * half - 4;
    for (int start = 0; start < size; start += 4 * half) {
      double* r = re + start;
      double* i = im + start;
      for (int k = 0; k < half; k += V::kLanes) {
        T ar = V::Load(r + k), ai = V::Load(i + k);
        T br = V::Load(r + half + k), bi = V::Load(i + half + k);
        T cr = V::Load(r + 2 * half + k), ci = V::Load(i + 2 * half + k);
        T dr = V::Load(r + 3 * half + k), di = V::Load(i + 3 * half + k);
        Butterfly<V>(ar, ai, br, bi, V::Load(cos1 + k), V::Load(sin1 + k));
        Butterfly<V>(cr, ci, dr, di, V::Load(cos1 + k), V::Load(sin1 + k));
        Butterfly<V>(ar, ai, cr, ci, V::Load(cos2 + k), V::Load(sin2 + k));
        Butterfly<V>(br, bi, dr, di, V::Load(cos2 + half + k), V::Load(sin2 + half + k));
        V::Store(r + k, ar);
        V::Store(i + k, ai);
        V::Store(r + half + k, br);
        V::Store(i + half + k, bi);
        V::Store(r + 2 * half + k, cr);
        V::Store(i + 2 * half + k, ci);
        V::Store(r + 3 * half + k, dr);
        V::Store(i + 3 * half + k, di);
      }
    }
  }
  for (; half < size; half *= 2) {
    const double* cos1 = twiddleCos + half - 4;
    const double* sin1 = twiddleSin + half - 4;
    for (int start = 0; start < size; start += 2 * half) {
      double* r = re + start;
      double* i = im + start;
      for (int k = 0; k < half; k += V::kLanes) {
        T ar = V::Load(r + k), ai = V::Load(i + k);
        T br = V::Load(r + half + k), bi = V::Load(i + half + k);
        Butterfly<V>(ar, ai, br, bi, V::Load(cos1 + k), V::Load(sin1 + k));
        V::Store(r + k, ar);
        V::Store(i + k, ai);
        V::Store(r + half + k, br);
        V::Store(i + half + k, bi);
      }
    }
  }
}

// y = z x (c + j s) for count values. Arrays aligned to the vector.
template <class V>
static inline void PostTwiddle(const double* zr, const double* zi, const double* c, const double* s, double* yr,
                               double* yi, int count) {
  for (int n = 0; n < count; n += V::kLanes) {
    const typename V::T r = V::Load(zr + n), i = V::Load(zi + n);
    const typename V::T cv = V::Load(c + n), sv = V::Load(s + n);
    V::Store(yr + n, V::Sub(V::Mul(r, cv), V::Mul(i, sv)));
    V::Store(yi + n, V::Add(V::Mul(i, cv), V::Mul(r, sv)));
  }
}

}  // namespace ac3imdct
