#include "Main/media/audio/MpegAudioSynthesis.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "Main/media/audio/MpegAudioTables.h"

namespace {

struct SSynthesisTables {
  // cos((2k + 1) m pi / 64), row k, column m: the 32-point cosine part of the matrixing.
  alignas(16) float cosines[32][32];
  // The window as real numbers.
  alignas(16) float window[512];

  SSynthesisTables() {
    for (int k = 0; k < 32; ++k)
      for (int m = 0; m < 32; ++m)
        cosines[k][m] = static_cast<float>(std::cos((2 * k + 1) * m * std::numbers::pi / 64.0));
    for (int i = 0; i < 512; ++i)
      window[i] = static_cast<float>(MpegAudioTables::kSynthesisWindow[i] / 65536.0);
  }
};

const SSynthesisTables& Tables() {
  static const SSynthesisTables tables;
  return tables;
}

int16_t RoundAndClamp(float v) {
  // lrintf rounds to nearest with ties to even in the default rounding mode.
  if (!(v > -32768.5f))
    return -32768;
  if (v >= 32767.5f)
    return 32767;
  return static_cast<int16_t>(std::lrintf(v));
}

}  // namespace

CMpegAudioSynthesis::CMpegAudioSynthesis() {
  Tables();
  Reset();
}

void CMpegAudioSynthesis::Reset() {
  std::memset(m_history, 0, sizeof m_history);
  m_position = 0;
}

void CMpegAudioSynthesis::Run(const float (*samples)[32], int channels, int16_t* out, int stride) {
  const SSynthesisTables& t = Tables();
  for (int ch = 0; ch < channels; ++ch) {
    // X[m] = sum over k of S[k] cos((2k + 1) m pi / 64); silent sub-bands are common above the
    // allocation limit, so they are skipped.
    alignas(16) float x[32] = {};
    for (int k = 0; k < 32; ++k) {
      const float s = samples[ch][k];
      if (s == 0.0f)
        continue;
      const float* c = t.cosines[k];
      for (int m = 0; m < 32; ++m)
        x[m] += s * c[m];
    }
    // The matrixing N[i][k] = cos((16 + i)(2k + 1) pi / 64) over 64 rows reduces to X by the
    // symmetries of the cosine.
    alignas(16) float v[64];
    for (int i = 0; i < 16; ++i)
      v[i] = x[16 + i];
    v[16] = 0.0f;
    for (int i = 17; i < 48; ++i)
      v[i] = -x[48 - i];
    for (int i = 48; i < 64; ++i)
      v[i] = -x[i - 48];
    std::memcpy(m_history[ch][m_position], v, sizeof v);
    std::memcpy(m_history[ch][m_position + 16], v, sizeof v);

    // Window: U takes the first half of V from even-aged runs and the second half from odd-aged
    // ones, so out[j] = sum over age n of D[32n + j] * V(age n)[32 (n & 1) + j].
    alignas(16) float acc[32] = {};
    for (int n = 0; n < 16; ++n) {
      const float* d = t.window + 32 * n;
      const float* h = m_history[ch][m_position + n] + 32 * (n & 1);
      for (int j = 0; j < 32; ++j)
        acc[j] += d[j] * h[j];
    }
    for (int j = 0; j < 32; ++j)
      out[ch + j * stride] = RoundAndClamp(acc[j]);
  }
  m_position = (m_position + 15) & 15;
}
