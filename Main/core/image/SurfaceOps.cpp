/*
 * Publishes one process-wide pointer to the display layer's operations, where the release store
 * pairs with the acquire load so readers see writes made before registration, and computes surface
 * row pitches.
 */
#include "Main/core/image/SurfaceOps.h"

#include "Main/core/image/RasterImage.h"

#include <atomic>

namespace {
std::atomic<ISurfaceOps*> g_surfaceOps{nullptr};
}

void SetSurfaceOps(ISurfaceOps* ops)
{
    g_surfaceOps.store(ops, std::memory_order_release);
}

ISurfaceOps* GetSurfaceOps()
{
    return g_surfaceOps.load(std::memory_order_acquire);
}

int SurfacePitch(int width, int bitsPerPixel, std::uint32_t fourCC)
{
    if (fourCC)
        return ((width + 1) / 2) * 4;
    return static_cast<int>(ImageRowStride(width, bitsPerPixel));
}
