#pragma once

// A media file opened by type: the base of the picture, video and music items. An item carries
// the file's information record, the thumbnail it made or read, and writes that thumbnail into a
// thumbnail store as a thumbnail record. The item that CreateMediaItem makes belongs to the caller.
// One thread at a time per item.
//
// Thumbnail record (little-endian): an image record of the thumbnail as a 24-bit RGB picture, the
// tag u16 0xFFFE, then a colour histogram of that picture: 64 u16 bins, bin (blue >> 6) +
// 4 x (green >> 6) + 16 x (red >> 6). A bin holding more than 65535 pixels is stored as 65535.

#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/stores/ThumbnailItem.h"

#include <cstdint>
#include <memory>

class CByteStream;
class CDDrawDisplay;
class CImageBase;

// A media of the media table (0 and above), none (-1), or a video scene (other negative values).
using MediaId = std::int32_t;

enum eMediaKind : std::int32_t
{
    eMediaPicture = 0,
    eMediaVideo = 1,
    eMediaMusic = 2,
    eMediaVideoScene = 3,
    eMediaUnknown = 255,
};

// Format codes of video and music items, 256 x kind + subtype; pictures use their eImageFileType.
enum eMediaFormat : std::int32_t
{
    eFormatMpeg = 256,
    eFormatAvi = 257,
    eFormatWmv = 258,
    eFormatAsf = 259,
    eFormatMov = 288,
    eFormatQt = 289,
    eFormatWav = 512,
    eFormatMp3 = 513,
    eFormatWma = 514,
    eFormatUnknownMusic = 65535,
};

constexpr std::uint16_t kThumbnailHistogramTag = 0xFFFE;
constexpr int kThumbnailHistogramBins = 64;

class CMediaItem : public IThumbnailItem
{
public:
    // The path (the record keeps at most 259 bytes of it), kind unknown, no thumbnail.
    explicit CMediaItem(const char* path);
    virtual ~CMediaItem();
    CMediaItem(const CMediaItem&) = delete;
    CMediaItem& operator=(const CMediaItem&) = delete;

    // Reads one image record (not the histogram behind it) and makes it the thumbnail: nonzero when
    // a picture was read.
    int ReadThumbnail(CByteStream* stream) override;
    // Writes the thumbnail record: the bytes written, or -1 without a thumbnail, for a thumbnail
    // the image record cannot hold, or when a write fell short.
    int WriteThumbnail(CByteStream* stream) override;

    // A new picture of the file fitted into width x height at the depth, made on the display when
    // one is given; null when it cannot be loaded. Decoders' exceptions pass to the caller.
    virtual std::unique_ptr<CImageBase> LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display) = 0;
    // Fills the file information and makes the thumbnail fitted into thumbWidth x thumbHeight for
    // a file of at least minWidth x minHeight (or minSeconds long): nonzero when a thumbnail exists
    // afterwards. A thumbWidth of 0 asks only for the file information.
    virtual int MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight,
                              int minSeconds) = 0;

    CMediaFileInfo fileInfo;
    MediaId mediaId = -1;          // set by the library after making the item
    std::int32_t kind = eMediaUnknown;
    std::int32_t format = -1;
    std::unique_ptr<CImageBase> thumbnail;
};

// Writes the image record of the picture, planar YUV and YUY2 pictures converted to 24-bit RGB
// first: the record's bytes, or 0 when it could not be written (then nothing was, or the write fell
// short).
int WriteRgbImageRecord(CImageBase* picture, CByteStream* stream);

// Writes the thumbnail record of any picture (converted to 24-bit RGB first when it is not):
// the bytes written, or -1 as WriteThumbnail.
int WriteThumbnailRecord(CImageBase* picture, CByteStream* stream);
