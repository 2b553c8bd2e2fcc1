#include "Main/sequence/model/clips/ClipMedia.h"

#include <atomic>

namespace {

std::atomic<IClipMedia*> g_media{nullptr};

} // namespace

void SetClipMedia(IClipMedia* media) { g_media.store(media); }

IClipMedia* ClipMedia() { return g_media.load(); }
