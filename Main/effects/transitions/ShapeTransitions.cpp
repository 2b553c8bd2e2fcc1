// The transitions that show, pixel by pixel, either the old or the new picture inside a growing
// shape: bands, cross, box, circles, diamond, blinds, triangle and wedge. Both pictures stay in place.

#include "Main/effects/transitions/TransitionKinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

struct SRun
{
    int first, last;  // columns [first, last)
};

// Draws output row y from `outside` with the columns of the runs from `inside`. Runs may overlap
// and reach past the row; they are clipped and merged here.
void PaintRow(const CFrameLock& frame, int y, std::vector<SRun>& runs, int inside, int outside)
{
    for (SRun& r : runs) {
        r.first = std::clamp(r.first, 0, frame.width);
        r.last = std::clamp(r.last, r.first, frame.width);
    }
    std::sort(runs.begin(), runs.end(), [](const SRun& a, const SRun& b) { return a.first < b.first; });
    std::uint8_t* out = frame.Row(kOut, y);
    const auto span = [&](int picture, int a, int b) {
        if (b > a)
            std::memcpy(out + static_cast<size_t>(a) * frame.bytes, frame.At(picture, a, y),
                        static_cast<size_t>(b - a) * frame.bytes);
    };
    int x = 0;
    for (const SRun& r : runs) {
        if (r.last <= x)
            continue;
        const int start = std::max(r.first, x);
        span(outside, x, start);
        span(inside, start, r.last);
        x = r.last;
    }
    span(outside, x, frame.width);
}

void PaintRow(const CFrameLock& frame, int y, int first, int last, int inside = kNew, int outside = kOld)
{
    std::vector<SRun> runs{{first, last}};
    PaintRow(frame, y, runs, inside, outside);
}

// The base for shapes drawn with the frame locked; `Shape` is called with a progress the family's
// own end rules left over.
class CShapeTransition : public CTransition
{
public:
    using CTransition::CTransition;

protected:
    // Whether progress 0 and progresses from `copyNewFrom` on are plain copies.
    virtual bool CopiesOldAtZero() const { return false; }
    virtual int CopyNewFrom() const { return 65537; }
    virtual void Shape(const CFrameLock& frame, int progress) = 0;

    void Draw(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress) override
    {
        if (progress <= 0 && CopiesOldAtZero()) {
            CopyWhole(output, oldPicture);
            return;
        }
        if (progress >= CopyNewFrom()) {
            CopyWhole(output, newPicture);
            return;
        }
        CFrameLock frame(oldPicture, newPicture, output);
        if (frame.ok)
            Shape(frame, progress);
    }
};

// Type 12: a horizontal band of the new picture opening from the middle.
class CBandOpenTransition final : public CShapeTransition
{
public:
    CBandOpenTransition() : CShapeTransition(0) {}

protected:
    void Shape(const CFrameLock& frame, int p) override
    {
        const int k = static_cast<int>((std::int64_t{frame.height} * p) >> 16);
        const int top = (frame.height - k) / 2;
        CopyFrameRows(frame, kOut, kOld, 0, top);
        CopyFrameRows(frame, kOut, kNew, top, top + k);
        CopyFrameRows(frame, kOut, kOld, top + k, frame.height);
    }
};

// Type 13: a vertical band of the new picture opening from the middle.
class CColumnOpenTransition final : public CShapeTransition
{
public:
    CColumnOpenTransition() : CShapeTransition(0) {}

protected:
    void Shape(const CFrameLock& frame, int p) override
    {
        const int k = static_cast<int>((std::int64_t{frame.width} * p) >> 16);
        const int left = (frame.width - k) / 2;
        for (int y = 0; y < frame.height; ++y)
            PaintRow(frame, y, left, left + k);
    }
};

// Types 14 and 19: a cross of two bars, or a box, of the new picture growing from the centre.
class CCrossOrBoxTransition final : public CShapeTransition
{
public:
    explicit CCrossOrBoxTransition(bool crossShape) : CShapeTransition(0), cross(crossShape) {}

protected:
    // On odd sizes the shape stops a row or column short of the edge; the last frame is the new picture.
    int CopyNewFrom() const override { return 65536; }

