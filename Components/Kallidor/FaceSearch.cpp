#include "Components/Kallidor/FaceSearch.h"

#include "Components/Kallidor/SkinColour.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

namespace
{
// The levels compare feature values, differences of box sums, with fixed thresholds: a face in dim
// light gives values a third as large and was missed where the same face in good light was found,
// while the dense, hard texture of a close-up (petals, bark, a storm sky) gives large values and
// passed as a face. Each window's luma values are therefore measured against its own standard
// deviation, brought to that of a typical face: 40, about the median over the faces of the fitting
// portraits. Windows flatter than the floor are raised no further, so that the grain of a plain wall
// or sky is not blown up into a pattern (20 found all but one of the tuning faces that 10 found, no
// more false faces, and sends fewer windows deep into the cascade).
constexpr double kTypicalFaceDeviation = 40.0;
constexpr double kDeviationFloor = 20.0;

// Centre of a found face: windows overlapping it are skipped at every later size; windows that
// touch only its outer quarter of width or eighth of height are still tested.
struct SCore
{
    int x0, y0, x1, y1;
};

int Step(int sizeIndex, int low, int high)
{
    return sizeIndex < low ? 1 : sizeIndex >= high ? 3 : 2;
}

bool FullChromaColumns(int bpp) { return bpp >= 24; }
bool FullChromaRows(int bpp) { return bpp >= 16; }

// A black-and-white photograph that is toned (sepia, a cold blue cast, a scan of a yellowed print)
// has colour, but only as a function of its brightness: its skin is the tone's colour, which the
// skin test rejects when the tone is blue or green. Such a picture is searched as a grey one. It is
// toned when nearly every sample's chroma lies near the mean chroma of samples as bright as it, and
// those means are no more coloured than a strong sepia; a colour picture has, at one brightness, skin
// beside sky, foliage or clothes, and a picture of one vivid colour is no print. Every other sample of
// every other chroma row is read.
constexpr int kToneBins = 32;            // of 8 luma levels each
constexpr int kToneDistance = 8;         // a chroma this far from its bin's mean is colour
constexpr int kToneStrayPerMille = 10;   // a toned picture has at most 1 % of such samples
constexpr int kToneSaturation = 40;      // sepia's brown lies about 31 from grey in U and in V

bool ColourFollowsLuma(const SFacePicture& p)
{
    const int columnShift = FullChromaColumns(p.bpp) ? 0 : 1;
    const int rowShift = FullChromaRows(p.bpp) ? 0 : 1;
    const int chromaWidth = (p.width + (1 << columnShift) - 1) >> columnShift;
    const int chromaRows = (p.height + (1 << rowShift) - 1) >> rowShift;
    struct SBin
    {
        int64_t u = 0, v = 0, n = 0;
    };
    std::array<SBin, kToneBins> bins{};
    auto visit = [&](auto sample) {
        for (int cy = 0; cy < chromaRows; cy += 2)
        {
            const uint8_t* ys = p.y + static_cast<ptrdiff_t>(cy << rowShift) * p.yPitch;
            const uint8_t* us = p.u + static_cast<ptrdiff_t>(cy) * p.uPitch;
            const uint8_t* vs = p.v + static_cast<ptrdiff_t>(cy) * p.vPitch;
            for (int cx = 0; cx < chromaWidth; cx += 2)
                sample(static_cast<size_t>(ys[cx << columnShift] >> 3), us[cx], vs[cx]);
        }
    };
    visit([&](size_t bin, int u, int v) {
        bins[bin].u += u;
        bins[bin].v += v;
        ++bins[bin].n;
    });
    std::array<std::pair<int, int>, kToneBins> means{};
    int64_t total = 0;
    for (size_t i = 0; i < bins.size(); ++i)
    {
        if (bins[i].n == 0)
            continue;
        means[i] = {static_cast<int>(bins[i].u / bins[i].n), static_cast<int>(bins[i].v / bins[i].n)};
        if (std::abs(means[i].first - 128) > kToneSaturation || std::abs(means[i].second - 128) > kToneSaturation)
            return false;
        total += bins[i].n;
    }
    int64_t strays = 0;
    visit([&](size_t bin, int u, int v) {
        const auto& mean = means[bin];
        if (std::abs(u - mean.first) > kToneDistance || std::abs(v - mean.second) > kToneDistance)
            ++strays;
    });
    return strays * 1000 <= total * kToneStrayPerMille;
}
} // namespace

