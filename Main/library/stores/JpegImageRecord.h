#pragma once

// The stored form of a large thumbnail (the Thumbnail2 store's 400 x 300 previews): a small header,
// then the picture as a JPEG stream, so that large pictures take little space. Little-endian:
// u16 width (0: no picture, nothing follows), u16 height, u16 bits per pixel, then one complete
// JPEG stream of that size at quality 90. One thread at a time.

#include "Main/library/stores/ThumbnailItem.h"

#include <cstdint>
#include <memory>

class CDDrawDisplay;
class CImageBase;

class CJpegImageRecord : public IThumbnailItem
{
public:
    // A stored side must stay below this; larger claims are damage.
    static constexpr int kMaxSide = 10000;

    // For reading: pictures are made on the display when one is given. `value` is kept, unused.
    CJpegImageRecord(CDDrawDisplay* display, std::int32_t value);
    // For writing the picture, which stays the caller's.
    explicit CJpegImageRecord(CImageBase* source);
    virtual ~CJpegImageRecord();
    CJpegImageRecord(const CJpegImageRecord&) = delete;
    CJpegImageRecord& operator=(const CJpegImageRecord&) = delete;

    // Reads the header and decodes the JPEG stream behind it into a new picture of the stored size
    // and depth (24 or 32 bits, or 16 on a display): 1 on success. 0 for an empty record, a side of
    // 0 or kMaxSide and more, another depth, a JPEG whose own size is not the stored one, or a
    // stream that does not decode; no picture is kept then.
    int ReadThumbnail(CByteStream* stream) override;
    // Writes the header and the picture encoded at quality 90: the bytes written, or -1 without a
    // picture, for a side the header cannot hold, or when encoding or writing failed.
    int WriteThumbnail(CByteStream* stream) override;

    // The picture of the last successful read, handed to the caller.
    std::unique_ptr<CImageBase> TakePicture();

    CDDrawDisplay* display = nullptr;
    std::int32_t value = 0;
    CImageBase* picture = nullptr; // the picture to write, or the last one read (owned by m_read)

private:
    std::unique_ptr<CImageBase> m_read;
};
