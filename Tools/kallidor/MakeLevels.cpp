// Makes the face-search library's cascade levels and its "Kallidor.cfg" from OpenCV's frontal-face
// Haar cascade, re-fitted to the library's detector on face and non-face samples.
//
// The library's features differ from OpenCV's in three ways, and each weak classifier is re-fitted
// rather than copied:
// - thresholds are fixed per window size, with no normalisation by the window's standard
//   deviation: each threshold is chosen on the samples so that the stump decides as OpenCV's does;
// - three stripes side by side are weighted 1, 2, 1 over widths g, 2g, g instead of equal thirds,
//   and there are no stacked stripes: candidates of the library's kinds near the original feature
//   are tried and the one that agrees best with OpenCV's decision is kept;
// - a level accepts when its sum is at least 0: the stage threshold is spread over the weights,
//   after it has been set again so that the level keeps the face samples that reach it.
// Further levels of our own are then boosted on the windows the cascade still takes for faces.
//
// usage: kallidor_levels CASCADE LFW_NPY OUT_DIR [--scan PICTURE]... [--held-out PICTURE]...
//                        [--portrait PICTURE]... NEGATIVE...
// NEGATIVE pictures hold no face; --scan pictures may hold faces and are only scanned, with OpenCV
// labelling each window; --held-out pictures hold no face and are only measured; --portrait pictures
// are head-and-shoulders portraits of one person, their face windows joining the face samples. PNG
// or JPEG.

#include "HaarCascade.h"
#include "Samples.h"

