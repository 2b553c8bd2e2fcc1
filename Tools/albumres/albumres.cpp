// Draws the program's transition and effect albums: every transition at mid progress between two
// small drawn pictures, and every picture effect on one of them, as 66 x 50 pictures named after
// what they show, into the read-only thumbnail stores "AlbumRes0/TransRes" and
// "AlbumRes0/EffectRes" of the program folder. Nothing random: the same stores every time.
//
//   albumres PROGRAM_FOLDER

#include "Main/core/image/RasterImage.h"
#include "Main/effects/effects/PictureEffect.h"
#include "Main/effects/transitions/Transition.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/ResourceAlbum.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 66;
constexpr int kHeight = 50;

constexpr const char* kEffectNames[] = {
    "Zoom out", "Zoom in", "Darken", "Brighten", "Threshold", "Grey", "Ripple", "Fire",
    "Plasma", "Fade from black", "Fade from white", "Fade to black", "Fade to white", "Mirror",
    "Upside down", "Half turn", "Turn right", "Turn left", "Emboss", "Soften", "Invert", "Sepia",
    "Sharpen",
};
static_assert(std::size(kEffectNames) == kPictureEffectTypeCount, "one name per effect");

// Pixels are stored blue, green, red.
void Put(CRasterImage& p, int x, int y, int r, int g, int b)
{
    std::uint8_t* px = p.pixels + static_cast<std::size_t>(y) * p.pitch + static_cast<std::size_t>(x) * 3;
    px[0] = static_cast<std::uint8_t>(b);
    px[1] = static_cast<std::uint8_t>(g);
    px[2] = static_cast<std::uint8_t>(r);
}

// The old picture: a blue sky over a green hill with a white cloud.
std::unique_ptr<CRasterImage> Landscape()
{
    auto p = std::make_unique<CRasterImage>(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double hill = 34 - 8 * std::sin(x * 0.07);
            const double cx = x - 20, cy = (y - 12) * 1.8;
            if (y > hill)
                Put(*p, x, y, 60 + y, 150 - (y - 30), 50);
            else if (cx * cx + cy * cy < 60)
                Put(*p, x, y, 245, 245, 250);
            else
                Put(*p, x, y, 90 + y * 2, 150 + y * 2, 235);
        }
    return p;
}

// The new picture: an orange evening sky with a yellow sun over dark water.
std::unique_ptr<CRasterImage> Sunset()
{
    auto p = std::make_unique<CRasterImage>(kWidth, kHeight, 24);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const double cx = x - 44, cy = y - 26;
            if (y > 30)
                Put(*p, x, y, 40, 30 + (y - 30), 80 + (y - 30) * 2);
            else if (cx * cx + cy * cy < 64)
                Put(*p, x, y, 255, 230, 90);
            else
                Put(*p, x, y, 250, 120 + y * 3, 60 + y);
        }
    return p;
}

bool WriteStore(const std::string& path, const std::vector<std::unique_ptr<CResourceAlbumItem>>& entries)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
    std::filesystem::create_directories(path, error);
    CThumbnailStore store(path.c_str(), false, true, kAlbumStorePageBits, false);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (store.Add(entries[i].get()) != static_cast<int>(i)) {
            std::fprintf(stderr, "albumres: cannot add entry %zu to %s\n", i, path.c_str());
            return false;
        }
    if (store.Flush() != 1) {
        std::fprintf(stderr, "albumres: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<CResourceAlbumItem> Entry(std::unique_ptr<CRasterImage> picture, const std::string& name, int id)
{
    auto entry = std::make_unique<CResourceAlbumItem>();
    entry->picture = std::move(picture);
    std::snprintf(entry->name, sizeof entry->name, "%s", name.c_str());
    entry->storedIndex = id;
    return entry;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: albumres PROGRAM_FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/AlbumRes0";
    const auto older = Landscape(), newer = Sunset();

    std::vector<std::unique_ptr<CResourceAlbumItem>> transitions;
    const CTransitionAlbum names;
    for (int type = 0; type < kTransitionTypeCount; ++type) {
        auto out = std::make_unique<CRasterImage>(kWidth, kHeight, 24);
        std::memcpy(out->pixels, older->pixels, static_cast<std::size_t>(out->pitch) * kHeight);
        auto transition = CreateTransition(type);
        if (!transition)
            return 1;
        transition->Apply(older.get(), newer.get(), out.get(), 32768);
        transitions.push_back(Entry(std::move(out), names.Entries()[static_cast<std::size_t>(type)].name, type));
    }

    std::vector<std::unique_ptr<CResourceAlbumItem>> effects;
    for (int type = 0; type < kPictureEffectTypeCount; ++type) {
        auto out = std::make_unique<CRasterImage>(kWidth, kHeight, 24);
        std::memcpy(out->pixels, older->pixels, static_cast<std::size_t>(out->pitch) * kHeight);
        auto effect = CreatePictureEffect(type);
        if (!effect)
            return 1;
        // The animations build their state from the frames they are shown: a few frames first.
        for (int progress = 0; progress <= 32768; progress += 8192)
            effect->Apply(older.get(), out.get(), progress);
        effects.push_back(Entry(std::move(out), kEffectNames[type], type));
    }

    const bool ok = WriteStore(folder + "/" + kTransitionStoreName, transitions) &&
                    WriteStore(folder + "/" + kEffectStoreName, effects);
    return ok ? 0 : 1;
}
