/*
 * Turns one block of 256 transform coefficients into 256 PCM samples. The constructor computes the
 * window, twiddle and bit-reversal tables, and Run only reads them, so one object can serve
 * several channels as long as each has its own delay buffer. Run rotates the coefficients into
 * complex values, applies InverseFft, rotates again, then windows and reorders the result into 512
 * samples. The first half is added to the delay left by the previous block, and the second half
 * becomes the delay for the next one.
 */
#include "Main/media/Ac3Imdct.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

// Power series of the modified Bessel function I0. Each term is the one before times (x / 2k)^2,
// which avoids large powers and factorials: x = 2 gives 1 + 1 + 0.25 + 0.0278 and so on. It stops
// once a term no longer matters in double precision.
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

// Mirrors the lowest bits of value: Reverse(1, 7) is 64 and Reverse(3, 6) is 48.
unsigned char Reverse(int value, int bits) {
  int r = 0;
  for (int i = 0; i < bits; ++i)
    r |= ((value >> i) & 1) << (bits - 1 - i);
  return static_cast<unsigned char>(r);
}

}  // namespace

CAc3Imdct::CAc3Imdct() {
  constexpr double pi = std::numbers::pi;
  // Kaiser-Bessel-derived window, alpha 5, over 512 samples: the running sum of a 257-point Kaiser
  // kernel. Table 7.33 prints it to five decimals; computing it keeps full precision.
  double kernel[257];
  double total = 0.0;
  for (int j = 0; j <= 256; ++j) {
    const double t = 2.0 * j / 256.0 - 1.0;
    // The max keeps rounding from putting a negative number under the root.
    kernel[j] = BesselI0(pi * 5.0 * std::sqrt(std::max(0.0, 1.0 - t * t)));
    total += kernel[j];
  }
  double running = 0.0;
  for (int n = 0; n < 256; ++n) {
    running += kernel[n];
    // The kernel is symmetric and total includes its 257th value, so the squares of m_window[n]
    // and m_window[255 - n] add up to 1. The overlap of two blocks relies on this to restore the
    // level.
    m_window[n] = std::sqrt(running / total);
  }
  for (int k = 0; k < 128; ++k) {
    m_cos1[k] = -std::cos((8 * k + 1) * pi / 2048.0);
    m_sin1[k] = -std::sin((8 * k + 1) * pi / 2048.0);
  }
  for (int k = 0; k < 64; ++k) {
    m_cos2[k] = -std::cos((8 * k + 1) * pi / 1024.0);
    m_sin2[k] = -std::sin((8 * k + 1) * pi / 1024.0);
    m_twiddle[k] = std::polar(1.0, 2.0 * pi * k / 128.0);
  }
  for (int i = 0; i < 128; ++i)
    m_reverse128[i] = Reverse(i, 7);
  for (int i = 0; i < 64; ++i)
    m_reverse64[i] = Reverse(i, 6);
}

// z[n] = sum over k of Z[k] e^(+j 2 pi k n / size), in place; radix 2, decimation in time.
void CAc3Imdct::InverseFft(std::complex<double>* z, int log2Size) const {
  const int size = 1 << log2Size;
  const unsigned char* reverse = log2Size == 7 ? m_reverse128 : m_reverse64;
  for (int i = 0; i < size; ++i) {
    const int j = reverse[i];
    // Swapping only when i < j handles each pair once; a second swap would undo the first.
    if (i < j)
      std::swap(z[i], z[j]);
  }
  for (int half = 1; half < size; half *= 2) {
    // The table holds half a turn in 64 steps. With half = 4 the step is 16 and entries 0, 16, 32
    // and 48 are used. The 64-point transform ends at half = 32, so the same table serves both
    // sizes.
    const int step = 64 / half;  // twiddle index step: e^(j 2 pi k / (2 half))
    for (int start = 0; start < size; start += 2 * half) {
      for (int k = 0; k < half; ++k) {
        const std::complex<double> a = z[start + k];
        const std::complex<double> b = z[start + k + half] * m_twiddle[k * step];
        z[start + k] = a + b;
        z[start + k + half] = a - b;
      }
    }
  }
}

void CAc3Imdct::Run(const double* X, int blockSwitch, double* delay, double* pcm) const {
  constexpr int N = 512;
  const double* w = m_window;
  double x[N];
  if (!blockSwitch) {
    std::complex<double> z[128];
    for (int k = 0; k < N / 4; ++k) {
      // Coefficients are paired from both ends: k = 0 takes X[255] and X[0], k = 127 takes X[1]
      // and X[254], so each is used once.
      const double a = X[N / 2 - 2 * k - 1];
      const double b = X[2 * k];
      z[k] = {a * m_cos1[k] - b * m_sin1[k], b * m_cos1[k] + a * m_sin1[k]};
    }
    InverseFft(z, 7);
    double yr[128], yi[128];
    for (int n = 0; n < N / 4; ++n) {
      yr[n] = z[n].real() * m_cos1[n] - z[n].imag() * m_sin1[n];
      yi[n] = z[n].imag() * m_cos1[n] + z[n].real() * m_sin1[n];
    }
    // Each pass writes an even and an odd sample in each quarter of x. The second half reads the
    // window backwards, from w[255] down to w[0].
    for (int n = 0; n < N / 8; ++n) {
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
    // Two short transforms share the block, interleaved coefficient by coefficient. The first
    // fills x[0] to x[255], the second x[256] to x[511].
    std::complex<double> z1[64], z2[64];
    for (int k = 0; k < N / 8; ++k) {
      // X1[k] = X[2k], X2[k] = X[2k + 1].
      const double a1 = X[2 * (N / 4 - 2 * k - 1)];
      const double b1 = X[2 * (2 * k)];
      const double a2 = X[2 * (N / 4 - 2 * k - 1) + 1];
      const double b2 = X[2 * (2 * k) + 1];
      z1[k] = {a1 * m_cos2[k] - b1 * m_sin2[k], b1 * m_cos2[k] + a1 * m_sin2[k]};
      z2[k] = {a2 * m_cos2[k] - b2 * m_sin2[k], b2 * m_cos2[k] + a2 * m_sin2[k]};
    }
    InverseFft(z1, 6);
    InverseFft(z2, 6);
    double y1r[64], y1i[64], y2r[64], y2i[64];
    for (int n = 0; n < N / 8; ++n) {
      y1r[n] = z1[n].real() * m_cos2[n] - z1[n].imag() * m_sin2[n];
      y1i[n] = z1[n].imag() * m_cos2[n] + z1[n].real() * m_sin2[n];
      y2r[n] = z2[n].real() * m_cos2[n] - z2[n].imag() * m_sin2[n];
      y2i[n] = z2[n].imag() * m_cos2[n] + z2[n].real() * m_sin2[n];
    }
    for (int n = 0; n < N / 8; ++n) {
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
    // The old delay has to be read before the next line replaces it.
    pcm[n] = 2.0 * (x[n] + delay[n]);
    delay[n] = x[N / 2 + n];
  }
}