#include "Components/Kallidor/FaceLevel.h"
#include "Components/Kallidor/FaceSearch.h"
#include "Components/Kallidor/IntegralImage.h"
#include "Components/Kallidor/SkinColour.h"
#include "Components/Kallidor/LevelFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace
{
double Seconds()
{
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Calls work(0 .. count-1) on all processors; each index is handed out once.
template <typename Work>
void ForEachIndex(size_t count, Work work)
{
    std::atomic<size_t> next{0};
    auto worker = [&] {
        for (size_t k = next++; k < count; k = next++)
            work(k);
    };
    std::vector<std::thread> threads;
    const unsigned extra = std::max(1u, std::thread::hardware_concurrency()) - 1;
    for (unsigned t = 0; t < extra; ++t)
        threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads)
        t.join();
}

// Face images 0..kFitFaces-1 of the LFW subset fit the levels; the rest are kept for measuring.
constexpr int kFitFaces = 70;
constexpr int kFaceCount = 100;
constexpr int kPositivesPerFace = 20;
// Face windows taken from each portrait, each with its mirror image.
constexpr int kPositivesPerPortrait = 10;
// Random non-face windows for fitting the converted levels, shared among the non-face pictures.
constexpr int kNegativesTotal = 8400;
// Fraction of the face samples reaching a level that the level may reject.
constexpr double kStageLoss = 0.002;
constexpr int kMaxFalseFacesPerImage = 100;
// Levels trained after the converted ones, on the windows the cascade still mistakes for faces.
constexpr int kExtraStages = 60;
constexpr int kMaxRounds = 200;
constexpr double kExtraStageLoss = 0.0015;
constexpr double kExtraStageNegativePass = 0.3;
constexpr size_t kMaxHardNegatives = 5000;
constexpr size_t kMaxWindowsPerSize = 40;
// Geometries drawn at random from all of the library's kinds, beside those nearest OpenCV's features.
constexpr size_t kRandomPoolFeatures = 4000;
// Scan steps: 1 pixel below window-size index kStepLow (none: every size starts at 2, as dense as
// OpenCV scans its smallest windows), 3 from kStepHigh on, 2 between.
constexpr int kStepLow = 0;
constexpr int kStepHigh = 7;
// Photographs are decoded at a half, quarter or eighth of their size until they fit this side.
constexpr int kMaxPictureSide = 700;

struct SSample
{
    SWindow pixels{};
    std::unique_ptr<CIntegralImage> integral;
    double normaliser = 1.0;   // OpenCV's: inner area x standard deviation
};

SSample MakeSample(const SWindow& pixels)
{
    SSample s;
    s.pixels = pixels;
    s.integral = std::make_unique<CIntegralImage>(kSampleSide, kSampleSide);
    s.integral->Fill(pixels.data(), kSampleSide);
    // OpenCV normalises over the window less a one-pixel margin.
    double sum = 0, squares = 0;
    for (int y = 1; y < kSampleSide - 1; ++y)
        for (int x = 1; x < kSampleSide - 1; ++x)
        {
            const double v = pixels[static_cast<size_t>(y) * kSampleSide + x];
            sum += v;
            squares += v * v;
        }
    const double area = (kSampleSide - 2) * (kSampleSide - 2);
    const double nf = area * squares - sum * sum;
    s.normaliser = nf > 0 ? std::sqrt(nf) : 1.0;
    return s;
}

class CTeacher
{
public:
    explicit CTeacher(const CHaarCascade& cascade) : m_cascade(cascade) {}

    double Value(int feature, const SSample& s) const
    {
        double v = 0;
        for (const SHaarRect& r : m_cascade.features[static_cast<size_t>(feature)])
            v += r.weight * s.integral->Box(r.x - 1, r.y - 1, r.x + r.w - 1, r.y + r.h - 1);
        return v;
    }
    bool Left(const SHaarWeak& w, const SSample& s) const { return Value(w.feature, s) < w.threshold * s.normaliser; }
    bool Accepts(const SSample& s) const
    {
        for (const SHaarStage& stage : m_cascade.stages)
        {
            double sum = 0;
            for (const SHaarWeak& w : stage.weak)
                sum += Left(w, s) ? w.left : w.right;
            if (sum < stage.threshold)
                return false;
        }
        return true;
    }

private:
    const CHaarCascade& m_cascade;
};

// --- Library features near an OpenCV feature ------------------------------------------------------

SFaceFeature TwoBoxesSideBySide(int left, int mid, int right, int top, int bottom)
{
    SFaceFeature f;
    f.type = eFeatureTwoBoxes;
    const int16_t xs[3] = {static_cast<int16_t>(left), static_cast<int16_t>(mid), static_cast<int16_t>(right)};
    for (int i = 0; i < 6; ++i)
    {
        f.x[i] = xs[i % 3];
        f.y[i] = static_cast<int16_t>(i < 3 ? top : bottom);
    }
    return f;
}

SFaceFeature TwoBoxesStacked(int left, int right, int top, int mid, int bottom)
{
    SFaceFeature f;
    f.type = eFeatureTwoBoxes;
    const int16_t ys[3] = {static_cast<int16_t>(top), static_cast<int16_t>(mid), static_cast<int16_t>(bottom)};
    for (int i = 0; i < 6; ++i)
    {
        f.x[i] = static_cast<int16_t>(i < 3 ? left : right);
        f.y[i] = ys[i % 3];
    }
    return f;
}

SFaceFeature Stripes(int X, int g, int top, int bottom)
{
    SFaceFeature f;
    f.type = eFeatureStripes;
    const int xs[4] = {X - g, X, X + 2 * g, X + 3 * g};
    for (int i = 0; i < 8; ++i)
    {
        f.x[i] = static_cast<int16_t>(xs[i % 4]);
        f.y[i] = static_cast<int16_t>(i < 4 ? top : bottom);
    }
    return f;
}

SFaceFeature Checker(int left, int centreX, int right, int top, int centreY, int bottom)
{
    SFaceFeature f;
    f.type = eFeatureChecker;
    const int xs[3] = {left, centreX, right};
    const int ys[3] = {top, centreY, bottom};
    for (int i = 0; i < 9; ++i)
    {
        f.x[i] = static_cast<int16_t>(xs[i % 3]);
        f.y[i] = static_cast<int16_t>(ys[i / 3]);
    }
    return f;
}

// Rectangles are in samples (x, y, w, h); the library's geometry is in points, one before the first
// sample of a box and on its last sample.
std::vector<SFaceFeature> Candidates(const std::vector<SHaarRect>& rects)
{
    std::vector<SFaceFeature> out;
    if (rects.size() == 3)
    {
        const SHaarRect& r = rects[0];
        const int w = r.w / 2, h = r.h / 2;
        out.push_back(Checker(r.x - 1, r.x + w - 1, r.x + 2 * w - 1, r.y - 1, r.y + h - 1, r.y + 2 * h - 1));
        return out;
    }
    if (rects.size() != 2)
        throw std::runtime_error("feature with " + std::to_string(rects.size()) + " rectangles");
    const SHaarRect& whole = rects[0];
    const SHaarRect& part = rects[1];
    const int top = whole.y - 1, bottom = whole.y + whole.h - 1;
    const int left = whole.x - 1, right = whole.x + whole.w - 1;
    if (part.h == whole.h && part.w * 2 == whole.w)
        out.push_back(TwoBoxesSideBySide(left, left + part.w, right, top, bottom));
    else if (part.w == whole.w && part.h * 2 == whole.h)
        out.push_back(TwoBoxesStacked(left, right, top, top + part.h, bottom));
    else if (part.h == whole.h && part.w * 3 == whole.w)
    {
        // Middle stripe of 2g samples centred on the original middle third.
        const int w = part.w;
        for (int g : {w / 2, (w + 1) / 2, w})
        {
            if (g < 1)
                continue;
            for (int shift : {0, 1})
            {
                const int spare = w - 2 * g;
                const int middleStart = whole.x + w + (spare >= 0 ? spare / 2 : -((1 - spare) / 2)) + shift;
                const int X = middleStart - 1;
                if (X - g >= -1 && X + 3 * g <= kSampleSide - 1)
                    out.push_back(Stripes(X, g, top, bottom));
            }
        }
    }
    else if (part.w == whole.w && part.h * 3 == whole.h)
    {
        // No stacked stripes: the two edges of the middle stripe, at full and half height.
        const int h = part.h;
        for (int edge : {top + h, top + 2 * h})
            for (int g : {h, h / 2})
                if (g >= 1)
                    out.push_back(TwoBoxesStacked(left, right, edge - g, edge, edge + g));
    }
    else
        throw std::runtime_error("unknown feature layout");
    return out;
}

// Every feature of the library's three kinds that fits the 24 x 24 window.
std::vector<SFaceFeature> EveryGeometry()
{
    std::vector<SFaceFeature> every;
    for (int h = 1; h <= kSampleSide; ++h)
        for (int g = 1; 2 * g <= kSampleSide; ++g)
            for (int top = -1; top + h <= kSampleSide - 1; ++top)
                for (int left = -1; left + 2 * g <= kSampleSide - 1; ++left)
                    every.push_back(TwoBoxesSideBySide(left, left + g, left + 2 * g, top, top + h));
    for (int w = 1; w <= kSampleSide; ++w)
        for (int g = 1; 2 * g <= kSampleSide; ++g)
            for (int left = -1; left + w <= kSampleSide - 1; ++left)
                for (int top = -1; top + 2 * g <= kSampleSide - 1; ++top)
                    every.push_back(TwoBoxesStacked(left, left + w, top, top + g, top + 2 * g));
    for (int h = 1; h <= kSampleSide; ++h)
        for (int g = 1; 4 * g <= kSampleSide; ++g)
            for (int top = -1; top + h <= kSampleSide - 1; ++top)
                for (int X = g - 1; X + 3 * g <= kSampleSide - 1; ++X)
                    every.push_back(Stripes(X, g, top, top + h));
    for (int gy = 1; 2 * gy <= kSampleSide; ++gy)
        for (int gx = 1; 2 * gx <= kSampleSide; ++gx)
            for (int top = -1; top + 2 * gy <= kSampleSide - 1; ++top)
                for (int left = -1; left + 2 * gx <= kSampleSide - 1; ++left)
                    every.push_back(Checker(left, left + gx, left + 2 * gx, top, top + gy, top + 2 * gy));
    return every;
}

// --- Fitting ---------------------------------------------------------------------------------------

struct SStumpFit
{
    double error = std::numeric_limits<double>::infinity();
    int32_t threshold = 0;
    int32_t polarity = 0;
};

// The threshold and polarity with which "passes" agrees best with OpenCV's "takes the left leaf".
SStumpFit FitStump(const std::vector<int32_t>& values, const std::vector<char>& left, const std::vector<double>& weight)
{
    const size_t n = values.size();
    std::vector<size_t> order(n);
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return values[a] < values[b]; });
    double total = 0, leftBelow = 0, rightBelow = 0, totalLeft = 0;
    for (size_t i = 0; i < n; ++i)
    {
        total += weight[i];
        if (left[i])
            totalLeft += weight[i];
    }
    SStumpFit best;
    for (size_t i = 0; i <= n; ++i)
    {
        if (i == n || i == 0 || values[order[i]] != values[order[i - 1]])
        {
            // Passing below the threshold: right leaves below and left leaves above are wrong.
            const double errorBelow = rightBelow + (totalLeft - leftBelow);
            const double errorAbove = total - errorBelow;
            const int32_t threshold = i < n ? values[order[i]] : values[order[n - 1]] + 1;
            if (errorBelow < best.error)
                best = SStumpFit{errorBelow, threshold, 0};
            if (errorAbove < best.error)
                best = SStumpFit{errorAbove, threshold, 1};
        }
        if (i < n)
        {
            if (left[order[i]])
                leftBelow += weight[order[i]];
            else
                rightBelow += weight[order[i]];
        }
    }
    return best;
}

