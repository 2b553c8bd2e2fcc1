/*
 * Turns 256 AC-3 frequency coefficients into 256 time samples, by one long inverse transform or
 * two short ones. The constructor picks a kernel for the CPU level and computes the window,
 * twiddle and bit-reversal tables. RunPlain then pre-twiddles into bit-reversed order, calls
 * InverseFft, post-twiddles, windows the result to 512 values and overlap-adds. The tables are
 * only read during a run, so the state carried from block to block is the caller's delay buffer.
 */
#include "Main/media/audio/Ac3Imdct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Main/core/kernels/KernelTable.h"

namespace {

// Sums the power series of the modified Bessel function, getting each term from the last by the
// factor (x / 2k)^2. For x = 2 the terms run 1, 1, 0.25. The loop stops once a term is too small
// to change a double.
double BesselI0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 100; ++k) {
    const double f = x / (2.0 * k);
    term *= f * f;
    sum += term;
    if (term < 1e-18 * sum)
      break;
  }
  return sum;
}

// Mirrors the low bits of value: Reverse(1, 7) is 64 and Reverse(3, 6) is 48.
unsigned char Reverse(int value, int bits) {
  int r = 0;
  for (int i = 0; i < bits; ++i)
    r |= ((value >> i) & 1) << (bits - 1 - i);
  return static_cast<unsigned char>(r);
}

// Gives the member function the plain signature that the kernel table holds.
void RunPlainKernel(const CAc3Imdct& imdct, const double* X, int blockSwitch, double* delay, double* pcm) {
  imdct.RunPlain(X, blockSwitch, delay, pcm);
}

}  // namespace

#if TAVELOR_HAVE_SSE2_KERNELS
void Ac3ImdctRunSse2(const CAc3Imdct& imdct, const double* X, int blockSwitch, double* delay, double* pcm);
#endif

CAc3Imdct::CAc3Imdct(int cpuLevel, [[maybe_unused]] bool allowAvx2) {
  static const KernelTable<Kernel> kKernels =
      MakeKernelTable<Kernel>(RunPlainKernel, TAVELOR_SSE2(Ac3ImdctRunSse2));
  // A level outside the table's range falls back to the plain kernel instead of indexing past the
  // end.
  m_kernel = kKernels[cpuLevel >= 0 && cpuLevel < kCpuLevelCount ? cpuLevel : eCpuPlain];
#if TAVELOR_HAVE_SSE2_KERNELS && defined(__x86_64__)
  static const bool kAvx2 = Avx2Supported();
  m_avx2 = allowAvx2 && kAvx2 && cpuLevel == eCpuSse2;
#endif
  constexpr double pi = std::numbers::pi;
  // Kaiser-Bessel-derived window, alpha 5, over 512 samples: the running sum of a 257-point Kaiser
  // kernel. Table 7.33 prints it to five decimals; computing it keeps full precision.
  double kernel[257];
  double total = 0.0;
  for (int j = 0; j <= 256; ++j) {
    const double t = 2.0 * j / 256.0 - 1.0;
    // At both ends t is -1 or 1, so the argument is 0 and the kernel value is 1, not 0. The kernel
    // is symmetric about j = 128.
    kernel[j] = BesselI0(pi * 5.0 * std::sqrt(std::max(0.0, 1.0 - t * t)));
    total += kernel[j];
  }
  double running = 0.0;
  for (int n = 0; n < 256; ++n) {
    running += kernel[n];
    // The divisor includes the 257th point, which the running sum never reaches. With the kernel's
    // symmetry this makes w[n]^2 + w[255 - n]^2 equal 1, which the overlap-add needs to rebuild
    // the signal at constant level.
    m_window[n] = std::sqrt(running / total);
  }
  for (int n = 0; n < 256; ++n)
    m_windowReversed[n] = m_window[255 - n];
  for (int k = 0; k < 128; ++k) {
    // The same negated factors serve before and after the FFT, so the two signs cancel. Changing
    // the sign in one place only would invert the output.
    m_cos1[k] = -std::cos((8 * k + 1) * pi / 2048.0);
    m_sin1[k] = -std::sin((8 * k + 1) * pi / 2048.0);
  }
  for (int k = 0; k < 64; ++k) {
    m_cos2[k] = -std::cos((8 * k + 1) * pi / 1024.0);
    m_sin2[k] = -std::sin((8 * k + 1) * pi / 1024.0);
  }
  for (int half = 4; half <= 64; half *= 2)
    for (int k = 0; k < half; ++k) {
      // The stages lie end to end: half = 4, 8, 16, 32, 64 start at 0, 4, 12, 28, 60, 124 entries
      // in all. InverseFft relies on the same half - 4 offset.
      m_twiddleCos[half - 4 + k] = std::cos(pi * k / half);
      m_twiddleSin[half - 4 + k] = std::sin(pi * k / half);
    }
  for (int i = 0; i < 128; ++i)
    m_reverse128[i] = Reverse(i, 7);
  for (int i = 0; i < 64; ++i)
    m_reverse64[i] = Reverse(i, 6);
}

