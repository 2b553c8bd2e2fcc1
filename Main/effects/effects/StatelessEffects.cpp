#include "Main/effects/effects/StatelessEffects.h"

#include "Main/core/imageops/PictureFilters.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/effects/effects/FrameLock.h"
#include "Main/effects/effects/PixelEffects.h"
#include "Main/effects/effects/ScaleImageRect.h"
#include "Main/effects/kernels/BlendKernels.h"
#include "Main/effects/kernels/MirrorKernels.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

enum : int
{
    kZoomOut = 0,
    kZoomIn = 1,
    kDarken = 2,
    kBrighten = 3,
    kThreshold = 4,
    kGrey = 5,
    kFadeFirst = 9,
    kFadeLast = 12,
    kMirror = 13,
    kUpsideDown = 14,
    kHalfTurn = 15,
    kTurnRight = 16,
    kTurnLeft = 17,
    kEmboss = 18,
    kSoften = 19,
    kInvert = 20,
    kSepia = 21,
    kSharpen = 22,
};

void CopySource(CImageBase* source, CImageBase* destination)
{
    CFrameLock frame(source, destination);
    if (frame.ok)
        CopyFrame(frame, 1, 0);
}

// Types 0 and 1: the source rectangle inset by up to one eighth on every side (a 4/3 enlargement),
// the inset growing with the progress (zoom in) or shrinking (zoom out).
class CZoomEffect final : public CPictureEffect
{
public:
    explicit CZoomEffect(bool zoomIn) : in(zoomIn) {}

protected:
    void Draw(CImageBase* source, CImageBase* destination, int progress) override
    {
        const std::int64_t amount = in ? progress : kProgressEnd - progress;
        if (amount == 0) {
            CopySource(source, destination);
            return;
        }
        const int width = destination->width;
        const int height = destination->height;
        const int dx = static_cast<int>((amount * (width >> 3)) >> 8);
        const int dy = static_cast<int>((amount * (height >> 3)) >> 8);
        const int rect[4] = {dx, dy, width * 256 - dx, height * 256 - dy};
        ScaleImageRect(destination, source, rect);
    }

private:
    bool in;
};

// Types 2, 3 and 4: each colour byte through a table; the fourth byte keeps its value.
class CColourMapEffect final : public CPictureEffect
{
public:
    explicit CColourMapEffect(int type)
    {
        // Darken and brighten scale by 80 % and 120 % in 16.16 (52428 and 78643, truncated).
        const int factor = type == kDarken ? (80 << 16) / 100 : (120 << 16) / 100;
        for (int c = 0; c < 256; ++c)
            table[c] = static_cast<std::uint8_t>(type == kThreshold ? (c < 128 ? 0 : 255)
                                                                   : std::min(255, (c * factor) >> 16));
    }

protected:
    void Draw(CImageBase* source, CImageBase* destination, int) override
    {
        CFrameLock frame(source, destination);
        if (!frame.ok)
            return;
        for (int y = 0; y < frame.height; ++y) {
            const std::uint8_t* s = frame.Row(0, y);
            std::uint8_t* d = frame.Row(1, y);
            if (frame.bytes == 3) {
                for (int i = 0; i < 3 * frame.width; ++i)
                    d[i] = table[s[i]];
                continue;
            }
            for (int x = 0; x < frame.width; ++x, s += 4, d += 4) {
                d[0] = table[s[0]];
                d[1] = table[s[1]];
                d[2] = table[s[2]];
            }
        }
    }

private:
    std::array<std::uint8_t, 256> table{};
};

class CGreyEffect final : public CPictureEffect
{
protected:
    void Draw(CImageBase* source, CImageBase* destination, int) override { MakeGreyImage(source, destination); }
};

// Types 9 to 12: towards or away from black or white, the same at every processor level.
class CFadeEffect final : public CPictureEffect
{
public:
    explicit CFadeEffect(int type) : kind(type - kFadeFirst) {}

protected:
    void Draw(CImageBase* source, CImageBase* destination, int progress) override
    {
        CFrameLock frame(source, destination);
        if (!frame.ok)
            return;
        FadeRowKernel* kernel = g_fadeKernels[kind][CCpuInfo().level];
        for (int y = 0; y < frame.height; ++y)
            kernel(frame.Row(1, y), frame.Row(0, y), frame.width, frame.bytes, static_cast<std::uint32_t>(progress));
    }

private:
    int kind;
};

// Types 13, 14 and 15: the picture mirrored left to right, upside down, or both (a half turn).
class CMirrorEffect final : public CPictureEffect
{
public:
    explicit CMirrorEffect(int type) : across(type != kUpsideDown), down(type != kMirror) {}

protected:
    void Draw(CImageBase* source, CImageBase* destination, int) override
    {
        CFrameLock frame(source, destination);
        if (!frame.ok)
            return;
        MirrorRowKernel* mirror = g_mirrorRowKernels[CCpuInfo().level];
        for (int y = 0; y < frame.height; ++y) {
            const std::uint8_t* s = frame.Row(0, down ? frame.height - 1 - y : y);
            std::uint8_t* d = frame.Row(1, y);
            if (across)
                mirror(d, s, frame.width, frame.bytes);
            else
                std::memcpy(d, s, frame.RowBytes());
        }
    }

private:
    bool across;
    bool down;
};

// Types 16 and 17: a quarter turn, scaled back to the picture's own size. The turned picture is
// never made: the scaler takes its rows, the source's columns, a strip at a time.
class CQuarterTurnEffect final : public CPictureEffect
{
public:
    explicit CQuarterTurnEffect(bool clockwise) : right(clockwise) {}

protected:
    void Draw(CImageBase* source, CImageBase* destination, int) override { ScaleTurnedImage(destination, source, right); }

private:
    bool right;
};

// Types 18 to 22: the picture filters with fixed arguments. Sharpen and soften need a least size;
// below it the source is shown unchanged rather than leaving the destination with whatever frame it
// held before.
class CFilterEffect final : public CPictureEffect
{
public:
    explicit CFilterEffect(int filterType) : type(filterType) {}

protected:
    void Draw(CImageBase* source, CImageBase* destination, int) override
    {
        switch (type) {
        case kEmboss:
            ApplyEmboss(source, destination, 2);
            break;
        case kSoften:
            if (source->width < 9 || source->height < 9)
                CopySource(source, destination);
            else
                ApplySoften(source, destination, 1);
            break;
        case kInvert:
            InvertImage(source, destination);
            break;
        case kSepia:
            ApplySepia(source, destination);
            break;
        default:
            if (source->width < 16 || source->height < 16)
                CopySource(source, destination);
            else
                ApplySharpen(source, destination, 256);
            break;
        }
    }

private:
    int type;
};

} // namespace

std::unique_ptr<CPictureEffect> CreateStatelessEffect(int type)
{
    switch (type) {
    case kZoomOut:
    case kZoomIn:
        return std::make_unique<CZoomEffect>(type == kZoomIn);
    case kDarken:
    case kBrighten:
    case kThreshold:
        return std::make_unique<CColourMapEffect>(type);
    case kGrey:
        return std::make_unique<CGreyEffect>();
    case kMirror:
    case kUpsideDown:
    case kHalfTurn:
        return std::make_unique<CMirrorEffect>(type);
    case kTurnRight:
    case kTurnLeft:
        return std::make_unique<CQuarterTurnEffect>(type == kTurnRight);
    default:
        if (type >= kFadeFirst && type <= kFadeLast)
            return std::make_unique<CFadeEffect>(type);
        if (type >= kEmboss && type <= kSharpen)
            return std::make_unique<CFilterEffect>(type);
        return nullptr;
    }
}