struct SFittedStage
{
    std::vector<SFaceFeature> features;
    std::vector<double> left, right;   // the leaves, before the stage threshold is spread
    double threshold = 0;
};

double OurSum(const SFittedStage& stage, const std::vector<std::vector<int32_t>>& values, size_t sample)
{
    double sum = 0;
    for (size_t k = 0; k < stage.features.size(); ++k)
    {
        const SFaceFeature& f = stage.features[k];
        const int32_t v = values[k][sample];
        const bool pass = f.polarity == 0 ? v < f.thresholds[0] : v >= f.thresholds[0];
        sum += pass ? stage.left[k] : stage.right[k];
    }
    return sum;
}

std::vector<SFaceFeature> StageFeatures(const SFittedStage& stage)
{
    std::vector<SFaceFeature> out = stage.features;
    const double share = stage.threshold / static_cast<double>(out.size());
    for (size_t k = 0; k < out.size(); ++k)
    {
        out[k].passWeight = stage.left[k] - share;
        out[k].failWeight = -stage.right[k] + share;
        for (int i = 1; i < kWindowSizeCount; ++i)
            out[k].thresholds[static_cast<size_t>(i)] = out[k].thresholds[0];   // rescaled on loading
    }
    return out;
}

// Windows accepted by the teacher inside a cropped face picture, up to `count` of them, plus mirrors.
std::vector<SWindow> Positives(const CTeacher& teacher, const std::vector<SGreyImage>& faces, int first, int last,
                               CRandom& random)
{
    std::vector<SWindow> out;
    for (int i = first; i < last; ++i)
    {
        const SGreyImage& face = faces[static_cast<size_t>(i)];
        std::vector<SWindow> accepted;
        for (int side = 17; side <= face.width + 2; ++side)
            for (int y = -2; y + side <= face.height + 2; ++y)
                for (int x = -2; x + side <= face.width + 2; ++x)
                {
                    const SWindow w = Resample(face, x, y, side);
                    if (teacher.Accepts(MakeSample(w)))
                        accepted.push_back(w);
                }
        for (int k = 0; k < kPositivesPerFace && !accepted.empty(); ++k)
        {
            const size_t pick = random.Next() % accepted.size();
            out.push_back(accepted[pick]);
            out.push_back(Mirror(accepted[pick]));
            accepted.erase(accepted.begin() + static_cast<ptrdiff_t>(pick));
        }
    }
    return out;
}

// Windows the teacher accepts over the face of each portrait, up to kPositivesPerPortrait of them,
// plus mirrors. The face of such a portrait is about half as wide as the picture, its centre near the
// middle and two fifths down: windows are tried with their centre in 0.3-0.7 of the width and 0.2-0.6
// of the height and a side of 0.3 to 0.7 of the width, on a grid of a tenth of the side.
std::vector<SWindow> PortraitPositives(const CTeacher& teacher, const std::vector<SGreyImage>& portraits,
                                       size_t& withoutFace)
{
    std::vector<std::vector<SWindow>> picked(portraits.size());
    ForEachIndex(portraits.size(), [&](size_t k) {
        const SGreyImage& p = portraits[k];
        std::vector<SWindow> accepted;
        for (double side = 0.3 * p.width; side <= 0.7 * p.width; side *= 1.08)
        {
            const double step = std::max(2.0, side / 10);
            for (double cy = 0.2 * p.height; cy < 0.6 * p.height; cy += step)
                for (double cx = 0.3 * p.width; cx < 0.7 * p.width; cx += step)
                {
                    const SWindow w = Resample(p, cx - side / 2, cy - side / 2, side);
                    if (teacher.Accepts(MakeSample(w)))
                        accepted.push_back(w);
                }
        }
        CRandom random(0xC2B2AE3D27D4EB4FULL * (k + 1));
        for (int i = 0; i < kPositivesPerPortrait && !accepted.empty(); ++i)
        {
            const size_t pick = random.Next() % accepted.size();
            picked[k].push_back(accepted[pick]);
            picked[k].push_back(Mirror(accepted[pick]));
            accepted[pick] = accepted.back();
            accepted.pop_back();
        }
    });
    std::vector<SWindow> out;
    withoutFace = 0;
    for (const std::vector<SWindow>& windows : picked)
    {
        withoutFace += windows.empty() ? 1 : 0;
        out.insert(out.end(), windows.begin(), windows.end());
    }
    return out;
}

std::vector<SWindow> Negatives(const std::vector<SGreyImage>& images, CRandom& random)
{
    std::vector<SWindow> out;
    for (const SGreyImage& image : images)
    {
        const int shortest = std::min(image.width, image.height);
        const int perImage = std::max(100, kNegativesTotal / static_cast<int>(images.size()));
        for (int k = 0; k < perImage; ++k)
        {
            const double side = std::exp(random.Uniform(std::log(24.0), std::log(std::max(25.0, shortest / 2.0))));
            const double x = random.Uniform(0, image.width - side);
            const double y = random.Uniform(0, image.height - side);
            out.push_back(Resample(image, x, y, side));
        }
    }
    return out;
}

