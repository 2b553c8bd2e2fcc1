// The transitions that move or scale the pictures: covers and pushes (whole rows and runs moved),
// stretches, squeezes, corner boxes, quadrants and split slides (rectangles placed or scaled).

#include "Main/core/image/ImageView.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/effects/effects/ScaleImageRect.h"
#include "Main/effects/transitions/TransitionKinds.h"

#include <algorithm>
#include <cstring>

namespace {

// Copies a w x h block of `from` at (sx, sy) to the output at (dx, dy).
void CopyBlock(const CFrameLock& frame, int from, int dx, int dy, int sx, int sy, int w, int h)
{
    if (w <= 0 || h <= 0)
        return;
    const size_t n = static_cast<size_t>(w) * frame.bytes;
    for (int y = 0; y < h; ++y)
        std::memcpy(frame.At(kOut, dx, dy + y), frame.At(from, sx, sy + y), n);
}

// Types 8-11: the new picture slides in over the old one. Variants: from the bottom (0), the top
// (1), the right (2), the left (3).
class CCoverTransition final : public CTransition
{
public:
    explicit CCoverTransition(int variantOfType) : CTransition(variantOfType) {}

protected:
    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int p) override
    {
        CFrameLock frame(oldPicture, newPicture, output);
        if (!frame.ok)
            return;
        const int W = frame.width, H = frame.height;
        const int k = static_cast<int>((std::int64_t{variant < 2 ? H : W} * p) >> 16);
        switch (variant) {
        case 0:
            CopyBlock(frame, kOld, 0, 0, 0, 0, W, H - k);
            CopyBlock(frame, kNew, 0, H - k, 0, 0, W, k);
            break;
        case 1:
            CopyBlock(frame, kNew, 0, 0, 0, H - k, W, k);
            CopyBlock(frame, kOld, 0, k, 0, k, W, H - k);
            break;
        case 2:
            CopyBlock(frame, kOld, 0, 0, 0, 0, W - k, H);
            CopyBlock(frame, kNew, W - k, 0, 0, 0, k, H);
            break;
        default:
            CopyBlock(frame, kNew, 0, 0, W - k, 0, k, H);
            CopyBlock(frame, kOld, k, 0, k, 0, W - k, H);
            break;
        }
    }
};

// Types 37-40: the new picture pushes the old one out. Variants: new from the left (0), the right
// (1), the top (2), the bottom (3).
class CPushTransition final : public CTransition
{
public:
    explicit CPushTransition(int variantOfType) : CTransition(variantOfType) {}

protected:
    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int p) override
    {
        const CFrameLock frame = LockBetweenEnds(oldPicture, newPicture, output, p, 65536);
        if (!frame.ok)
            return;
        const int W = frame.width, H = frame.height;
        const int k = static_cast<int>((std::int64_t{variant < 2 ? W : H} * p) >> 16);
        switch (variant) {
        case 0:
            CopyBlock(frame, kNew, 0, 0, W - k, 0, k, H);
            CopyBlock(frame, kOld, k, 0, 0, 0, W - k, H);
            break;
        case 1:
            CopyBlock(frame, kOld, 0, 0, k, 0, W - k, H);
            CopyBlock(frame, kNew, W - k, 0, 0, 0, k, H);
            break;
        case 2:
            CopyBlock(frame, kNew, 0, 0, 0, H - k, W, k);
            CopyBlock(frame, kOld, 0, k, 0, 0, W, H - k);
            break;
        default:
            CopyBlock(frame, kOld, 0, 0, 0, k, W, H - k);
            CopyBlock(frame, kNew, 0, H - k, 0, 0, W, k);
            break;
        }
    }
};

struct SRect
{
    int left, top, right, bottom;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
};

// The families that place rectangles of the pictures into rectangles of the output, copying where
// the sizes agree and scaling where they do not. Progress 0 and 65536 are plain copies.
class CPlacingTransition : public CTransition
{
public:
    using CTransition::CTransition;

protected:
    // Draws the output for a progress strictly between the ends; answers false when the frame is
    // already the new picture.
    virtual bool Layout(int p) = 0;

    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int p) override
    {
        if (p <= 0) {
            CopyWhole(output, oldPicture);
            return;
        }
        pictures[kOld] = oldPicture;
        pictures[kNew] = newPicture;
        out = output;
        W = output->width;
        H = output->height;
        if (p >= 65536 || !Layout(p))
            CopyWhole(output, newPicture);
    }

    // Draws rectangle `from` of the picture into rectangle `to` of the output.
    void Place(int picture, SRect from, SRect to) const
    {
        if (from.Empty() || to.Empty())
            return;
        CImageBase* source = pictures[picture];
        if (from.Width() == to.Width() && from.Height() == to.Height()) {
            const RECT r{from.left, from.top, from.right, from.bottom};
            CImageView view(source, &r);
            PasteImage(out, to.left, to.top, &view, nullptr);
            return;
        }
        const RECT r{to.left, to.top, to.right, to.bottom};
        CImageView target(out, &r);
        const int scaled[4] = {from.left * 256, from.top * 256, from.right * 256, from.bottom * 256};
        ScaleImageRect(&target, source, scaled);
    }
    void PlaceWhole(int picture, SRect to) const { Place(picture, {0, 0, W, H}, to); }
    // The side the pictures move along: the width for variants 0 and 1, the height for 2 and 3.
    int Side() const { return variant < 2 ? W : H; }
    // How far along that side the progress has come.
    int Travelled(int p) const { return static_cast<int>((std::int64_t{Side()} * p) >> 16); }
    // The same rectangle of the picture, unmoved.
    void Keep(int picture, SRect r) const { Place(picture, r, r); }

    int W = 0;
    int H = 0;