bool PlanesFit(const SFacePicture& p, int64_t ySize, int64_t uSize)
{
    if (p.width <= 0 || p.height <= 0 || !p.y || !p.u || !p.v)
        return false;
    if (p.bpp != 8 && p.bpp != 12 && p.bpp != 16 && p.bpp != 24)
        return false;
    const int64_t chromaWidth = FullChromaColumns(p.bpp) ? p.width : (p.width + 1) / 2;
    const int64_t chromaRows = FullChromaRows(p.bpp) ? p.height : (p.height + 1) / 2;
    if (p.yPitch < p.width || p.uPitch < chromaWidth || p.vPitch < chromaWidth)
        return false;
    const int64_t yNeeds = static_cast<int64_t>(p.height - 1) * p.yPitch + p.width;
    const int64_t uNeeds = (chromaRows - 1) * p.uPitch + chromaWidth;
    const int64_t vNeeds = (chromaRows - 1) * p.vPitch + chromaWidth;
    return ySize >= yNeeds && uSize >= uNeeds && uSize >= vNeeds;
}

CFaceSearch::CFaceSearch(CFaceSettings settings) : m_settings(std::move(settings))
{
}

void CFaceSearch::Init(int width, int height, int levels)
{
    if (width <= 0 || height <= 0)
        return;
    if (m_detector && m_levelCount != levels)
        End();
    if (!m_detector)
    {
        auto detector = std::make_unique<CFaceDetector>();
        m_complete = detector->Load(m_settings, levels, width);
        m_detector = std::move(detector);
        m_levelCount = levels;
        ++m_detectorBuilds;
        ++m_detectorRescales;
    }
    else if (m_detector->Rescale(width))
    {
        ++m_detectorRescales;
    }
    MakeIntegralImages(width, height);
}

void CFaceSearch::End()
{
    m_detector.reset();
    m_complete = false;
    m_levelCount = 0;
    for (auto& plane : m_planes)
        plane.reset();
    m_skin.reset();
    m_squares.reset();
}

void CFaceSearch::UseDetector(std::unique_ptr<CFaceDetector> detector, int width, int height)
{
    End();
    detector->Rescale(width);
    m_detector = std::move(detector);
    m_complete = true;
    m_levelCount = m_settings.currentTHLevel;
    ++m_detectorBuilds;
    MakeIntegralImages(width, height);
}

// The blocks are kept while they are large enough: pictures of alternating sizes allocate nothing.
void CFaceSearch::MakeIntegralImages(int width, int height)
{
    if (m_planes[0] && m_planes[0]->Width() == width && m_planes[0]->Height() == height)
        return;
    for (auto& plane : m_planes)
    {
        if (plane)
            plane->Resize(width, height);
        else
            plane = std::make_unique<CIntegralImage>(width, height);
    }
    ++m_integralBuilds;
}

double CFaceSearch::ContrastScale(int x, int y, int side) const
{
    const double n = static_cast<double>(side) * side;
    const double mean = m_planes[0]->Box(x - 1, y - 1, x + side - 1, y + side - 1) / n - 128.0;
    const double variance = m_squares->Box(x - 1, y - 1, x + side - 1, y + side - 1) / n - mean * mean;
    return kTypicalFaceDeviation / std::max(std::sqrt(std::max(variance, 0.0)), kDeviationFloor);
}

