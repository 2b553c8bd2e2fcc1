#include "Main/shell/MediaApp.h"

CMediaApp theApp;

CPictureEntry::CPictureEntry(std::unique_ptr<CImageBase> entryPicture) : picture(std::move(entryPicture)) {}

CPictureEntry::~CPictureEntry() = default;
