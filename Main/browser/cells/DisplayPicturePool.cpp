#include "Main/browser/cells/DisplayPicturePool.h"

#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/RasterImage.h"

#include <deque>
#include <mutex>
#include <typeinfo>
#include <utility>

namespace {

// A page of large album pictures and a few pages of grid thumbnails.
constexpr std::size_t kMostPictures = 48;
constexpr std::int64_t kMostBytes = std::int64_t{24} << 20;
constexpr std::int64_t kLargestPicture = std::int64_t{4} << 20;

struct SKept
{
    std::unique_ptr<CImageBase> picture;
    std::int64_t caps; // -1 for a plain picture
};

struct SPool
{
    std::mutex lock;
    std::deque<SKept> kept; // newest at the back
    std::int64_t bytes = 0;
};

// Never destroyed, so that a cell freed late at exit still finds it.
SPool& Pool()
{
    static SPool* pool = new SPool;
    return *pool;
}

// The surface caps of a surface, -1 for a plain picture, -2 for a picture that is not kept.
std::int64_t CapsOf(CImageBase* picture)
{
    if (!picture || (picture->bpp != 24 && picture->bpp != 32) || picture->isView || picture->width <= 0 ||
        picture->height <= 0 || picture->size > kLargestPicture)
        return -2;
    if (typeid(*picture) == typeid(CSurfaceImage)) {
        auto* surface = static_cast<CSurfaceImage*>(picture);
        return surface->surface && !surface->IsLost() && !surface->textPainter ? surface->surface->caps : -2;
    }
    if (typeid(*picture) == typeid(CRasterImage)) {
        auto* raster = static_cast<CRasterImage*>(picture);
        return raster->pixels && raster->ownsPixels ? -1 : -2;
    }
    return -2;
}

} // namespace

void RecycleDisplayPicture(std::unique_ptr<CImageBase> picture)
{
    const std::int64_t caps = CapsOf(picture.get());
    if (caps == -2)
        return;
    std::deque<SKept> dropped; // freed after the lock is let go
    SPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    pool.bytes += picture->size;
    pool.kept.push_back({std::move(picture), caps});
    while (pool.kept.size() > kMostPictures || pool.bytes > kMostBytes) {
        pool.bytes -= pool.kept.front().picture->size;
        dropped.push_back(std::move(pool.kept.front()));
        pool.kept.pop_front();
    }
}

std::unique_ptr<CImageBase> TakeDisplayPicture(int width, int height, int bpp, std::int64_t surfaceCaps)
{
    const std::int64_t caps = surfaceCaps < 0 ? -1 : surfaceCaps;
    SPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    for (auto it = pool.kept.rbegin(); it != pool.kept.rend(); ++it) {
        CImageBase* p = it->picture.get();
        if (it->caps == caps && p->width == width && p->height == height && p->bpp == bpp) {
            std::unique_ptr<CImageBase> picture = std::move(it->picture);
            pool.bytes -= picture->size;
            pool.kept.erase(std::next(it).base());
            return picture;
        }
    }
    return nullptr;
}

int KeptDisplayPictures()
{
    SPool& pool = Pool();
    std::lock_guard<std::mutex> hold(pool.lock);
    return static_cast<int>(pool.kept.size());
}

void DropDisplayPictures()
{
    std::deque<SKept> dropped;
    SPool& pool = Pool();
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        dropped.swap(pool.kept);
        pool.bytes = 0;
    }
}
