// The transitions that blend the two pictures pixel by pixel: the cross-fade, the soft wipes, the
// zoom blend and the rotation.

#include "Main/core/util/CpuInfo.h"
#include "Main/effects/kernels/BlendKernels.h"
#include "Main/effects/kernels/RotateKernels.h"
#include "Main/effects/transitions/TransitionKinds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Type 20.
class CCrossFadeTransition final : public CTransition
{
public:
    CCrossFadeTransition() : CTransition(0) {}

protected:
    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress) override
    {
        if (progress >= 65535) {
            CopyWhole(output, newPicture);
            return;
        }
        CFrameLock frame(oldPicture, newPicture, output);
        if (!frame.ok)
            return;
        CrossFadeRowKernel* kernel = g_crossFadeKernels[CCpuInfo().level];
        for (int y = 0; y < frame.height; ++y)
            kernel(frame.Row(kOut, y), frame.Row(kOld, y), frame.Row(kNew, y), frame.width, frame.bytes,
                   static_cast<std::uint32_t>(progress));
    }
};

// Types 0-7: a straight boundary with a soft band of size / divisor between the pictures.
// Variants: 0 upward, 1 downward, 2 leftward, 3 rightward.
class CSoftWipeTransition final : public CTransition
{
public:
    CSoftWipeTransition(int variantOfType, int bandDivisor) : CTransition(variantOfType), divisor(bandDivisor) {}

    int divisor;

protected:
    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress) override
    {
        const CFrameLock frame = LockBetweenEnds(oldPicture, newPicture, output, progress, 65536);
        if (!frame.ok)
            return;
        const bool rows = variant < 2;
        const int size = rows ? frame.height : frame.width;
        const int band = size / divisor;
        const int half = band / 2;
        // The band runs [b, e); `lead` is the picture before it (rows above, columns left of it).
        int b, e, lead, trail;
        if (variant == 0 || variant == 2) {
            b = size - static_cast<int>((std::int64_t{progress} * (size + band)) >> 16);
            e = std::min(size, b + 2 * half);
            lead = kOld;
            trail = kNew;
        }
        else {
            e = static_cast<int>((std::int64_t{progress} * (size + band)) >> 16);
            b = e - 2 * half;
            e = std::min(e, size);
            lead = kNew;
            trail = kOld;
        }
        const int first = std::clamp(b, 0, size);
        const int last = std::clamp(e, first, size);
        // Across the band the lead picture gives way to the trail one.
        auto weight = [&](int i) { return static_cast<std::uint32_t>((std::int64_t{i - b} << 16) / band); };
        if (rows) {
            CopyFrameRows(frame, kOut, lead, 0, first);
            CrossFadeRowKernel* kernel = g_crossFadeKernels[CCpuInfo().level];
            for (int y = first; y < last; ++y)
                kernel(frame.Row(kOut, y), frame.Row(lead, y), frame.Row(trail, y), frame.width, frame.bytes, weight(y));
            CopyFrameRows(frame, kOut, trail, last, size);
            return;
        }
        CopyFrameColumns(frame, kOut, lead, 0, first);
        CopyFrameColumns(frame, kOut, trail, last, size);
        // The band's columns keep their weights down the picture (all below 65536: the band is
        // 2m <= L columns long).
        std::vector<std::uint16_t> weights(static_cast<size_t>(last - first));
        for (int x = first; x < last; ++x)
            weights[x - first] = static_cast<std::uint16_t>(weight(x));
        WeightedBlendRowKernel* blend = g_weightedBlendKernels[CCpuInfo().level];
        for (int y = 0; y < frame.height; ++y)
            blend(frame.At(kOut, first, y), frame.At(lead, first, y), frame.At(trail, first, y), weights.data(), last - first,
                  frame.bytes);
    }
};

// Types 17 and 18: one picture scaled about the centre and blended over the other, nearest
// neighbour. Variant 1 grows the new picture out of the centre while it fades in; variant 0 shrinks
// the old one into the centre while it fades out.
class CZoomBlendTransition final : public CTransition
{
public:
    explicit CZoomBlendTransition(int variantOfType) : CTransition(variantOfType) {}

protected:
    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress) override
    {
        const CFrameLock frame = LockBetweenEnds(oldPicture, newPicture, output, progress, 65535);
        if (!frame.ok)
            return;
        const bool grow = variant == 1;
        const double scale = (grow ? progress : 65536 - progress) / 65536.0;
        const int background = grow ? kOld : kNew;
        const int inner = grow ? kNew : kOld;
        const std::uint32_t o = static_cast<std::uint32_t>(grow ? 65536 - progress : progress);
        const int W = frame.width, H = frame.height;
        const int top = static_cast<int>((1 - scale) * H) >> 1;
        const int left = static_cast<int>((1 - scale) * W) >> 1;
        const int innerWidth = static_cast<int>(scale * W);
        const int innerHeight = static_cast<int>(scale * H);
        std::vector<int> column(std::max(innerWidth, 0));
        for (int i = 0; i < innerWidth; ++i)
            column[i] = std::min(W - 1, static_cast<int>((1 / scale) * i));
        for (int y = 0; y < H; ++y) {
            std::uint8_t* out = frame.Row(kOut, y);
            const std::uint8_t* back = frame.Row(background, y);
            if (y < top || y >= top + innerHeight) {
                std::copy_n(back, frame.RowBytes(), out);
                continue;
            }
            const std::uint8_t* source = frame.Row(inner, std::min(H - 1, static_cast<int>((1 / scale) * (y - top))));
            std::copy_n(back, static_cast<size_t>(left) * frame.bytes, out);
            const int right = left + innerWidth;
            std::copy_n(back + static_cast<size_t>(right) * frame.bytes, static_cast<size_t>(W - right) * frame.bytes,
                        out + static_cast<size_t>(right) * frame.bytes);
            for (int x = left; x < right; ++x) {
                const std::uint8_t* s = source + static_cast<size_t>(column[x - left]) * frame.bytes;
                const std::uint8_t* g = back + static_cast<size_t>(x) * frame.bytes;
                std::uint8_t* d = out + static_cast<size_t>(x) * frame.bytes;
                for (int c = 0; c < 3; ++c)
                    d[c] = BlendByte(s[c], g[c], o);
            }
        }
    }
};

