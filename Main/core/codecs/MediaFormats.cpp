/*
 * Answers what an extension or a picture type stands for by walking one constant table from the
 * top and returning the first row that fits. The rows and the span handed out lie in that table,
 * so they stay valid for the whole run and nobody frees them. Lookups by extension come in two
 * kinds, one for the imports and a wider one for the picture readers; lookups by type feed the
 * codec maker and the type text. Nothing here changes after compilation, so the lookups need no
 * order of calls and no lock.
 */
#include "Main/core/codecs/MediaFormats.h"

#include "Main/core/codecs/BmpCodec.h"
#include "Main/core/codecs/PcxCodec.h"
#include "Main/core/codecs/TgaCodec.h"
#include "Main/core/io/ByteStream.h"

#include <algorithm>
#include <iterator>

namespace {

using enum eMediaFormatKind;

// Gives each reader class a plain function of one signature, whose address a constant table row
// can hold. Each call makes a new codec, owned by the caller.
template <class TCodec> std::unique_ptr<CImageCodec> MakeCodec() { return std::make_unique<TCodec>(); }

// WMF and EMF are read as pictures (the picture loader and the item factory take them) but no
// option of the import's type page names them: they are always taken. PGM files are read when
// chosen by name, never imported; PSD has its type tag name only (no reader takes it).
constexpr SMediaFormat kFormats[] = {
    {.extensions = {"JPG", "JPEG"}, .kind = Picture, .optionBit = kImageTypeJpeg, .optionBox = 1260,
     .pictureType = eImageFileJpeg, .readerExtension = "JP", .typeTag = "JPEG", .typeText = 14145},
    {.extensions = {"BMP"}, .kind = Picture, .optionBit = kImageTypeBmp, .optionBox = 1264, .pictureType = eImageFileBmp,
     .readerExtension = "UI", .makeCodec = &MakeCodec<CBmpCodec>, .typeTag = "BMP", .typeText = 14144},
    {.extensions = {"TIFF", "TIF"}, .kind = Picture, .optionBit = kImageTypeTiff, .optionBox = 1262,
     .pictureType = eImageFileTiff, .typeTag = "TIF", .typeText = 14147},
    {.extensions = {"GIF"}, .kind = Picture, .optionBit = kImageTypeGif, .optionBox = 1263, .pictureType = eImageFileGif,
     .typeTag = "GIF", .typeText = 14148},
    {.extensions = {"PNG"}, .kind = Picture, .optionBit = kImageTypePng, .optionBox = 1250, .pictureType = eImageFilePng,
     .typeTag = "PNG", .typeText = 14146},
    {.extensions = {"TGA"}, .kind = Picture, .optionBit = kImageTypeTga, .optionBox = 1414, .pictureType = eImageFileTga,
     .makeCodec = &MakeCodec<CTgaReader>, .typeTag = "TGA", .typeText = 14202},
    {.extensions = {"PCX"}, .kind = Picture, .optionBit = kImageTypePcx, .optionBox = 1415, .pictureType = eImageFilePcx,
     .makeCodec = &MakeCodec<CPcxReader>, .typeTag = "PCX", .typeText = 14203},
    {.extensions = {"WMF"}, .kind = Picture, .pictureType = eImageFileWmf, .typeTag = "WMF"},
    {.extensions = {"EMF"}, .kind = Picture, .pictureType = eImageFileEmf, .typeTag = "EMF"},
    {.extensions = {}, .kind = Picture, .pictureType = eImageFilePgm, .readerExtension = "PGM", .typeTag = "PGM"},
    {.extensions = {}, .kind = Picture, .pictureType = eImageFilePsd, .typeTag = "PSD"},
    {.extensions = {"MPG", "MPEG", "DAT", "VOB"}, .kind = Video, .optionBit = kAvTypeMpeg, .itemReader = eMediaItemReader::Mpeg},
    {.extensions = {"AVI"}, .kind = Video, .optionBit = kAvTypeAvi, .itemReader = eMediaItemReader::DirectShow},
    {.extensions = {"WMV", "ASF"}, .kind = Video, .optionBit = kAvTypeWmv, .itemReader = eMediaItemReader::DirectShow},
    {.extensions = {"MOV", "QT"}, .kind = Video, .optionBit = kAvTypeMov, .itemReader = eMediaItemReader::QuickTime},
    {.extensions = {"WAV"}, .kind = Sound, .optionBit = kAvTypeWav, .itemReader = eMediaItemReader::Music},
    {.extensions = {"MP3"}, .kind = Sound, .optionBit = kAvTypeMp3, .itemReader = eMediaItemReader::Music},
    {.extensions = {"WMA"}, .kind = Sound, .optionBit = kAvTypeWma, .itemReader = eMediaItemReader::Music},
};

// Compares each pair of rows once. Video and sound rows share eImageFileUnknown and are exempt.
// PictureFormatOfType stops at its first match, so a second row of the same type would never be
// found.
constexpr bool TypesOnce()
{
    for (std::size_t i = 0; i < std::size(kFormats); ++i)
        for (std::size_t j = i + 1; j < std::size(kFormats); ++j)
            if (kFormats[i].pictureType != eImageFileUnknown && kFormats[i].pictureType == kFormats[j].pictureType)
                return false;
    return true;
}
static_assert(TypesOnce(), "a picture type has one row");

// Folds ASCII letters alone, whatever the locale: 'j' (106) becomes 'J' (74). The sizes must be
// compared first, because std::equal reads as many characters of b as a has. Two empty names count
// as equal, so callers that walk the table must rule out its unused, empty entries.
bool SameLetters(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
               return upper(x) == upper(y);
           });
}

} // namespace

