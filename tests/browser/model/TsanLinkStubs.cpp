// Not part of any build: tests/browser/model/run-tsan.sh links the loader with these.
// Link stand-ins for the program loader's neighbours: the TSan run checks the loader class alone.
#include "Main/core/image/ImageBase.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/library/manager/MediaLibrary.h"
CMediaLibrary* g_mediaLibrary = nullptr;
std::unique_ptr<CMediaItem> CMediaLibrary::CreateMediaItem(MediaId) { return nullptr; }
std::unique_ptr<CImageBase> CMediaLibrary::LoadPreview(CMediaItem*, int) { return nullptr; }
SScreenFormat GetScreenFormat() { return {}; }
