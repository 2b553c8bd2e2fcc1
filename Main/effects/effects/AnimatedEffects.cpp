/*
 * Runs the cycle the animations share: lock both pictures, rebuild the state if it is missing or
 * of another size, then advance one step.
 */
#include "Main/effects/effects/AnimatedEffects.h"

#include "Main/effects/effects/FrameLock.h"

bool CAnimatedEffect::Prepare()
{
    if (prepared)
        return true;
    if (lastWidth <= 0 || lastHeight <= 0)
        return false;
    Build(lastWidth, lastHeight);
    builtWidth = lastWidth;
    builtHeight = lastHeight;
    return true;
}

void CAnimatedEffect::Draw(CImageBase* source, CImageBase* destination, int progress)
{
    CFrameLock frame(source, destination);
    if (!frame.ok)
        return;
    // Leaves before the size is recorded, so Prepare still builds for the last size animated.
    if (progress == 0) {
        CopyFrame(frame, 1, 0);
        return;
    }
    lastWidth = frame.width;
    lastHeight = frame.height;
    if (!prepared || builtWidth != frame.width || builtHeight != frame.height) {
        Build(frame.width, frame.height);
        builtWidth = frame.width;
        builtHeight = frame.height;
    }
    Advance(frame);
}
