#pragma once

// The transition families behind CreateTransition, and the drawing helpers they share.

#include "Main/effects/effects/FrameLock.h"
#include "Main/effects/transitions/Transition.h"

#include <memory>

enum class eTransitionFamily
{
    SoftWipe,
    Cover,
    BandOpen,
    ColumnOpen,
    Cross,
    Diamond,
    ZoomBlend,
    Box,
    CrossFade,
    Circle,
    FourCircles,
    Blinds,
    Triangle,
    Wedge,
    Rotate,
    Push,
    Stretch,
    Squeeze,
    CornerBox,
    Quadrants,
    SplitSlide,
};

// Each answers a new object of the family, or null when the family is another file's.
// They throw std::bad_alloc.
std::unique_ptr<CTransition> CreateBlendTransition(eTransitionFamily family, int variant, int divisor);
std::unique_ptr<CTransition> CreateShapeTransition(eTransitionFamily family, int variant);
std::unique_ptr<CTransition> CreateMovingTransition(eTransitionFamily family, int variant);

// Picture indexes within the frame lock of a transition.
enum : int
{
    kOld = 0,
    kNew = 1,
    kOut = 2,
};

// Copies the whole old or new picture into the output.
void CopyWhole(CImageBase* output, CImageBase* picture);
// The three pictures locked for drawing between the ends of a transition. At an end it copies the
// picture shown there instead (the old one at progress 0 or below, the new one from `end` on) and
// answers a lock that is not ok, as for pictures that do not match: the caller draws nothing more.
CFrameLock LockBetweenEnds(CImageBase* oldPicture, CImageBase* newPicture, CImageBase* output, int progress, int end);