// Fraction of samples every level accepts.
double CascadeRate(const std::vector<std::vector<SFaceFeature>>& levels, const std::vector<SSample>& samples)
{
    std::vector<std::unique_ptr<CFaceLevel>> built;
    for (const auto& features : levels)
    {
        built.push_back(std::make_unique<CFaceLevel>(features, 0));
        built.back()->Rescale(kSampleSide);
    }
    int accepted = 0;
    for (const SSample& s : samples)
    {
        bool all = true;
        for (const auto& level : built)
            if (!level->Accepts(s.integral->Origin(), 0))
            {
                all = false;
                break;
            }
        accepted += all ? 1 : 0;
    }
    return samples.empty() ? 0.0 : static_cast<double>(accepted) / static_cast<double>(samples.size());
}

double TeacherRate(const CTeacher& teacher, const std::vector<SSample>& samples)
{
    int accepted = 0;
    for (const SSample& s : samples)
        accepted += teacher.Accepts(s) ? 1 : 0;
    return samples.empty() ? 0.0 : static_cast<double>(accepted) / static_cast<double>(samples.size());
}

// The windows the cascade takes for faces in whole pictures without faces, through the library's
// engine on the grey picture.
std::vector<SWindow> FalseFaces(const std::vector<std::vector<SFaceFeature>>& levels,
                                const std::vector<SGreyImage>& images, const CFaceSettings& settings)
{
    std::vector<SWindow> found;
    for (const SGreyImage& image : images)
    {
        auto detector = std::make_unique<CFaceDetector>();
        for (const auto& features : levels)
            detector->AddLevel(std::make_unique<CFaceLevel>(features, 0), image.width);
        CFaceSearch search(settings);
        search.UseDetector(std::move(detector), image.width, image.height);
        const int chromaWidth = (image.width + 1) / 2;
        const std::vector<uint8_t> chroma(static_cast<size_t>(chromaWidth) * ((image.height + 1) / 2), 128);
        SFacePicture picture{image.width, image.height, 8, image.pixels.data(), chroma.data(), chroma.data(),
                             image.width, chromaWidth, chromaWidth};
        std::vector<RECT> rects(kMaxFalseFacesPerImage);
        const int n = search.Search(picture, rects.data(), static_cast<int>(rects.size()));
        for (int i = 0; i < n; ++i)
        {
            const RECT& r = rects[static_cast<size_t>(i)];
            found.push_back(Resample(image, r.left, r.top, r.right - r.left));
        }
    }
    return found;
}

// Fits every stage of the cascade to the library's features; see the file's opening comment.
std::vector<std::vector<SFaceFeature>> FitLevels(const CHaarCascade& cascade, const CTeacher& teacher,
                                                 const std::vector<SSample>& positives,
                                                 const std::vector<SSample>& negatives)
{
    // Samples weigh equally within their class; faces and non-faces weigh the same in total.
    std::vector<const SSample*> all;
    std::vector<double> weight;
    for (const SSample& s : positives)
    {
        all.push_back(&s);
        weight.push_back(0.5 / static_cast<double>(positives.size()));
    }
    for (const SSample& s : negatives)
    {
        all.push_back(&s);
        weight.push_back(0.5 / static_cast<double>(negatives.size()));
    }

    std::vector<std::vector<SFaceFeature>> levels;
    std::vector<char> reaching(positives.size(), 1);
    double agreement = 0;
    int stumps = 0;
    for (const SHaarStage& stage : cascade.stages)
    {
        SFittedStage fitted;
        std::vector<std::vector<int32_t>> values;
        for (const SHaarWeak& weak : stage.weak)
        {
            std::vector<char> left(all.size());
            for (size_t i = 0; i < all.size(); ++i)
                left[i] = teacher.Left(weak, *all[i]) ? 1 : 0;
            SStumpFit best;
            SFaceFeature chosen;
            std::vector<int32_t> chosenValues;
            const std::vector<SFaceFeature> candidates = Candidates(cascade.features[static_cast<size_t>(weak.feature)]);
            CFaceLevel pool(candidates, 0);
            pool.Rescale(kSampleSide);
            for (size_t c = 0; c < candidates.size(); ++c)
            {
                SFaceFeature candidate = candidates[c];
                std::vector<int32_t> v(all.size());
                for (size_t i = 0; i < all.size(); ++i)
                    v[i] = pool.FeatureValue(static_cast<int>(c), all[i]->integral->Origin(), 0);
                const SStumpFit fit = FitStump(v, left, weight);
                if (fit.error < best.error)
                {
                    best = fit;
                    candidate.polarity = fit.polarity;
                    candidate.thresholds.fill(fit.threshold);
                    chosen = candidate;
                    chosenValues = std::move(v);
                }
            }
            agreement += 1.0 - best.error;
            ++stumps;
            fitted.features.push_back(chosen);
            fitted.left.push_back(weak.left);
            fitted.right.push_back(weak.right);
            values.push_back(std::move(chosenValues));
        }
        // The level keeps all but kStageLoss of the face samples that reach it.
        std::vector<double> sums;
        for (size_t i = 0; i < positives.size(); ++i)
            if (reaching[i])
                sums.push_back(OurSum(fitted, values, i));
        std::sort(sums.begin(), sums.end());
        fitted.threshold = sums.empty() ? stage.threshold
                                        : sums[static_cast<size_t>(kStageLoss * static_cast<double>(sums.size()))];
        for (size_t i = 0; i < positives.size(); ++i)
            if (reaching[i] && OurSum(fitted, values, i) < fitted.threshold)
                reaching[i] = 0;
        levels.push_back(StageFeatures(fitted));
    }

    std::printf("[%.1f s] ", Seconds());
    std::printf("stumps: %d, mean weighted agreement with OpenCV's decisions %.3f\n", stumps, agreement / stumps);
    return levels;
}


// --- Distillation: scanning pictures with the cascade, OpenCV labelling what it accepts ---------

