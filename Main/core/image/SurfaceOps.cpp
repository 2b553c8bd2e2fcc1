#include "Main/core/image/SurfaceOps.h"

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