private:
    CImageBase* pictures[2] = {};
    CImageBase* out = nullptr;
};

// Types 41-44: the new picture squeezes the old one aside, both scaled whole. Variants: new from
// the left (0), the right (1), the top (2), the bottom (3).
class CStretchTransition final : public CPlacingTransition
{
public:
    explicit CStretchTransition(int variantOfType) : CPlacingTransition(variantOfType) {}

protected:
    bool Layout(int p) override
    {
        const int k = Travelled(p);
        if (k >= Side())
            return false;
        switch (variant) {
        case 0:
            PlaceWhole(kNew, {0, 0, k, H});
            PlaceWhole(kOld, {k, 0, W, H});
            break;
        case 1:
            PlaceWhole(kNew, {W - k, 0, W, H});
            PlaceWhole(kOld, {0, 0, W - k, H});
            break;
        case 2:
            PlaceWhole(kNew, {0, 0, W, k});
            PlaceWhole(kOld, {0, k, W, H});
            break;
        default:
            PlaceWhole(kNew, {0, H - k, W, H});
            PlaceWhole(kOld, {0, 0, W, H - k});
            break;
        }
        return true;
    }
};

// Types 45-48. Variants 0 and 2: the new picture opens at the centre line, pressing the old one's
// halves outward; 1 and 3: the new picture's halves close in from both sides over the squeezed old
// one. 0 and 1 work across, 2 and 3 down.
class CSqueezeTransition final : public CPlacingTransition
{
public:
    explicit CSqueezeTransition(int variantOfType) : CPlacingTransition(variantOfType) {}

protected:
    bool Layout(int p) override
    {
        const int k = Travelled(p);
        if (k >= Side())
            return false;
        switch (variant) {
        case 0: {
            const int m = (W - k) / 2;
            Place(kOld, {0, 0, W / 2, H}, {0, 0, m, H});
            PlaceWhole(kNew, {m, 0, W - m, H});
            Place(kOld, {W / 2, 0, W, H}, {W - m, 0, W, H});
            break;
        }
        case 1:
            Place(kNew, {0, 0, W / 2, H}, {0, 0, k / 2, H});
            PlaceWhole(kOld, {k / 2, 0, W - k / 2, H});
            Place(kNew, {W / 2, 0, W, H}, {W - k / 2, 0, W, H});
            break;
        case 2: {
            const int m = (H - k) / 2;
            Place(kOld, {0, 0, W, H / 2}, {0, 0, W, m});
            PlaceWhole(kNew, {0, m, W, H - m});
            Place(kOld, {0, H / 2, W, H}, {0, H - m, W, H});
            break;
        }
        default:
            Place(kNew, {0, 0, W, H / 2}, {0, 0, W, k / 2});
            PlaceWhole(kOld, {0, k / 2, W, H - k / 2});
            Place(kNew, {0, H / 2, W, H}, {0, H - k / 2, W, H});
            break;
        }
        return true;
    }
};

// Types 49-52: the whole new picture scaled into a box growing from a corner over the unmoved old
// one. Variants: bottom-left (0), bottom-right (1), top-left (2), top-right (3).
class CCornerBoxTransition final : public CPlacingTransition
{
public:
    explicit CCornerBoxTransition(int variantOfType) : CPlacingTransition(variantOfType) {}

protected:
    bool Layout(int p) override
    {
        const int kx = static_cast<int>((std::int64_t{W} * p) >> 16);
        const int ky = static_cast<int>((std::int64_t{H} * p) >> 16);
        if (kx >= W && ky >= H)
            return false;
        switch (variant) {
        case 0:
            PlaceWhole(kNew, {0, H - ky, kx, H});
            Keep(kOld, {0, 0, W, H - ky});
            Keep(kOld, {kx, H - ky, W, H});
            break;
        case 1:
            PlaceWhole(kNew, {W - kx, H - ky, W, H});
            Keep(kOld, {0, 0, W, H - ky});
            Keep(kOld, {0, H - ky, W - kx, H});
            break;
        case 2:
            PlaceWhole(kNew, {0, 0, kx, ky});
            Keep(kOld, {0, ky, W, H});
            Keep(kOld, {kx, 0, W, ky});
            break;
        default:
            PlaceWhole(kNew, {W - kx, 0, W, ky});
            Keep(kOld, {0, ky, W, H});
            Keep(kOld, {0, 0, W - kx, ky});
            break;
        }
        return true;
    }
};

