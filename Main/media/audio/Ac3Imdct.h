// Inverse transform of AC-3 (ATSC A/52 7.9.4): 256 coefficients to 256 PCM samples, windowed and
// overlapped with the previous block, in double precision. Internal to the media library.
#pragma once

class CAc3Imdct {
public:
  // cpuLevel (an eCpuLevel) picks the kernel Run uses; every kernel gives the plain member's
  // results bit for bit. The SSE2 kernel runs its FFT and post-twiddle, and long blocks whole,
  // with AVX2 where the processor has it, unless allowAvx2 is false.
  explicit CAc3Imdct(int cpuLevel, bool allowAvx2 = true);

  // Whether this processor runs the AVX2 parts (x86 only; false elsewhere).
  static bool Avx2Supported();

  // blockSwitch 0: one 512-sample transform; 1: two interleaved 256-sample transforms.
  // coefficients[256] in; delay[256] is the overlap kept between blocks; pcm[256] out.
  void Run(const double* coefficients, int blockSwitch, double* delay, double* pcm) const {
    m_kernel(*this, coefficients, blockSwitch, delay, pcm);
  }
  void RunPlain(const double* coefficients, int blockSwitch, double* delay, double* pcm) const;

  // Whether RunMixedLong is there: it takes a mix of channels into the transform's first pass
  // (AVX2 long blocks) instead of a pass of its own before it.
  bool MixesLongBlocks() const { return m_avx2; }
  // A long block (block switch 0) of the sum over i < count (1-3) of weights[i] x channels[i][k],
  // added from the first as a separate mix would. Only where MixesLongBlocks says so (x86-64 only).
  void RunMixedLong(const double* const* channels, const double* weights, int count, double* delay,
                    double* pcm) const;

  // The window of Table 7.33 (Kaiser-Bessel-derived, alpha 5), first half of 512 samples.
  const double* Window() const { return m_window; }

  using Kernel = void(const CAc3Imdct&, const double*, int, double*, double*);
  friend Kernel Ac3ImdctRunSse2;

private:
  // z[n] = sum over k of Z[k] e^(+j 2 pi k n / size) for size 64 or 128, on input already in
  // bit-reversed order; real and imaginary parts in separate arrays.
  void InverseFft(double* re, double* im, int log2Size) const;
  void InverseFftSse2(double* re, double* im, int log2Size) const;  // x86 only
  // AVX2 only: call where m_avx2 says so. Arrays 32-byte aligned.
  void InverseFftAvx2(double* re, double* im, int log2Size) const;
  static void PostTwiddleAvx2(const double* zr, const double* zi, const double* c, const double* s, double* yr,
                              double* yi, int count);
  // AVX2 only: the whole transform of one 512-sample block (block switch 0), any alignment.
  void RunLongAvx2(const double* coefficients, double* delay, double* pcm) const;
  // The same with the coefficients of each pre-twiddle step from input(k) (Ac3ImdctAvx2.cpp).
  template <class Input>
  void RunLongAvx2(Input input, double* delay, double* pcm) const;

  Kernel* m_kernel;
  bool m_avx2 = false;
  alignas(32) double m_window[256];
  alignas(32) double m_windowReversed[256];    // m_window[255 - n]
  alignas(32) double m_cos1[128], m_sin1[128];  // -cos, -sin of (8k + 1) pi / 2048
  alignas(32) double m_cos2[64], m_sin2[64];    // -cos, -sin of (8k + 1) pi / 1024
  // Twiddles e^(+j 2 pi k / (2 half)) of the stages with half = 4, 8, 16, 32, 64, each stage's
  // run contiguous from offset half - 4 so the butterfly loops read them in step.
  alignas(32) double m_twiddleCos[124], m_twiddleSin[124];
  unsigned char m_reverse128[128];
  unsigned char m_reverse64[64];
};
