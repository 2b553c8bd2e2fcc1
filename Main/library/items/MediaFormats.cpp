#include "Main/library/items/MediaFormats.h"

#include <algorithm>
#include <iterator>

namespace {

using enum eMediaFormatKind;

// WMF and EMF are read as pictures (the picture loader and the item factory take them) but no
// option of the import's type page names them: they are always taken.
constexpr SMediaFormat kFormats[] = {
    {{"JPG", "JPEG"}, Picture, kImageTypeJpeg},
    {{"BMP"}, Picture, kImageTypeBmp},
    {{"TIFF", "TIF"}, Picture, kImageTypeTiff},
    {{"GIF"}, Picture, kImageTypeGif},
    {{"PNG"}, Picture, kImageTypePng},
    {{"TGA"}, Picture, kImageTypeTga},
    {{"PCX"}, Picture, kImageTypePcx},
    {{"WMF"}, Picture, 0},
    {{"EMF"}, Picture, 0},
    {{"MPG", "MPEG", "DAT", "VOB"}, Video, kAvTypeMpeg},
    {{"AVI"}, Video, kAvTypeAvi},
    {{"WMV", "ASF"}, Video, kAvTypeWmv},
    {{"MOV", "QT"}, Video, kAvTypeMov},
    {{"WAV"}, Sound, kAvTypeWav},
    {{"MP3"}, Sound, kAvTypeMp3},
    {{"WMA"}, Sound, kAvTypeWma},
};

bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
               return upper(x) == upper(y);
           });
}

} // namespace

std::span<const SMediaFormat> MediaFormats() { return kFormats; }

const SMediaFormat* FindMediaFormat(std::string_view extension)
{
    if (extension.empty())
        return nullptr;
    for (const SMediaFormat& format : kFormats)
        for (std::string_view name : format.extensions)
            if (!name.empty() && SameLetters(name, extension))
                return &format;
    return nullptr;
}

std::string_view MediaFileExtension(std::string_view path)
{
    // One pass back from the end: the walks test every file name, and an extension is a few bytes.
    for (std::size_t i = path.size(); i > 0; --i) {
        if (path[i - 1] == '.')
            return path.substr(i);
        if (path[i - 1] == '/')
            break;
    }
    return {};
}

bool IsDatExtension(std::string_view extension) { return SameLetters(extension, "DAT"); }

bool IsCameraMediaFile(std::string_view name)
{
    const std::string_view extension = MediaFileExtension(name);
    const SMediaFormat* format = FindMediaFormat(extension);
    return format && format->kind != Sound && !IsDatExtension(extension);
}