    void Shape(const CFrameLock& frame, int p) override
    {
        const int W = frame.width, H = frame.height;
        const int cx = static_cast<int>(std::int64_t{W} * p / 65536) >> 1;
        const int cy = static_cast<int>(std::int64_t{H} * p / 65536) >> 1;
        for (int y = 0; y < H; ++y) {
            const bool inBar = y >= H / 2 - cy && y < H / 2 + cy;
            if (cross && inBar)
                PaintRow(frame, y, 0, W);
            else if (cross || inBar)
                PaintRow(frame, y, W / 2 - cx, W / 2 + cx);
            else
                PaintRow(frame, y, 0, 0);
        }
    }

private:
    bool cross;
};

// The columns x of row y with (x - cx)^2 + (y - cy)^2 < r^2.
SRun CircleRun(int y, int cx, int cy, std::int64_t r)
{
    const std::int64_t dy = y - cy;
    const std::int64_t rest = r * r - dy * dy;
    if (rest <= 0)
        return {0, 0};
    std::int64_t d = static_cast<std::int64_t>(std::sqrt(static_cast<double>(rest)));
    while (d * d >= rest)
        --d;
    while ((d + 1) * (d + 1) < rest)
        ++d;
    return {static_cast<int>(std::max<std::int64_t>(cx - d, INT32_MIN / 2)),
            static_cast<int>(std::min<std::int64_t>(cx + d + 1, INT32_MAX / 2))};
}

// Types 21 and 22: one circle of the new picture about the centre, or four about the centres of
// the quarters.
class CCircleTransition final : public CShapeTransition
{
public:
    explicit CCircleTransition(bool fourCircles) : CShapeTransition(0), four(fourCircles) {}

protected:
    // The four circles leave the corners of small or odd-sized pictures uncovered at the end.
    int CopyNewFrom() const override { return 65536; }

    void Shape(const CFrameLock& frame, int p) override
    {
        const int W = frame.width, H = frame.height;
        std::vector<std::array<int, 2>> centres;
        std::int64_t r;
        if (four) {
            centres = {{W >> 2, H >> 2}, {3 * (W >> 2), H >> 2}, {W >> 2, 3 * (H >> 2)}, {3 * (W >> 2), 3 * (H >> 2)}};
            r = std::int64_t{p} * std::max(W >> 1, H >> 1) / 65536;
        }
        else {
            centres = {{W / 2, H / 2}};
            r = std::int64_t{p} * std::max(W, H) / 65536;
        }
        std::vector<SRun> runs;
        for (int y = 0; y < H; ++y) {
            runs.clear();
            for (const auto& c : centres)
                runs.push_back(CircleRun(y, c[0], c[1], r));
            PaintRow(frame, y, runs, kNew, kOld);
        }
    }

private:
    bool four;
};

// Types 15 and 16: a diamond of one picture over the other with a half-blended edge. Variant 0
// grows the new picture inside; variant 1 shrinks the old one inside.
class CDiamondTransition final : public CShapeTransition
{
public:
    explicit CDiamondTransition(int variantOfType) : CShapeTransition(variantOfType) {}

protected:
    bool CopiesOldAtZero() const override { return true; }
    int CopyNewFrom() const override { return 65535; }

