#pragma once

// JPEG files through the system's JPEG library (release 6b interface): decoding scaled by 1/2, 1/4
// or 1/8 in the library, into 24- and 32-bit RGB pictures or planar YUV pictures (grey, 4:2:0,
// 4:4:4) of any size, and encoding from RGB, planar YUV and YUY2 pictures. A codec lives for one
// operation on one thread; no exception leaves it.

#include "Main/core/codecs/ImageCodec.h"
#include "Main/core/imageops/PictureTurn.h"

#include <cstdint>
#include <memory>

class CByteStream;
class CImageBase;
struct CJpegLibrary;

// Rows handed to the encoder one at a time, top-down; null when a row cannot be given.
class IJpegRowSource
{
public:
    virtual const std::uint8_t* Row(int y) = 0;

protected:
    ~IJpegRowSource() = default;
};

class CJpegCodec : public CImageCodec
{
public:
    CJpegCodec();
    ~CJpegCodec() override;

    // For reading: reads the header; width, height, bits per pixel (components x 8) and format
    // (2 grey, 6 colour) are the image's, width and height as it stands upright by its EXIF
    // Orientation (`orientation`). For writing: prepares the encoder. 1 on success.
    using CImageCodec::Open;
    int Open(const char* path, int write, CByteStream* stream) override;
    // Decodes into a picture of any size: kind 0 or 1 of 24 or 32 bits, or a CYUV of format 2, 3
    // or 6; the library reduces by the largest DCT scale that still covers the picture and the rest
    // is area-scaled. The pixels come upright, turned as the file's orientation says. 1 on success.
    int Read(CImageBase* image) override;
    // The request fitted to the image's aspect (never larger than the image) and rounded up to the
    // size of the largest DCT reduction that covers it; answers that reduction's code (0 none, 1 half,
    // 2 quarter, 3 eighth).
    int FitSize(int* width, int* height) const;
    // Encodes the picture (8-, 24- or 32-bit RGB, CYUV of format 2, 3 or 6, YUY2 surface) at the
    // quality (0..100) into the stream; answers the bytes written, 0 on failure.
    int Encode(CImageBase* image, int quality);
    // Encodes `height` rows of `width` RGB pixels (3 bytes each, red first) taken from the source as
    // they are needed, with no picture in between; the bytes are those Encode writes for the same
    // pixels. Answers the bytes written, 0 on failure.
    int EncodeRgbRows(int width, int height, IJpegRowSource& rows, int quality);
    // A new picture for the request: a CYUV 4:4:4 for a colour image when yuvMode is not 0, else a
    // CRasterImage of `bitsPerPixel`; with keepAspect the picture has the image's aspect within the
    // request. Null on failure.
    std::unique_ptr<CImageBase> DecodeToNewImage(int width, int height, int bitsPerPixel, int yuvMode, int keepAspect);
    // The file ended before the picture it began: a decode gave its rows after the end grey.
    bool EndedEarly() const;

    int decoding = 1; // 0 once opened for writing
    // The file's EXIF Orientation (1 ... 8), 1 without one; the file itself is never changed.
    int orientation = 1;

private:
    // Read for the pixels as the file stores them, in a picture of the stored shape.
    int ReadStored(CImageBase* image);

    std::unique_ptr<CJpegLibrary> m_library;
    SPictureTurn m_turn;
    std::int32_t m_storedWidth = 0;
    std::int32_t m_storedHeight = 0;
};

// The scans of a multi-scan JPEG picture of `pixels` that are read: those past it are left out of
// a decode, and a file with more is not turned.
int MaxJpegScans(std::int64_t pixels);

// Each path below is UTF-8; the wide forms convert it once and do the same.

// The JPEG file (or the stream, when given) as a new CRasterImage of its size at the depth; null on
// failure.
std::unique_ptr<CImageBase> LoadJpegImage(const char* path, int bitsPerPixel, CByteStream* stream = nullptr);
std::unique_ptr<CImageBase> LoadJpegImage(const CWidePath& path, int bitsPerPixel, CByteStream* stream = nullptr);
// The JPEG file as a new picture of the requested size (below 0: the image's), see DecodeToNewImage.
std::unique_ptr<CImageBase> LoadJpegScaled(const char* path, int width, int height, int bitsPerPixel, int yuvMode,
                                           int keepAspect, CByteStream* stream = nullptr);
std::unique_ptr<CImageBase> LoadJpegScaled(const CWidePath& path, int width, int height, int bitsPerPixel, int yuvMode,
                                           int keepAspect, CByteStream* stream = nullptr);
// Fills the picture with the JPEG file, fitted for the display aspect (aspectX:aspectY, both non-zero)
// with margins in the colour (0x00RRGGBB; below 0 leaves them), enlarging when asked. 1 on success.
int LoadJpegInto(const char* path, CImageBase* image, CByteStream* stream, int aspectX, int aspectY, int marginColor,
                 int enlarge);
int LoadJpegInto(const CWidePath& path, CImageBase* image, CByteStream* stream, int aspectX, int aspectY,
                 int marginColor, int enlarge);
// The EXIF Orientation (1 ... 8) of the JPEG file, read from its leading segments alone (a few
// kilobytes as a rule, never the picture); 1 without one, 0 when the file cannot be read.
int ReadJpegOrientation(const char* path);
// Encodes the picture into the file (created or truncated) or the stream. 1 on success.
int SaveJpeg(CImageBase* image, const char* path, int quality, CByteStream* stream = nullptr);
int SaveJpeg(CImageBase* image, const CWidePath& path, int quality, CByteStream* stream = nullptr);
// The bytes the picture takes encoded at the quality; 0 for a null picture or a failure.
int GetJpegSize(CImageBase* image, int quality);
