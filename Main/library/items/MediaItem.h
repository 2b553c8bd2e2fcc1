#pragma once

// A media file opened by type: the base of the picture, video and music items. An item carries
// the file's information record, the thumbnail it made or read, and writes that thumbnail into a
// thumbnail store as a thumbnail record (ThumbnailRecord.h). The item that CreateMediaItem makes belongs to the caller.
// One thread at a time per item.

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
    // MakeThumbnail read a damaged file (a JPEG cut short): the thumbnail shows what it holds.
    bool damaged = false;
};