bool CFaceSearch::CascadeAccepts(int x, int y, int sizeIndex) const
{
    const double lumaScale = m_lumaFilled ? ContrastScale(x, y, kWindowSizes[static_cast<size_t>(sizeIndex)]) : 1.0;
    for (int i = 0; i < m_detector->LevelCount(); ++i)
    {
        const CFaceLevel& level = m_detector->Level(i);
        const CIntegralImage& plane = *m_planes[static_cast<size_t>(level.Plane())];
        const uint32_t* window = plane.Origin() + static_cast<ptrdiff_t>(y) * plane.RowWidth() + x;
        if (!level.Accepts(window, sizeIndex, level.Plane() == 0 ? lumaScale : 1.0))
            return false;
    }
    return true;
}

int CFaceSearch::Search(const SFacePicture& picture, RECT* rects, int max)
{
    Init(picture.width, picture.height, m_settings.currentTHLevel);
    // A cascade with missing levels would take every skin-coloured window for a face.
    if (!m_detector || !m_complete || max <= 0 || !rects)
        return 0;
    const int width = picture.width;
    const int height = picture.height;

    // Only the planes some level reads are summed; the others would be work without a reader.
    const bool fullColumns = FullChromaColumns(picture.bpp);
    const bool fullRows = FullChromaRows(picture.bpp);
    m_lumaFilled = m_detector->UsesPlane(0);
    if (m_lumaFilled)
    {
        m_planes[0]->Fill(picture.y, picture.yPitch);
        if (m_squares)
            m_squares->Resize(width, height);
        else
            m_squares = std::make_unique<CIntegralImage>(width, height);
        m_squares->FillSquares(picture.y, picture.yPitch);
    }
    if (m_detector->UsesPlane(1))
        m_planes[1]->FillChroma(picture.u, picture.uPitch, fullColumns, fullRows);
    if (m_detector->UsesPlane(2))
        m_planes[2]->FillChroma(picture.v, picture.vPitch, fullColumns, fullRows);

    // A grey or toned picture has no colour to test.
    const bool colourTest = picture.bpp != 8 && !ColourFollowsLuma(picture);
    if (colourTest)
    {
        if (m_skin)
            m_skin->Resize(width, height);
        else
            m_skin = std::make_unique<CIntegralImage>(width, height);
        m_skin->FillSkin(picture.y, picture.yPitch, picture.u, picture.v, picture.uPitch, picture.vPitch, fullColumns,
                       fullRows);
    }

    std::vector<SCore> cores;
    int count = 0;
    for (int i = m_settings.LargestScale(); i >= 0 && count < max; --i)
    {
        const int s = kWindowSizes[static_cast<size_t>(i)];
        if (width < s || height < s)
            continue;
        const int dx = Step(i, m_settings.stepXLow, m_settings.stepXHigh);
        const int dy = Step(i, m_settings.stepYLow, m_settings.stepYHigh);
        const int skinNeeded = SkinPixelsNeeded(s);
        for (int y = 0; y + s <= height && count < max; y += dy)
        {
            for (int x = 0; x + s <= width && count < max; x += dx)
            {
                bool inCore = false;
                for (const SCore& c : cores)
                {
                    if (x + s - 1 >= c.x0 && x < c.x1 && y + s - 1 >= c.y0 && y < c.y1)
                    {
                        // Jump to the core's right edge: every window up to there overlaps it too.
                        x = c.x1 - 1;
                        inCore = true;
                        break;
                    }
                }
                if (inCore)
                    continue;
                if (colourTest && m_skin->Box(x - 1, y - 1, x + s - 1, y + s - 1) < skinNeeded)
                    continue;
                if (!CascadeAccepts(x, y, i))
                    continue;
                rects[count] = RECT{x, y, x + s, y + s};
                ++count;
                cores.push_back(SCore{x + (s >> 2), y + (s >> 3), x + 3 * (s >> 2), y + 7 * (s >> 3)});
            }
        }
    }
    return count;
}