bool CAc3Imdct::Avx2Supported() {
#if TAVELOR_HAVE_SSE2_KERNELS && defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

// Works in place without scaling, from bit-reversed input to naturally ordered output. log2Size
// must be 2 to 7: the first pass takes groups of four, and the twiddles end at half = 64.
void CAc3Imdct::InverseFft(double* re, double* im, int log2Size) const {
  const int size = 1 << log2Size;
  // The first two stages need no multiplications: their twiddles are 1 and j.
  for (int i = 0; i < size; i += 4) {
    const double r0 = re[i] + re[i + 1], i0 = im[i] + im[i + 1];
    const double r1 = re[i] - re[i + 1], i1 = im[i] - im[i + 1];
    const double r2 = re[i + 2] + re[i + 3], i2 = im[i + 2] + im[i + 3];
    const double r3 = re[i + 2] - re[i + 3], i3 = im[i + 2] - im[i + 3];
    re[i] = r0 + r2;
    im[i] = i0 + i2;
    re[i + 2] = r0 - r2;
    im[i + 2] = i0 - i2;
    // (r3 + j i3) x j = -i3 + j r3
    re[i + 1] = r1 - i3;
    im[i + 1] = i1 + r3;
    re[i + 3] = r1 + i3;
    im[i + 3] = i1 - r3;
  }
  for (int half = 4; half < size; half *= 2) {
    const double* twiddleCos = m_twiddleCos + half - 4;
    const double* twiddleSin = m_twiddleSin + half - 4;
    for (int start = 0; start < size; start += 2 * half) {
      double* ar = re + start;
      double* ai = im + start;
      double* br = ar + half;
      double* bi = ai + half;
      for (int k = 0; k < half; ++k) {
        const double wr = twiddleCos[k];
        const double wi = twiddleSin[k];
        const double tr = br[k] * wr - bi[k] * wi;
        const double ti = br[k] * wi + bi[k] * wr;
        // The b half is written first because it needs the old a values, which the next two lines
        // overwrite.
        br[k] = ar[k] - tr;
        bi[k] = ai[k] - ti;
        ar[k] += tr;
        ai[k] += ti;
      }
    }
  }
}

// X holds 256 coefficients. delay holds 256 values that must persist between calls, separately for
// each channel, and be zero before the first block.
void CAc3Imdct::RunPlain(const double* X, int blockSwitch, double* delay, double* pcm) const {
  constexpr int N = 512;
  const double* w = m_window;
  alignas(16) double x[N];
  if (!blockSwitch) {
    alignas(16) double zr[128], zi[128];
    // Pre-twiddle, written straight into the bit-reversed order the FFT wants.
    for (int k = 0; k < N / 4; ++k) {
      // Pairs coefficients from both ends: k = 0 takes X[255] and X[0], k = 127 takes X[1] and
      // X[254], so 128 complex points cover all 256.
      const double a = X[N / 2 - 2 * k - 1];
      const double b = X[2 * k];
      const int j = m_reverse128[k];
      zr[j] = a * m_cos1[k] - b * m_sin1[k];
      zi[j] = b * m_cos1[k] + a * m_sin1[k];
    }
    InverseFft(zr, zi, 7);
    double yr[128], yi[128];
    for (int n = 0; n < N / 4; ++n) {
      yr[n] = zr[n] * m_cos1[n] - zi[n] * m_sin1[n];
      yi[n] = zi[n] * m_cos1[n] + zr[n] * m_sin1[n];
    }
    for (int n = 0; n < N / 8; ++n) {
      // Each pass writes two samples in each quarter of x. The window index rises through the
      // first 256 samples and falls from 255 to 0 through the rest.
      x[2 * n] = -yi[N / 8 + n] * w[2 * n];
      x[2 * n + 1] = yr[N / 8 - n - 1] * w[2 * n + 1];
      x[N / 4 + 2 * n] = -yr[n] * w[N / 4 + 2 * n];
      x[N / 4 + 2 * n + 1] = yi[N / 4 - n - 1] * w[N / 4 + 2 * n + 1];
      x[N / 2 + 2 * n] = -yr[N / 8 + n] * w[N / 2 - 2 * n - 1];
      x[N / 2 + 2 * n + 1] = yi[N / 8 - n - 1] * w[N / 2 - 2 * n - 2];
      x[3 * N / 4 + 2 * n] = yi[n] * w[N / 4 - 2 * n - 1];
      x[3 * N / 4 + 2 * n + 1] = -yr[N / 4 - n - 1] * w[N / 4 - 2 * n - 2];
    }
  } else {
    alignas(16) double z1r[64], z1i[64], z2r[64], z2i[64];
    for (int k = 0; k < N / 8; ++k) {
      // X1[k] = X[2k], X2[k] = X[2k + 1].
      const double a1 = X[2 * (N / 4 - 2 * k - 1)];
      const double b1 = X[2 * (2 * k)];
      const double a2 = X[2 * (N / 4 - 2 * k - 1) + 1];
      const double b2 = X[2 * (2 * k) + 1];
      const int j = m_reverse64[k];
      z1r[j] = a1 * m_cos2[k] - b1 * m_sin2[k];
      z1i[j] = b1 * m_cos2[k] + a1 * m_sin2[k];
      z2r[j] = a2 * m_cos2[k] - b2 * m_sin2[k];
      z2i[j] = b2 * m_cos2[k] + a2 * m_sin2[k];
    }
    InverseFft(z1r, z1i, 6);
    InverseFft(z2r, z2i, 6);
    double y1r[64], y1i[64], y2r[64], y2i[64];
    for (int n = 0; n < N / 8; ++n) {
      y1r[n] = z1r[n] * m_cos2[n] - z1i[n] * m_sin2[n];
      y1i[n] = z1i[n] * m_cos2[n] + z1r[n] * m_sin2[n];
      y2r[n] = z2r[n] * m_cos2[n] - z2i[n] * m_sin2[n];
      y2i[n] = z2i[n] * m_cos2[n] + z2r[n] * m_sin2[n];
    }
    for (int n = 0; n < N / 8; ++n) {
      // The first transform fills x[0] to x[255] and the second x[256] to x[511], so the second is
      // heard only through delay, in the next block.
      x[2 * n] = -y1i[n] * w[2 * n];
      x[2 * n + 1] = y1r[N / 8 - n - 1] * w[2 * n + 1];
      x[N / 4 + 2 * n] = -y1r[n] * w[N / 4 + 2 * n];
      x[N / 4 + 2 * n + 1] = y1i[N / 8 - n - 1] * w[N / 4 + 2 * n + 1];
      x[N / 2 + 2 * n] = -y2r[n] * w[N / 2 - 2 * n - 1];
      x[N / 2 + 2 * n + 1] = y2i[N / 8 - n - 1] * w[N / 2 - 2 * n - 2];
      x[3 * N / 4 + 2 * n] = y2i[n] * w[N / 4 - 2 * n - 1];
      x[3 * N / 4 + 2 * n + 1] = -y2r[N / 8 - n - 1] * w[N / 4 - 2 * n - 2];
    }
  }
  for (int n = 0; n < N / 2; ++n) {
    // The old delay must be read before the next line replaces it. It is stored undoubled, since
    // the factor 2 is applied here to the sum.
    pcm[n] = 2.0 * (x[n] + delay[n]);
    delay[n] = x[N / 2 + n];
  }
}