// Types 35 and 36: the old picture turns one full turn while shrinking into the centre, and fades
// into the new one during the second half. Variant 0 turns one way, variant 1 the other.
class CRotateTransition final : public CTransition
{
public:
    explicit CRotateTransition(int variantOfType) : CTransition(variantOfType) {}

protected:
    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress) override
    {
        const CFrameLock frame = LockBetweenEnds(oldPicture, newPicture, output, progress, 65535);
        if (!frame.ok)
            return;
        const int W = frame.width, H = frame.height;
        const double s = (65536 - progress) / 65536.0;
        const double sign = variant == 0 ? 1.0 : -1.0;
        const double angle = sign * 2 * progress * std::numbers::pi / 65536;
        const double z = 1 - s;
        const int left = static_cast<int>(W * z) >> 1;
        const int top = static_cast<int>(H * z) >> 1;
        const int frameWidth = static_cast<int>(W * s);
        const int frameHeight = static_cast<int>(H * s);
        const double cosA = std::cos(angle), sinA = std::sin(angle);
        const double inverse = 1 / s;
        const bool fading = progress >= 32768;
        const std::uint32_t w = static_cast<std::uint32_t>(progress - 32768) << 1;  // the blend's >> 15 as >> 16
        const int hw = W >> 1, hh = H >> 1;
        STurnRow turn{cosA, sinA, 0, 0, inverse, hw, left, top, frameWidth, frameHeight, W, H, fading, w,
                      frame.Row(kOld, 0), frame.Pitch(kOld), frame.bytes};
        TurnRowKernel* kernel = g_turnRowKernels[CCpuInfo().level];
        for (int r = 0; r < H; ++r) {
            const int dy = r - hh;
            turn.baseX = -dy * sinA + hw;
            turn.baseY = dy * cosA + hh;
            std::uint8_t* out = frame.Row(kOut, r);
            const std::uint8_t* fresh = frame.Row(kNew, r);
            // Only the columns whose turned point can land in the frame are worked out pixel by
            // pixel; the rest of the row shows the new picture.
            double from = -1, to = W + 1;
            const bool some = Narrow(turn.baseX, cosA, left - 1, left + frameWidth, hw, from, to) &&
                              Narrow(turn.baseY, sinA, top - 1, top + frameHeight, hw, from, to);
            const int first = some ? std::clamp(static_cast<int>(std::floor(from)) - 1, 0, W) : W;
            const int last = some ? std::clamp(static_cast<int>(std::ceil(to)) + 2, first, W) : W;
            const size_t bytes = static_cast<size_t>(frame.bytes);
            std::memcpy(out, fresh, first * bytes);
            std::memcpy(out + last * bytes, fresh + last * bytes, (W - last) * bytes);
            kernel(out + first * bytes, fresh + first * bytes, turn, first, last);
        }
    }

private:
    // Narrows the columns [from, to] to those where base + (c - centre) x slope lies in (low,
    // high), a little widened so that rounding in the pixels' own arithmetic cannot reach past it.
    // False when no column can.
    static bool Narrow(double base, double slope, double low, double high, int centre, double& from, double& to)
    {
        constexpr double kSlack = 1e-6;
        low -= kSlack;
        high += kSlack;
        if (std::abs(slope) < 1e-9)
            return base > low - 1 && base < high + 1;
        double a = (low - base) / slope + centre, b = (high - base) / slope + centre;
        if (slope < 0)
            std::swap(a, b);
        from = std::max(from, a);
        to = std::min(to, b);
        return from <= to;
    }
};

} // namespace

std::unique_ptr<CTransition> CreateBlendTransition(eTransitionFamily family, int variant, int divisor)
{
    switch (family) {
    case eTransitionFamily::CrossFade:
        return std::make_unique<CCrossFadeTransition>();
    case eTransitionFamily::SoftWipe:
        return std::make_unique<CSoftWipeTransition>(variant, divisor);
    case eTransitionFamily::ZoomBlend:
        return std::make_unique<CZoomBlendTransition>(variant);
    case eTransitionFamily::Rotate:
        return std::make_unique<CRotateTransition>(variant);
    default:
        return nullptr;
    }
}