    void Shape(const CFrameLock& frame, int p) override
    {
        const int W = frame.width, H = frame.height;
        const int inside = variant == 0 ? kNew : kOld;
        const int outside = variant == 0 ? kOld : kNew;
        const int b = static_cast<int>((std::int64_t{variant == 0 ? p : 65536 - p} * H) >> 16);
        const int g = H / 2;
        const double ratio = static_cast<double>(W) / H;
        for (int r = 0; r < H; ++r) {
            if (r < g - b || r > g + b) {
                PaintRow(frame, r, 0, 0, inside, outside);
                continue;
            }
            const int d = r <= g ? r - (g - b) : (g + b) - r;
            const int l = static_cast<int>(d * ratio);
            const int o = W / 2 - l;
            if (o <= 0) {
                PaintRow(frame, r, 0, W, inside, outside);
                continue;
            }
            PaintRow(frame, r, o, W / 2 + l, inside, outside);
            // Half of each picture on the two edge columns.
            const auto edge = [&](int x) {
                const std::uint8_t* s = frame.At(outside, x, r);
                const std::uint8_t* i = frame.At(inside, x, r);
                std::uint8_t* out = frame.At(kOut, x, r);
                for (int c = 0; c < 3; ++c)
                    out[c] = static_cast<std::uint8_t>(s[c] + ((i[c] - s[c]) >> 1));
            };
            edge(o - 1);
            if (l > 0)
                edge(o + 2 * l - 1);
        }
    }
};

// Types 23-26: 16 slats, each uncovering the new picture. Variants: 0 slats of rows opening from
// their top, 1 from their bottom; 2 slats of columns opening from their left, 3 from their right.
// Slat i spans rows (or columns) [i x size / 16, (i + 1) x size / 16), so slats cover the whole
// picture whatever its size.
class CBlindsTransition final : public CShapeTransition
{
public:
    explicit CBlindsTransition(int variantOfType) : CShapeTransition(variantOfType) {}

protected:
    bool CopiesOldAtZero() const override { return true; }
    int CopyNewFrom() const override { return 65535; }

    void Shape(const CFrameLock& frame, int p) override
    {
        constexpr int kSlats = 16;
        const bool rows = variant < 2;
        const bool fromStart = variant == 0 || variant == 2;
        const int size = rows ? frame.height : frame.width;
        // Each slat as runs of the old and the new picture, in order across the picture.
        struct SRunOf
        {
            int picture, first, last;
        };
        std::vector<SRunOf> runs;
        for (int i = 0; i < kSlats; ++i) {
            const int start = static_cast<int>(std::int64_t{i} * size / kSlats);
            const int end = static_cast<int>(std::int64_t{i + 1} * size / kSlats);
            const int k = static_cast<int>((std::int64_t{p} * (end - start)) >> 16);
            const int newFirst = fromStart ? start : end - k;
            const int newLast = fromStart ? start + k : end;
            runs.push_back({kOld, start, newFirst});
            runs.push_back({kNew, newFirst, newLast});
            runs.push_back({kOld, newLast, end});
        }
        if (rows) {
            for (const SRunOf& r : runs)
                CopyFrameRows(frame, kOut, r.picture, r.first, r.last);
            return;
        }
        for (int y = 0; y < frame.height; ++y)
            for (const SRunOf& r : runs)
                if (r.last > r.first)
                    std::memcpy(frame.At(kOut, r.first, y), frame.At(r.picture, r.first, y),
                                static_cast<size_t>(r.last - r.first) * frame.bytes);
    }
};

// A truncated double that stays within the ints the loops compare it with.
int TruncClamped(double v, int limit)
{
    return v >= limit ? limit : v <= -limit ? -limit : static_cast<int>(v);
}

// Types 27-30: an isosceles triangle of the new picture standing on one edge, its base angles
// growing to a quarter turn. Variants: base on the bottom (0), top (1), left (2), right (3) edge.
class CTriangleTransition final : public CShapeTransition
{
public:
    explicit CTriangleTransition(int variantOfType) : CShapeTransition(variantOfType) {}

protected:
    bool CopiesOldAtZero() const override { return true; }
    int CopyNewFrom() const override { return 65535; }

