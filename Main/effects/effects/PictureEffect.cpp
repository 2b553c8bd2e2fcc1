/*
 * Guards and clamps each Apply before handing it to the kind's Draw, picks the kind for a type
 * number and turns clip time into progress.
 */
#include "Main/effects/effects/PictureEffect.h"

#include "Main/effects/effects/AnimatedEffects.h"
#include "Main/effects/effects/FrameLock.h"
#include "Main/effects/effects/StatelessEffects.h"

#include <new>

void CPictureEffect::Apply(CImageBase* source, CImageBase* destination, int progress)
{
    if (!PicturesMatch(source, destination))
        return;
    try {
        Draw(source, destination, ClampProgress(progress));
    }
    catch (const std::bad_alloc&) {
        // A frame that cannot get its working memory is skipped; the next one tries again.
    }
}

std::unique_ptr<CPictureEffect> CreatePictureEffect(int type)
{
    try {
        switch (static_cast<unsigned>(type)) {
        case 6:
            return std::make_unique<CRippleEffect>();
        case 7:
            return std::make_unique<CFireEffect>();
        default:
            // A null answer means the type is not a stateless one, and the plasma takes it.
            if (auto effect = CreateStatelessEffect(type))
                return effect;
            return std::make_unique<CPlasmaEffect>();
        }
    }
    catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int EffectProgress(std::uint32_t timeMs, std::uint32_t durationMs)
{
    if (durationMs == 0)
        return 65536;
    // Times past the end count as the end. Dividing as double keeps the fraction: 1000 of 3000 ms
    // gives 21845.
    const double t = timeMs < durationMs ? timeMs : durationMs;
    return static_cast<int>(t / durationMs * 65536.0);
}