// A picture of the fitting faces at many sizes over a plain or textured ground, like a page of
// portraits; the faces are LFW 0..kFitFaces-1 only.
SGreyImage FaceMosaic(const std::vector<SGreyImage>& faces, const SGreyImage* ground, CRandom& random)
{
    SGreyImage canvas;
    canvas.width = 800;
    canvas.height = 600;
    canvas.pixels.assign(static_cast<size_t>(canvas.width) * canvas.height, 128);
    if (ground)
        for (int y = 0; y < canvas.height; ++y)
            for (int x = 0; x < canvas.width; ++x)
                canvas.pixels[static_cast<size_t>(y) * canvas.width + x] =
                    static_cast<uint8_t>(ground->At(x % ground->width, y % ground->height));
    int x = 8, y = 8, rowHeight = 0;
    for (int k = 0;; ++k)
    {
        const SGreyImage& face = faces[random.Next() % kFitFaces];
        const int side = 28 + static_cast<int>(random.Next() % 100);
        if (x + side > canvas.width - 8)
        {
            x = 8;
            y += rowHeight + 12;
            rowHeight = 0;
        }
        if (y + side > canvas.height - 8)
            break;
        for (int row = 0; row < side; ++row)
            for (int col = 0; col < side; ++col)
            {
                const double sx = (col + 0.5) * face.width / side - 0.5;
                const double sy = (row + 0.5) * face.height / side - 0.5;
                const int ix = static_cast<int>(std::floor(sx)), iy = static_cast<int>(std::floor(sy));
                const double fx = sx - ix, fy = sy - iy;
                const double v = (face.At(ix, iy) * (1 - fx) + face.At(ix + 1, iy) * fx) * (1 - fy)
                    + (face.At(ix, iy + 1) * (1 - fx) + face.At(ix + 1, iy + 1) * fx) * fy;
                canvas.pixels[static_cast<size_t>(y + row) * canvas.width + x + col] =
                    static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            }
        x += side + 8 + static_cast<int>(random.Next() % 16);
        rowHeight = std::max(rowHeight, side);
    }
    return canvas;
}

bool WindowAccepted(const std::vector<std::unique_ptr<CFaceLevel>>& built, const uint32_t* window, int sizeIndex)
{
    for (const auto& level : built)
        if (!level->Accepts(window, sizeIndex))
            return false;
    return true;
}

// The library's scan steps under the shipped settings (see ShippedSettings).
int ScanStep(int sizeIndex) { return sizeIndex < kStepLow ? 1 : sizeIndex >= kStepHigh ? 3 : 2; }

// The windows of one picture, on the library's scan grid, that every level so far accepts. Levels
// are only ever added, so a window once rejected stays rejected: each new level is tried on the
// survivors alone, and they stay in scan order (size by size, row by row).
class CPictureScan
{
public:
    struct SHit { int x, y, sizeIndex; };

    explicit CPictureScan(const SGreyImage& image) : m_image(image), m_sums(image.width, image.height)
    {
        m_sums.Fill(image.pixels.data(), image.width);
        if (!image.skin.empty())
        {
            m_skinSums = std::make_unique<CIntegralImage>(image.width, image.height);
            m_skinSums->Fill(image.skin.data(), image.width);
        }
    }

    const SGreyImage& Image() const { return m_image; }
    const std::vector<SHit>& Survivors() const { return m_survivors; }

    // Skin-coloured enough for the library to test the window in a colour picture. The shipped levels
    // were fitted with three eighths, more windows than the library's half now lets through; kept so
    // that the levels are made again byte for byte.
    bool SkinColoured(const SHit& h) const
    {
        const int s = kWindowSizes[static_cast<size_t>(h.sizeIndex)];
        return m_skinSums && m_skinSums->Box(h.x - 1, h.y - 1, h.x + s - 1, h.y + s - 1) >= s * s * 3 / 8;
    }

    void Apply(const std::vector<std::vector<SFaceFeature>>& levels)
    {
        std::vector<std::unique_ptr<CFaceLevel>> added;
        for (size_t k = m_applied; k < levels.size(); ++k)
        {
            added.push_back(std::make_unique<CFaceLevel>(levels[k], 0));
            added.back()->Rescale(m_image.width);
        }
        const auto accepted = [&](int x, int y, int i) {
            return WindowAccepted(added, m_sums.Origin() + static_cast<ptrdiff_t>(y) * m_sums.RowWidth() + x, i);
        };
        if (m_applied == 0)
        {
            for (int i = 0; i < kWindowSizeCount; ++i)
            {
                const int s = kWindowSizes[static_cast<size_t>(i)];
                const int step = ScanStep(i);
                for (int y = 0; y + s <= m_image.height; y += step)
                    for (int x = 0; x + s <= m_image.width; x += step)
                        if (accepted(x, y, i))
                            m_survivors.push_back(SHit{x, y, i});
            }
        }
        else
        {
            std::erase_if(m_survivors, [&](const SHit& h) { return !accepted(h.x, h.y, h.sizeIndex); });
        }
        m_applied = levels.size();
    }

private:
    const SGreyImage& m_image;
    CIntegralImage m_sums;
    std::unique_ptr<CIntegralImage> m_skinSums;
    std::vector<SHit> m_survivors;
    size_t m_applied = 0;
};

// The windows of the picture that all levels accept, as 24 x 24 samples: in a face-free picture
// all go to `nonFaces`, elsewhere OpenCV's judgement sorts them into `faces` and `nonFaces`.
void Distil(const std::vector<std::vector<SFaceFeature>>& levels, CPictureScan& scan, const CTeacher& teacher,
            CRandom& random, std::vector<SWindow>& faces, std::vector<SWindow>& nonFaces, bool faceFree)
{
    using SHit = CPictureScan::SHit;
    scan.Apply(levels);
    auto keepAtMost = [&random](std::vector<SHit>& v) {
        while (v.size() > kMaxWindowsPerSize)
        {
            const size_t drop = random.Next() % v.size();
            v[drop] = v.back();
            v.pop_back();
        }
    };
    std::vector<SHit> hits;
    const std::vector<SHit>& survivors = scan.Survivors();
    auto next = survivors.begin();
    for (int i = 0; i < kWindowSizeCount; ++i)
    {
        // Each size keeps its share, so that the few large windows are not drowned by small ones;
        // skin-coloured windows get a share of their own, so that the hard non-faces of colour
        // pictures are seen.
        std::vector<SHit> sized, skinColoured;
        for (; next != survivors.end() && next->sizeIndex == i; ++next)
        {
            sized.push_back(*next);
            if (scan.SkinColoured(*next))
                skinColoured.push_back(*next);
        }
        keepAtMost(skinColoured);
        hits.insert(hits.end(), skinColoured.begin(), skinColoured.end());
        keepAtMost(sized);
        hits.insert(hits.end(), sized.begin(), sized.end());
    }
    for (const SHit& h : hits)
    {
        const SWindow w = Resample(scan.Image(), h.x, h.y, kWindowSizes[static_cast<size_t>(h.sizeIndex)]);
        (!faceFree && teacher.Accepts(MakeSample(w)) ? faces : nonFaces).push_back(w);
    }
}