    void Shape(const CFrameLock& frame, int p) override
    {
        const int W = frame.width, H = frame.height;
        const double t = std::tan(p * std::numbers::pi / 131072);
        const double inverse = 1 / t;
        const int limit = std::max(W, H) + 1;
        if (variant < 2) {
            const int n = std::min(H, TruncClamped(W * t * 0.5, limit));
            for (int y = 0; y < H; ++y) {
                int k;  // distance from the base's far side
                if (variant == 0)
                    k = y >= H - n ? n - (y - (H - n)) : -1;
                else
                    k = y < n ? y : -1;
                if (k < 0) {
                    PaintRow(frame, y, 0, 0);
                    continue;
                }
                const int v = TruncClamped(k * inverse, limit);
                PaintRow(frame, y, v + 1, W - v);
            }
            return;
        }
        // Columns: the rows v < y < H - v of each column show the new picture; per row that is a
        // run of columns, since v only grows away from the base.
        std::vector<int> v(W, limit);
        if (variant == 2) {
            const int n = std::min(W, TruncClamped(H * t * 0.5, limit));
            for (int k = 0; k < n; ++k)
                v[k] = TruncClamped(k * inverse, limit);
        }
        else {
            const int g = std::max(0, W - TruncClamped(H * t * 0.5, limit));
            for (int k = 0; g + k < W; ++k)
                v[g + k] = TruncClamped((W - g - k) * inverse, limit);
        }
        std::vector<SRun> runs;
        for (int y = 0; y < H; ++y) {
            const int m = std::min(y, H - y);
            runs.clear();
            int x = 0;
            while (x < W) {
                while (x < W && v[x] >= m)
                    ++x;
                const int first = x;
                while (x < W && v[x] < m)
                    ++x;
                if (x > first)
                    runs.push_back({first, x});
            }
            PaintRow(frame, y, runs, kNew, kOld);
        }
    }
};

// Types 31-34: a wedge of the new picture opening from the middle of one edge. Variants: apex at
// the top (0), bottom (1), left (2), right (3).
class CWedgeTransition final : public CShapeTransition
{
public:
    explicit CWedgeTransition(int variantOfType) : CShapeTransition(variantOfType) {}

protected:
    int CopyNewFrom() const override { return 65535; }

    void Shape(const CFrameLock& frame, int p) override
    {
        const int W = frame.width, H = frame.height;
        const double t = std::tan(p * std::numbers::pi / 131072);
        const int limit = std::max(W, H) + 1;
        if (variant < 2) {
            for (int y = 0; y < H; ++y) {
                const int k = TruncClamped(t * (variant == 0 ? y : H - y), limit);
                PaintRow(frame, y, W / 2 - k + 1, W / 2 + k);
            }
            return;
        }
        std::vector<int> k(W);
        for (int x = 0; x < W; ++x)
            k[x] = TruncClamped(t * (variant == 2 ? x : W - x), limit);
        std::vector<SRun> runs;
        for (int y = 0; y < H; ++y) {
            const int m = std::abs(y - H / 2);
            runs.clear();
            for (int x = 0; x < W;) {
                while (x < W && k[x] <= m)
                    ++x;
                const int first = x;
                while (x < W && k[x] > m)
                    ++x;
                if (x > first)
                    runs.push_back({first, x});
            }
            PaintRow(frame, y, runs, kNew, kOld);
        }
    }
};

} // namespace

std::unique_ptr<CTransition> CreateShapeTransition(eTransitionFamily family, int variant)
{
    switch (family) {
    case eTransitionFamily::BandOpen:
        return std::make_unique<CBandOpenTransition>();
    case eTransitionFamily::ColumnOpen:
        return std::make_unique<CColumnOpenTransition>();
    case eTransitionFamily::Cross:
        return std::make_unique<CCrossOrBoxTransition>(true);
    case eTransitionFamily::Box:
        return std::make_unique<CCrossOrBoxTransition>(false);
    case eTransitionFamily::Circle:
        return std::make_unique<CCircleTransition>(false);
    case eTransitionFamily::FourCircles:
        return std::make_unique<CCircleTransition>(true);
    case eTransitionFamily::Diamond:
        return std::make_unique<CDiamondTransition>(variant);
    case eTransitionFamily::Blinds:
        return std::make_unique<CBlindsTransition>(variant);
    case eTransitionFamily::Triangle:
        return std::make_unique<CTriangleTransition>(variant);
    case eTransitionFamily::Wedge:
        return std::make_unique<CWedgeTransition>(variant);
    default:
        return nullptr;
    }
}