// Types 53 and 54: the quarters of one picture move between the corners and the centre, the other
// picture unmoved in the margins. Variant 0: the old quarters slide into the centre; variant 1: the
// new quarters come out of it.
class CQuadrantsTransition final : public CPlacingTransition
{
public:
    explicit CQuadrantsTransition(int variantOfType) : CPlacingTransition(variantOfType) {}

protected:
    bool Layout(int p) override
    {
        const int hw = W / 2, hh = H / 2;
        const int sx = static_cast<int>((std::int64_t{p} * W) >> 17);
        const int sy = static_cast<int>((std::int64_t{p} * H) >> 17);
        if (sx >= hw && sy >= hh)
            return false;
        const int moving = variant == 0 ? kOld : kNew;
        const int still = variant == 0 ? kNew : kOld;
        // The quarters' inset from the corners and the width of the margins.
        const int dx = variant == 0 ? sx : (W >> 1) - sx;
        const int dy = variant == 0 ? sy : (H >> 1) - sy;
        Place(moving, {0, 0, hw - dx, hh - dy}, {dx, dy, hw, hh});
        Place(moving, {hw + dx, 0, W, hh - dy}, {hw, dy, W - dx, hh});
        Place(moving, {0, hh + dy, hw - dx, H}, {dx, hh, hw, H - dy});
        Place(moving, {hw + dx, hh + dy, W, H}, {hw, hh, W - dx, H - dy});
        Keep(still, {0, 0, W, dy});
        Keep(still, {0, H - dy, W, H});
        Keep(still, {0, dy, dx, H - dy});
        Keep(still, {W - dx, dy, W, H - dy});
        return true;
    }
};

// Types 55-58. Variants 0 and 2: the new picture's outer strips open out of the centre line over
// the unmoved old picture; 1 and 3: the old picture's halves slide into the centre line over the
// unmoved new one. 0 and 1 work across, 2 and 3 down.
class CSplitSlideTransition final : public CPlacingTransition
{
public:
    explicit CSplitSlideTransition(int variantOfType) : CPlacingTransition(variantOfType) {}

protected:
    bool Layout(int p) override
    {
        const int k = static_cast<int>((std::int64_t{p} * (variant < 2 ? W : H)) >> 17);
        if (k >= (variant < 2 ? W / 2 : H / 2))
            return false;
        const int hw = W / 2, hh = H / 2;
        switch (variant) {
        case 0:
            Keep(kOld, {0, 0, hw - k, H});
            Place(kNew, {0, 0, k, H}, {hw - k, 0, hw, H});
            Place(kNew, {W - k, 0, W, H}, {hw, 0, hw + k, H});
            Keep(kOld, {hw + k, 0, W, H});
            break;
        case 1:
            Keep(kNew, {0, 0, k, H});
            Place(kOld, {0, 0, hw - k, H}, {k, 0, hw, H});
            Place(kOld, {hw + k, 0, W, H}, {hw, 0, W - k, H});
            Keep(kNew, {W - k, 0, W, H});
            break;
        case 2:
            Keep(kOld, {0, 0, W, hh - k});
            Place(kNew, {0, 0, W, k}, {0, hh - k, W, hh});
            Place(kNew, {0, H - k, W, H}, {0, hh, W, hh + k});
            Keep(kOld, {0, hh + k, W, H});
            break;
        default:
            Keep(kNew, {0, 0, W, k});
            Place(kOld, {0, 0, W, hh - k}, {0, k, W, hh});
            Place(kOld, {0, hh + k, W, H}, {0, hh, W, H - k});
            Keep(kNew, {0, H - k, W, H});
            break;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<CTransition> CreateMovingTransition(eTransitionFamily family, int variant)
{
    switch (family) {
    case eTransitionFamily::Cover:
        return std::make_unique<CCoverTransition>(variant);
    case eTransitionFamily::Push:
        return std::make_unique<CPushTransition>(variant);
    case eTransitionFamily::Stretch:
        return std::make_unique<CStretchTransition>(variant);
    case eTransitionFamily::Squeeze:
        return std::make_unique<CSqueezeTransition>(variant);
    case eTransitionFamily::CornerBox:
        return std::make_unique<CCornerBoxTransition>(variant);
    case eTransitionFamily::Quadrants:
        return std::make_unique<CQuadrantsTransition>(variant);
    default:
        return std::make_unique<CSplitSlideTransition>(variant);
    }
}