std::span<const SMediaFormat> MediaFormats() { return kFormats; }

// Ignores readerExtension, so "jpg" finds the JPEG row but "jp" finds nothing, and the PGM and PSD
// rows cannot be reached from here.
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

// Tests two names per picture row, the extra reader name and then the import names: "jp" and
// "jpeg" both give the JPEG row, and "pgm" is found although its row lists no import extension.
const SMediaFormat* FindPictureFormat(std::string_view extension)
{
    if (extension.empty())
        return nullptr;
    for (const SMediaFormat& format : kFormats) {
        // Without this, "mp3" or "avi" would come back as a picture format.
        if (format.kind != Picture)
            continue;
        if (!format.readerExtension.empty() && SameLetters(format.readerExtension, extension))
            return &format;
        for (std::string_view name : format.extensions)
            if (!name.empty() && SameLetters(name, extension))
                return &format;
    }
    return nullptr;
}

const SMediaFormat* PictureFormatOfType(int type)
{
    // The video and sound rows carry this same value, as it is the field's default.
    if (type == eImageFileUnknown)
        return nullptr;
    for (const SMediaFormat& format : kFormats)
        if (format.kind == Picture && format.pictureType == type)
            return &format;
    return nullptr;
}

std::unique_ptr<CImageCodec> MakePictureCodec(int type)
{
    const SMediaFormat* format = PictureFormatOfType(type);
    // Null has two causes: no row has the type, or its row names no reader of its own, as with
    // JPEG.
    return format && format->makeCodec ? format->makeCodec() : nullptr;
}

unsigned PictureTypeText(int type)
{
    const SMediaFormat* format = PictureFormatOfType(type);
    // A row that sets no text, such as WMF, gives the same default as a type without a row.
    return format ? format->typeText : kUnknownPictureTypeText;
}

std::string_view MediaFileExtension(std::string_view path)
{
    // One pass back from the end: the walks test every file name, and an extension is a few bytes.
    for (std::size_t i = path.size(); i > 0; --i) {
        // Here i is already one past the dot: "a/b.tar.gz" gives "gz", and a name that ends in a
        // dot gives an empty view. The result points into the caller's path and must not outlive
        // it.
        if (path[i - 1] == '.')
            return path.substr(i);
        // A dot before the slash belongs to a folder: "a.b/file" has no extension.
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
    // DAT is listed in the MPEG row, so it has to be ruled out by name: "clip.vob" passes,
    // "clip.dat" and "song.mp3" do not. A name without an extension finds no row and fails.
    return format && format->kind != Sound && !IsDatExtension(extension);
}
