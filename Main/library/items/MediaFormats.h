#pragma once

// The media file formats the program takes, one row per format: the extensions that name it, its
// kind of media and the program options' bit that lets its files in. The import of chosen folders,
// the watched folders (their scan and their watcher), the open dialog's filter and the USB flash
// disks all read this one table, so that a format the program reads is taken by each of them.

#include <array>
#include <span>
#include <string_view>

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

struct SMediaFormat
{
    // Upper case, without the dot; the unused entries empty.
    std::array<std::string_view, 4> extensions;
    eMediaFormatKind kind;
    // Of SupportImageFileType for pictures, of SupportAVFileType for video and sound; 0 when no
    // option governs the format (it is always taken).
    int optionBit;
};

// Every format, pictures first, then video, then sound.
std::span<const SMediaFormat> MediaFormats();

// The format an extension (without its dot, case ignored) names; null for none.
const SMediaFormat* FindMediaFormat(std::string_view extension);

// The extension after the last dot of the file name (not of a folder); empty without one.
std::string_view MediaFileExtension(std::string_view path);

// ".DAT" (case ignored): a VCD's MPEG video, but also the name many programs give their own data,
// so only a file chosen by name or a walk of every type takes it.
bool IsDatExtension(std::string_view extension);

// A file a USB flash disk (a camera's card) gives: a picture or video format of the table, whatever
// the options say; no sound, and no ".DAT".
bool IsCameraMediaFile(std::string_view name);
