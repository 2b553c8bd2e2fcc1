#include "Main/effects/transitions/Transition.h"

#include "Main/effects/transitions/TransitionKinds.h"

#include <new>

namespace {

struct STransitionType
{
    eTransitionFamily family;
    int variant;
    int divisor;  // soft wipes only
};

using F = eTransitionFamily;

// The stored vocabulary: a project keeps the type number, so neither the order nor the variant of
// a type may change.
constexpr STransitionType kTypes[kTransitionTypeCount] = {
    {F::SoftWipe, 0, 2},   {F::SoftWipe, 1, 2},  {F::SoftWipe, 3, 2},   {F::SoftWipe, 2, 2},   // 0-3
    {F::SoftWipe, 0, 4},   {F::SoftWipe, 1, 4},  {F::SoftWipe, 3, 4},   {F::SoftWipe, 2, 4},   // 4-7
    {F::Cover, 0, 0},      {F::Cover, 1, 0},     {F::Cover, 3, 0},      {F::Cover, 2, 0},      // 8-11
    {F::BandOpen, 0, 0},   {F::ColumnOpen, 0, 0}, {F::Cross, 0, 0},                            // 12-14
    {F::Diamond, 0, 0},    {F::Diamond, 1, 0},                                                 // 15-16
    {F::ZoomBlend, 0, 0},  {F::ZoomBlend, 1, 0},                                               // 17-18
    {F::Box, 0, 0},        {F::CrossFade, 0, 0}, {F::Circle, 0, 0},     {F::FourCircles, 0, 0}, // 19-22
    {F::Blinds, 0, 0},     {F::Blinds, 1, 0},    {F::Blinds, 2, 0},     {F::Blinds, 3, 0},     // 23-26
    {F::Triangle, 1, 0},   {F::Triangle, 0, 0},  {F::Triangle, 2, 0},   {F::Triangle, 3, 0},   // 27-30
    {F::Wedge, 1, 0},      {F::Wedge, 3, 0},     {F::Wedge, 2, 0},      {F::Wedge, 0, 0},      // 31-34
    {F::Rotate, 1, 0},     {F::Rotate, 0, 0},                                                  // 35-36
    {F::Push, 0, 0},       {F::Push, 1, 0},      {F::Push, 2, 0},       {F::Push, 3, 0},       // 37-40
    {F::Stretch, 0, 0},    {F::Stretch, 1, 0},   {F::Stretch, 2, 0},    {F::Stretch, 3, 0},    // 41-44
    {F::Squeeze, 0, 0},    {F::Squeeze, 1, 0},   {F::Squeeze, 2, 0},    {F::Squeeze, 3, 0},    // 45-48
    {F::CornerBox, 0, 0},  {F::CornerBox, 1, 0}, {F::CornerBox, 2, 0},  {F::CornerBox, 3, 0},  // 49-52
    {F::Quadrants, 0, 0},  {F::Quadrants, 1, 0},                                               // 53-54
    {F::SplitSlide, 0, 0}, {F::SplitSlide, 1, 0}, {F::SplitSlide, 2, 0}, {F::SplitSlide, 3, 0}, // 55-58
};

constexpr int kCrossFadeType = 20;

} // namespace

void CTransition::Apply(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress)
{
    if (!output || !PicturesMatch(oldPicture, newPicture, output))
        return;
    try {
        Draw(oldPicture, newPicture, output, ClampProgress(progress));
    }
    catch (const std::bad_alloc&) {
        // A frame that cannot get its working memory is skipped; the next one tries again.
    }
}

std::unique_ptr<CTransition> CreateTransition(int type)
{
    const unsigned index = static_cast<unsigned>(type) < kTransitionTypeCount ? static_cast<unsigned>(type)
                                                                              : kCrossFadeType;
    const STransitionType& t = kTypes[index];
    try {
        if (auto transition = CreateBlendTransition(t.family, t.variant, t.divisor))
            return transition;
        if (auto transition = CreateShapeTransition(t.family, t.variant))
            return transition;
        return CreateMovingTransition(t.family, t.variant);
    }
    catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int TransitionProgress(std::uint32_t position, std::uint32_t span)
{
    if (span == 0)
        return 65536;
    const double p = position < span ? position : span;
    return static_cast<int>(p / span * 65536.0);
}

void CopyWhole(CImageBase* output, CImageBase* picture)
{
    CFrameLock frame(picture, output);
    if (frame.ok)
        CopyFrame(frame, 1, 0);
}

CFrameLock LockBetweenEnds(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress, int end)
{
    if (progress > 0 && progress < end)
        return CFrameLock(oldPicture, newPicture, output);
    CopyWhole(output, progress <= 0 ? oldPicture : newPicture);
    return CFrameLock(nullptr, nullptr);
}