// --- Boosted levels of our own ----------------------------------------------------------------------

// One level by discrete AdaBoost over the pool's features, on faces against the non-faces the
// cascade still accepts; rounds are added until the level rejects most of those non-faces while
// keeping all but kExtraStageLoss of the faces.
std::vector<SFaceFeature> TrainStage(const std::vector<SFaceFeature>& poolFeatures, const std::vector<SSample>& faces,
                                     const std::vector<SSample>& nonFaces, double& negativePass)
{
    CFaceLevel pool(poolFeatures, 0);
    pool.Rescale(kSampleSide);
    const size_t nf = poolFeatures.size();
    const size_t np = faces.size(), nn = nonFaces.size(), n = np + nn;
    auto sample = [&](size_t i) -> const SSample& { return i < np ? faces[i] : nonFaces[i - np]; };
    // Thresholds are sought among kBins - 1 quantiles of each feature's values: a round then costs
    // one pass over a byte per sample and feature instead of a sorted walk.
    constexpr size_t kBins = 64;
    std::vector<std::vector<int32_t>> edges(nf);
    std::vector<uint8_t> bins(nf * n);
    ForEachIndex(nf, [&](size_t f) {
        std::vector<int32_t> values(n), sorted(n);
        for (size_t i = 0; i < n; ++i)
            values[i] = pool.FeatureValue(static_cast<int>(f), sample(i).integral->Origin(), 0);
        sorted = values;
        std::sort(sorted.begin(), sorted.end());
        std::vector<int32_t>& e = edges[f];
        for (size_t b = 1; b < kBins; ++b)
        {
            const int32_t cut = sorted[b * n / kBins];
            if (e.empty() || cut > e.back())
                e.push_back(cut);
        }
        uint8_t* bf = bins.data() + f * n;
        for (size_t i = 0; i < n; ++i)
            bf[i] = static_cast<uint8_t>(std::upper_bound(e.begin(), e.end(), values[i]) - e.begin());
    });
    std::vector<double> weight(n);
    for (size_t i = 0; i < n; ++i)
        weight[i] = i < np ? 0.5 / static_cast<double>(np) : 0.5 / static_cast<double>(nn);
    std::vector<double> sums(n, 0.0);
    struct SStump { size_t feature; int32_t threshold; int32_t polarity; double alpha; };
    std::vector<SStump> stumps;
    double threshold = 0;
    for (int round = 0; round < kMaxRounds; ++round)
    {
        // "Face when below edge b" (bins 0..b): error = non-faces in those bins + faces above.
        double facesTotal = 0;
        for (size_t i = 0; i < np; ++i)
            facesTotal += weight[i];
        // Features are searched in blocks side by side; the blocks' winners are compared in feature
        // order, so the first best stump wins as it would in one pass.
        constexpr size_t kBlock = 256;
        struct SBest { double error = 2; SStump stump{0, 0, 0, 0}; };
        std::vector<SBest> blockBest((nf + kBlock - 1) / kBlock);
        ForEachIndex(blockBest.size(), [&](size_t block) {
            SBest& found = blockBest[block];
            for (size_t f = block * kBlock; f < std::min(nf, (block + 1) * kBlock); ++f)
            {
                double faceHist[kBins + 1] = {}, nonFaceHist[kBins + 1] = {};
                const uint8_t* bf = bins.data() + f * n;
                for (size_t i = 0; i < np; ++i)
                    faceHist[bf[i]] += weight[i];
                for (size_t i = np; i < n; ++i)
                    nonFaceHist[bf[i]] += weight[i];
                double facesBelow = 0, nonFacesBelow = 0;
                const std::vector<int32_t>& e = edges[f];
                for (size_t b = 0; b < e.size(); ++b)
                {
                    facesBelow += faceHist[b];
                    nonFacesBelow += nonFaceHist[b];
                    const double below = nonFacesBelow + (facesTotal - facesBelow);
                    const double above = 1.0 - below;
                    if (below < found.error)
                        found = SBest{below, SStump{f, e[b], 0, 0}};
                    if (above < found.error)
                        found = SBest{above, SStump{f, e[b], 1, 0}};
                }
            }
        });
        SStump best{0, 0, 0, 0};
        double bestError = 2;
        for (const SBest& b : blockBest)
            if (b.error < bestError)
            {
                bestError = b.error;
                best = b.stump;
            }
        const double e = std::clamp(bestError, 1e-9, 0.5 - 1e-9);
        best.alpha = 0.5 * std::log((1 - e) / e);
        const uint8_t* bf = bins.data() + best.feature * n;
        const std::vector<int32_t>& be = edges[best.feature];
        // The edge at index b: a value is below it exactly when its bin is b or lower.
        const size_t edgeIndex = static_cast<size_t>(std::find(be.begin(), be.end(), best.threshold) - be.begin());
        double total = 0;
        for (size_t i = 0; i < n; ++i)
        {
            const bool below = bf[i] <= edgeIndex;
            const bool pass = best.polarity == 0 ? below : !below;
            const double h = pass ? 1.0 : -1.0;
            sums[i] += best.alpha * h;
            weight[i] *= std::exp(-best.alpha * h * (i < np ? 1.0 : -1.0));
            total += weight[i];
        }
        for (double& w : weight)
            w /= total;
        stumps.push_back(best);

        std::vector<double> faceSums(sums.begin(), sums.begin() + static_cast<ptrdiff_t>(np));
        std::sort(faceSums.begin(), faceSums.end());
        threshold = faceSums[static_cast<size_t>(kExtraStageLoss * static_cast<double>(np))];
        size_t passing = 0;
        for (size_t i = np; i < n; ++i)
            passing += sums[i] >= threshold ? 1 : 0;
        negativePass = static_cast<double>(passing) / static_cast<double>(nn);
        if (round >= 3 && negativePass <= kExtraStageNegativePass)
            break;
    }
    std::vector<SFaceFeature> out;
    const double share = threshold / static_cast<double>(stumps.size());
    for (const SStump& st : stumps)
    {
        SFaceFeature f = poolFeatures[st.feature];
        f.polarity = st.polarity;
        f.thresholds.fill(st.threshold);
        f.passWeight = st.alpha - share;
        f.failWeight = st.alpha + share;
        out.push_back(f);
    }
    return out;
}

