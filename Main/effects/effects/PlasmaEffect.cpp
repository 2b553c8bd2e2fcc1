#include "Main/effects/effects/AnimatedEffects.h"

#include "Main/core/util/CpuInfo.h"
#include "Main/effects/effects/FrameLock.h"
#include "Main/effects/kernels/AnimationKernels.h"

#include <cmath>
#include <cstdlib>

namespace {

// A little below 2 pi / 128: the table holds a bit more than two periods.
constexpr double kCosineStep = 0.04908734375;
constexpr double kCosineAmplitude = 30.0;

struct SKey
{
    int red, green, blue;
};
constexpr SKey kBlack{0, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 255, 0}, kCyan{0, 255, 255};
// Eight gradients of 32 entries each.
constexpr SKey kGradients[8][2] = {{kBlack, kBlue}, {kBlue, kGreen}, {kGreen, kCyan}, {kCyan, kCyan},
                                   {kCyan, kCyan},  {kCyan, kGreen}, {kGreen, kBlue}, {kBlue, kBlack}};

// n x d / 32 rounded to the nearest, as the system's MulDiv rounds.
int MulDiv32(int n, int d)
{
    return (n * d + 16) / 32;
}

int Step(int a, int b, int n)
{
    return a + (b >= a ? MulDiv32(n, b - a) : -MulDiv32(n, a - b));
}

// Increments of the phases per column, per row and per frame (bytes, wrapping).
constexpr std::uint8_t kColumnStep2 = 1, kColumnStep3 = 2;
constexpr std::uint8_t kRowStep0 = 1, kRowStep1 = 2;
constexpr std::int8_t kFrameStep[4] = {1, -2, -1, 3};

} // namespace

void CPlasmaEffect::Build(int width, int height)
{
    Release();
    fieldWidth = width;
    fieldHeight = height;
    field.assign(static_cast<size_t>(width) * height, 0);
    for (int i = 0; i < 256; ++i)
        cosine[i] = static_cast<int>(std::cos(i * kCosineStep) * kCosineAmplitude);
    for (int g = 0; g < 8; ++g)
        for (int n = 0; n < 32; ++n) {
            std::uint8_t* p = &palette[static_cast<size_t>(g * 32 + n) * 4];
            const SKey a = kGradients[g][0], b = kGradients[g][1];
            p[0] = static_cast<std::uint8_t>(Step(a.blue, b.blue, n));
            p[1] = static_cast<std::uint8_t>(Step(a.green, b.green, n));
            p[2] = static_cast<std::uint8_t>(Step(a.red, b.red, n));
            p[3] = 0;
        }
    phase.fill(0);
    start.fill(0);
    prepared = 1;
    Generate();
}

void CPlasmaEffect::Release()
{
    field = {};
    fieldWidth = fieldHeight = 0;
    prepared = 0;
}

// Each value is cos[p0] + cos[p1] of its row plus cos[p2] + cos[p3] of its column, as the phases
// restart on every row: the column part is made once per field.
void CPlasmaEffect::Generate()
{
    columnPart.resize(static_cast<size_t>(fieldWidth));
    phase[2] = start[2];
    phase[3] = start[3];
    for (int x = 0; x < fieldWidth; ++x) {
        columnPart[x] = cosine[phase[2]] + cosine[phase[3]];
        phase[2] = static_cast<std::uint8_t>(phase[2] + kColumnStep2);
        phase[3] = static_cast<std::uint8_t>(phase[3] + kColumnStep3);
    }
    phase[0] = start[0];
    phase[1] = start[1];
    std::uint8_t* value = field.data();
    for (int y = 0; y < fieldHeight; ++y, value += fieldWidth) {
        const int rowPart = cosine[phase[0]] + cosine[phase[1]];
        for (int x = 0; x < fieldWidth; ++x)
            value[x] = static_cast<std::uint8_t>(rowPart + columnPart[x]);
        phase[0] = static_cast<std::uint8_t>(phase[0] + kRowStep0);
        phase[1] = static_cast<std::uint8_t>(phase[1] + kRowStep1);
    }
    for (int i = 0; i < 4; ++i)
        start[i] = static_cast<std::uint8_t>(start[i] + kFrameStep[i]);
}

void CPlasmaEffect::Advance(const CFrameLock& frame)
{
    // Field row i is picture row height - 1 - i.
    PaletteBlendRowKernel* blend = g_paletteBlendRowKernels[CCpuInfo().level];
    for (int i = 0; i < frame.height; ++i)
        blend(frame.Row(1, frame.height - 1 - i), frame.Row(0, frame.height - 1 - i),
              &field[static_cast<size_t>(i) * fieldWidth], palette.data(), frame.width, frame.bytes);
    Generate();
}
