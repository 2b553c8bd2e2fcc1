#pragma once

// The media file formats the program knows, one row per format: the extensions that name it, its
// kind of media, the program options' bit and box that let its files in, and for pictures the
// reader that decodes it and the names it is shown by. The import of chosen folders, the watched
// folders (their scan and their watcher), the open dialog's filter, the USB flash disks, the picture
// readers, the media items, the type field and the clip's type text, and the options' file type page
// all read this one table, so that a format is added by adding its row.

#include "Main/core/codecs/ImageFile.h"

#include <array>
#include <memory>
#include <span>
#include <string_view>

class CImageCodec;

// Bits of SupportImageFileType.
constexpr int kImageTypeBmp = 0x01;
constexpr int kImageTypeJpeg = 0x02;
constexpr int kImageTypeGif = 0x04;
constexpr int kImageTypeTiff = 0x08;
constexpr int kImageTypePng = 0x10;
constexpr int kImageTypeTga = 0x40;
constexpr int kImageTypePcx = 0x80;
// Bits of SupportAVFileType; WMA is accepted with either audio bit.
constexpr int kAvTypeMpeg = 0x01;
constexpr int kAvTypeAvi = 0x02;
constexpr int kAvTypeWmv = 0x04;
constexpr int kAvTypeMov = 0x08;
constexpr int kAvTypeMp3 = 0x10;
constexpr int kAvTypeWav = 0x20;
constexpr int kAvTypeWma = 0x30;

enum class eMediaFormatKind
{
    Picture,
    Video,
    Sound,
};

// The media item that reads a file of the format.
enum class eMediaItemReader
{
    Picture,
    Mpeg,
    DirectShow,
    QuickTime,
    Music,
};

// The clip information's type text of a picture no row names (a language module text).
constexpr unsigned kUnknownPictureTypeText = 14143;

struct SMediaFormat
{
    // Upper case, without the dot; the unused entries empty. These are the names the imports take.
    std::array<std::string_view, 4> extensions;
    eMediaFormatKind kind;
    // Of SupportImageFileType for pictures, of SupportAVFileType for video and sound; 0 when no
    // option governs the format (it is always taken).
    int optionBit = 0;
    // The box of the options' file type page that sets optionBit (pictures); 0 for none.
    unsigned optionBox = 0;
    eMediaItemReader itemReader = eMediaItemReader::Picture;

    // Pictures only from here.
    eImageFileType pictureType = eImageFileUnknown;
    // One more name the picture readers take but no import does (upper case, no dot); empty for none.
    std::string_view readerExtension = {};
    // The program's own reader of the format; null where the JPEG codec or the system's picture
    // library reads it.
    std::unique_ptr<CImageCodec> (*makeCodec)() = nullptr;
    // The name of its tag under the type field's picture category (BMP and JPEG, the template's
    // first two, are found by their place); null for none.
    const char* typeTag = nullptr;
    // The clip information's type text (a language module text).
    unsigned typeText = kUnknownPictureTypeText;
};

// Every format, pictures first, then video, then sound.
std::span<const SMediaFormat> MediaFormats();

// The format an extension (without its dot, case ignored) names for the imports; null for none.
const SMediaFormat* FindMediaFormat(std::string_view extension);

// The picture format an extension (without its dot, case ignored) names for the picture readers,
// which also take each row's readerExtension; null for none.
const SMediaFormat* FindPictureFormat(std::string_view extension);

// The picture format of a picture type; null for eImageFileUnknown and types no row has.
const SMediaFormat* PictureFormatOfType(int type);

// The program's own reader of a picture type; null for the others.
std::unique_ptr<CImageCodec> MakePictureCodec(int type);

// The clip information's type text of a picture type.
unsigned PictureTypeText(int type);

// The extension after the last dot of the file name (not of a folder); empty without one.
std::string_view MediaFileExtension(std::string_view path);

// ".DAT" (case ignored): a VCD's MPEG video, but also the name many programs give their own data,
// so only a file chosen by name or a walk of every type takes it.
bool IsDatExtension(std::string_view extension);

// A file a USB flash disk (a camera's card) gives: a picture or video format of the table, whatever
// the options say; no sound, and no ".DAT".
bool IsCameraMediaFile(std::string_view name);