bool CascadeAccepts(const std::vector<std::unique_ptr<CFaceLevel>>& built, const SSample& s)
{
    return WindowAccepted(built, s.integral->Origin(), 0);
}

void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

CFaceSettings ShippedSettings(int levels)
{
    CFaceSettings s;
    s.currentTHLevel = levels;
    s.trainScaleID = 0;
    s.trainScaleNumb = kWindowSizeCount;
    s.stepXLow = kStepLow;
    s.stepYLow = kStepLow;
    s.stepXHigh = kStepHigh;
    s.stepYHigh = kStepHigh;
    for (int i = 0; i < levels; ++i)
    {
        char item[16];
        std::snprintf(item, sizeof item, "%02dY", i);
        s.yuvOrderString += item;
    }
    return s;
}

void WriteSettings(const std::filesystem::path& path, const CFaceSettings& s)
{
    std::ofstream out(path, std::ios::trunc);
    out << "; Made by kallidor_levels from OpenCV's haarcascade_frontalface_default.xml; see\n"
        << "; Data/Kallidor/README.md in the source tree.\n"
        << "[MAIN]\n"
        << "YUVOrderString=" << s.yuvOrderString << "\n"
        << "WIDTH=24\nHEIGHT=24\n"
        << "CurrentTHLevel=" << s.currentTHLevel << "\n"
        << "TrainScaleID=" << s.trainScaleID << "\n"
        << "TrainScaleNumb=" << s.trainScaleNumb << "\n"
        << "YUVPlane=0\nYUVString=YUV\n"
        << "StepXLow=" << s.stepXLow << "\nStepYLow=" << s.stepYLow << "\n"
        << "StepXHigh=" << s.stepXHigh << "\nStepYHigh=" << s.stepYHigh << "\n";
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

int Run(int argc, char** argv)
{
    if (argc < 5)
    {
        std::fprintf(stderr, "usage: %s CASCADE LFW_NPY OUT_DIR [--scan PICTURE]... [--held-out PICTURE]... "
                             "[--portrait PICTURE]... NEGATIVE...\n", argv[0]);
        return 2;
    }
    const CHaarCascade cascade = CHaarCascade::Load(argv[1]);
    if (cascade.width != kSampleSide || cascade.height != kSampleSide)
        throw std::runtime_error("cascade window is not 24 x 24");
    const std::vector<SGreyImage> lfw = ReadNpyImages(argv[2]);
    if (static_cast<int>(lfw.size()) < kFaceCount)
        throw std::runtime_error("LFW subset has fewer than 100 faces");
    const std::filesystem::path outDir = argv[3];
    std::vector<SGreyImage> negativeImages, scanOnly, heldOutImages, portraits;
    for (int i = 4; i < argc; ++i)
    {
        if (std::string(argv[i]) == "--scan" && i + 1 < argc)
            scanOnly.push_back(ReadPictureGrey(argv[++i], kMaxPictureSide));
        else if (std::string(argv[i]) == "--held-out" && i + 1 < argc)
            heldOutImages.push_back(ReadPictureGrey(argv[++i], kMaxPictureSide));
        else if (std::string(argv[i]) == "--portrait" && i + 1 < argc)
            portraits.push_back(ReadPictureGrey(argv[++i], kMaxPictureSide));
        else
            negativeImages.push_back(ReadPictureGrey(argv[i], kMaxPictureSide));
    }

    const CTeacher teacher(cascade);
    CRandom random(20240601);
    std::vector<SSample> positives, heldOut, negatives;
    for (const SWindow& w : Positives(teacher, lfw, 0, kFitFaces, random))
        positives.push_back(MakeSample(w));
    for (const SWindow& w : Positives(teacher, lfw, kFitFaces, kFaceCount, random))
        heldOut.push_back(MakeSample(w));
    for (const SWindow& w : Negatives(negativeImages, random))
        negatives.push_back(MakeSample(w));
    std::printf("[%.1f s] ", Seconds());
    std::printf("samples: %zu face windows (LFW 0-%d), %zu held out (LFW %d-%d), %zu non-face windows\n",
                positives.size(), kFitFaces - 1, heldOut.size(), kFitFaces, kFaceCount - 1, negatives.size());
    std::vector<SSample> portraitFaces;
    if (!portraits.empty())
    {
        size_t withoutFace = 0;
        for (const SWindow& w : PortraitPositives(teacher, portraits, withoutFace))
            portraitFaces.push_back(MakeSample(w));
        for (const SSample& p : portraitFaces)
            positives.push_back(MakeSample(p.pixels));
        std::printf("[%.1f s] %zu face windows from %zu portraits (%zu with none OpenCV's cascade accepts)\n",
                    Seconds(), portraitFaces.size(), portraits.size(), withoutFace);
    }

    std::vector<std::vector<SFaceFeature>> levels = FitLevels(cascade, teacher, positives, negatives);

    // Pictures scanned for the windows the cascade still takes for faces: the fitting non-face
    // pictures and pages of the fitting faces over plain and textured grounds.
    // Their negatives too, so that dark and bright are both seen on either side of every edge.
    // Every window the cascade accepts in a picture known to hold no face is a non-face, whatever
    // OpenCV's single window says (its detector would still want neighbours to agree).
    std::vector<SGreyImage> scanned = negativeImages;
    std::vector<char> faceFree(negativeImages.size(), 1);
    scanned.insert(scanned.end(), scanOnly.begin(), scanOnly.end());
    faceFree.resize(scanned.size(), 0);
    for (const SGreyImage& image : negativeImages)
    {
        SGreyImage inverted = image;
        for (uint8_t& p : inverted.pixels)
            p = static_cast<uint8_t>(255 - p);
        inverted.skin.clear();   // the colours of a negative are not the picture's
        scanned.push_back(std::move(inverted));
        faceFree.push_back(1);
    }
    for (size_t g = 0; g <= std::min<size_t>(3, negativeImages.size()); ++g)
    {
        scanned.push_back(FaceMosaic(lfw, g == 0 ? nullptr : &negativeImages[g - 1], random));
        faceFree.push_back(0);
    }

    // The boosted levels choose among the library features nearest to OpenCV's, each geometry once.
    std::vector<SFaceFeature> poolFeatures;
    for (const auto& rects : cascade.features)
        for (const SFaceFeature& f : Candidates(rects))
            if (std::none_of(poolFeatures.begin(), poolFeatures.end(),
                             [&f](const SFaceFeature& g) { return g.type == f.type && g.x == f.x && g.y == f.y; }))
                poolFeatures.push_back(f);
    // And a random share of every geometry of the library's three kinds.
    {
        std::vector<SFaceFeature> every = EveryGeometry();
        CRandom pick(77);
        for (size_t k = 0; k < kRandomPoolFeatures && !every.empty(); ++k)
        {
            const size_t i = pick.Next() % every.size();
            poolFeatures.push_back(every[i]);
            every[i] = every.back();
            every.pop_back();
        }
    }
    std::printf("%zu distinct features for the boosted levels\n", poolFeatures.size());
    std::vector<std::unique_ptr<CPictureScan>> scans;
    for (const SGreyImage& image : scanned)
        scans.push_back(std::make_unique<CPictureScan>(image));
    for (int extra = 0; extra < kExtraStages; ++extra)
    {
        // Pictures are scanned side by side, each with its own random stream, and their windows
        // joined in picture order: the result does not depend on the number of threads.
        std::vector<std::vector<SWindow>> foundIn(scanned.size()), mistakenIn(scanned.size());
        ForEachIndex(scanned.size(), [&](size_t k) {
            CRandom pictureRandom(0x9E3779B97F4A7C15ULL * (static_cast<uint64_t>(extra) * 1000 + k + 1));
            Distil(levels, *scans[k], teacher, pictureRandom, foundIn[k], mistakenIn[k], faceFree[k] != 0);
        });
        std::vector<SWindow> found, mistaken;
        for (size_t k = 0; k < scanned.size(); ++k)
        {
            found.insert(found.end(), foundIn[k].begin(), foundIn[k].end());
            mistaken.insert(mistaken.end(), mistakenIn[k].begin(), mistakenIn[k].end());
        }
        while (mistaken.size() > kMaxHardNegatives)
        {
            const size_t drop = random.Next() % mistaken.size();
            mistaken[drop] = mistaken.back();
            mistaken.pop_back();
        }
        std::vector<SSample> faces, nonFaces;
        std::vector<std::unique_ptr<CFaceLevel>> built;
        for (const auto& features : levels)
        {
            built.push_back(std::make_unique<CFaceLevel>(features, 0));
            built.back()->Rescale(kSampleSide);
        }
        for (const SSample& p : positives)
            if (CascadeAccepts(built, p))
                faces.push_back(MakeSample(p.pixels));
        for (const SWindow& w : found)
            faces.push_back(MakeSample(w));
        for (const SWindow& w : mistaken)
            nonFaces.push_back(MakeSample(w));
        std::printf("[%.1f s] extra level %d: %zu windows taken for faces that OpenCV rejects, %zu it accepts\n",
                    Seconds(), extra + 1, mistaken.size(), found.size());
        if (nonFaces.size() < 20)
            break;
        double negativePass = 1;
        levels.push_back(TrainStage(poolFeatures, faces, nonFaces, negativePass));
        std::printf("[%.1f s]   %zu features, passes %.2f of those non-faces\n", Seconds(), levels.back().size(),
                    negativePass);
    }

    const CFaceSettings settings = ShippedSettings(static_cast<int>(levels.size()));
    const std::vector<SWindow> falseFaces = FalseFaces(levels, negativeImages, settings);
    std::printf("false faces in the %zu non-face pictures (grey, whole scan): %zu\n", negativeImages.size(),
                falseFaces.size());
    if (!heldOutImages.empty())
        std::printf("false faces in the %zu held-out non-face pictures (grey, whole scan): %zu\n",
                    heldOutImages.size(), FalseFaces(levels, heldOutImages, settings).size());
    std::printf("face windows accepted: fitted %.3f, held out %.3f (OpenCV on these: 1.000, 1.000)\n",
                CascadeRate(levels, positives), CascadeRate(levels, heldOut));
    if (!portraitFaces.empty())
        std::printf("portrait face windows accepted (fitted): %.3f\n", CascadeRate(levels, portraitFaces));
    std::printf("non-face windows accepted: ours %.5f, OpenCV %.5f\n", CascadeRate(levels, negatives),
                TeacherRate(teacher, negatives));

    // Levels of an earlier, longer cascade must not stay beside the new ones.
    std::filesystem::create_directories(outDir / "Level");
    for (const auto& entry : std::filesystem::directory_iterator(outDir / "Level"))
        if (entry.path().filename().string().rfind("Level", 0) == 0 && entry.path().extension() == ".cfg")
            std::filesystem::remove(entry.path());
    for (size_t i = 0; i < levels.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Level%02zuY.cfg", i);
        WriteFile(outDir / "Level" / name, EncodeLevelFile(levels[i]));
    }
    WriteSettings(outDir / "Kallidor.cfg", settings);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    try
    {
        return Run(argc, argv);
    }
    catch (const std::exception& e)
    {
        std::fprintf(stderr, "kallidor_levels: %s\n", e.what());
        return 1;
    }
}
