#pragma once

// The picture item: a picture file of any type the codecs read. It loads the picture at a size,
// makes its thumbnail (32-bit from the JPEG, BMP, TGA and PCX codecs, 24-bit from the system's
// picture library), and for JPEG files carries the EXIF block and the IPTC record and saves an
// edited picture with the file's EXIF block kept. One thread at a time per item.

#include "Main/library/items/MediaItem.h"

#include <memory>
#include <string>

class CExifInfo;
class CIptcInfo;

class CImageItem : public CMediaItem
{
public:
    // Pictures at or beyond these sides get neither size nor thumbnail.
    static constexpr int kMaxJpegSide = 15000;
    static constexpr int kMaxOtherSide = 5000;

    // Kind picture, format GetImageFileType (path), no EXIF block, no IPTC record.
    explicit CImageItem(const char* path);
    ~CImageItem() override;

    // JPEG: decoded scaled into the box fitted to the file's aspect, made on the display when one is
    // given. BMP, TGA, PCX: at the requested size exactly when it is the file's, else fitted into the
    // box (never enlarged). Other types through the system's picture library, fitted. Null for an
    // unknown type or an unreadable file.
    std::unique_ptr<CImageBase> LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display) override;

    // Fills the size and file times, loads the EXIF block of a JPEG (and the IPTC record when
    // `readIptc`), then, unless thumbWidth is 0, records the picture's width and height and makes
    // the thumbnail when the picture is at least minWidth x minHeight. 0 when the file cannot be
    // opened or no thumbnail exists afterwards; minSeconds is not used.
    int MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight,
                      int minSeconds) override;

    // JPEG only: loads the EXIF block on first use (from the stream's position, or from the file when
    // the stream is null) and appends its text dump.
    void GetExifText(CByteStream* stream, std::string& out);

    // JPEG only, when no IPTC record exists yet: reads it from the stream; a file without one leaves
    // the item without.
    void ReadIptc(CByteStream* stream);

    // Saves the picture as a JPEG of quality 90 at the path (the item's own file when null), with the
    // EXIF block of the item's file in front when it has one; a path ending in ".png" (any case)
    // gets a PNG file of the picture instead, without EXIF. The file is written beside the target
    // and put in its place only once complete, so a failure leaves the old file as it was. 1 on
    // success; 0 when encoding or writing fails or the target is read-only.
    int SaveWithExif(CImageBase* picture, const char* path);

    std::unique_ptr<CExifInfo> exif;
    std::unique_ptr<CIptcInfo> iptc;
};
