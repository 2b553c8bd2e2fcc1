#pragma once

// Picture files: the type of a file by its name, loading a file of any supported type into a new
// picture or into an existing one at a requested size, and writing BMP files. Nothing here throws;
// failures answer null or 0. Any thread, one picture per thread.

#include "Platform/base/WidePath.h"

#include <cstdint>
#include <memory>

class CByteStream;
class CDDrawDisplay;
class CImageBase;
class CImageCodec;
class CRasterImage;

enum eImageFileType : std::int32_t
{
    eImageFileUnknown = -1,
    eImageFileBmp = 0,
    eImageFileJpeg = 1,
    eImageFilePgm = 2,
    eImageFilePsd = 3,
    eImageFileTga = 4,
    eImageFilePcx = 5,
    // Values 16 to 47 are the types read through the system's picture library.
    eImageFileGif = 16,
    eImageFilePng = 17,
    eImageFileTiff = 18,
    eImageFileWmf = 32,
    eImageFileEmf = 33,
};

// By the last extension of the path, case-insensitively.
eImageFileType GetImageFileType(const char* path);

// A new picture of the file at width x height (-1, -1: the file's size; with keepAspect the file's
// aspect kept inside that box, never enlarged), of `bitsPerPixel` bits; a JPEG with yuvMode not 0
// comes back as a planar 4:4:4 CYUV. Null for unknown types, unreadable files and PGM files.
std::unique_ptr<CImageBase> LoadImageFile(const char* path, int width, int height, int yuvMode, int bitsPerPixel,
                                          int keepAspect);

// Fills the target (24 or 32 bits) with the file, fitted for the display aspect aspectX:aspectY
// (both non-zero; else the whole target), margins in the colour (0x00RRGGBB, below 0: left as they
// are), enlarging small pictures when asked. 1 when the target was filled.
int LoadImageFileInto(const char* path, CImageBase* target, int aspectX, int aspectY, int marginColor, int enlarge);

// A GIF, PNG, TIFF, WMF or EMF file as a new picture of the in/out size (width below 0: the file's size,
// made on the display when one is given) at the in/out depth. On success the three values hold the
// file's width, height and own depth. The wide forms here convert the path once and do the same.
std::unique_ptr<CImageBase> LoadGdiplusImage(const char* path, int* width, int* height, int* bitsPerPixel,
                                             int keepAspect, CDDrawDisplay* display);
std::unique_ptr<CImageBase> LoadGdiplusImage(const CWidePath& path, int* width, int* height, int* bitsPerPixel,
                                             int keepAspect, CDDrawDisplay* display);

// Reads an opened codec into a new picture of the file's size, scaled to width x height when both are
// above 0 and differ from it (with keepAspect: the file fitted into that box, never enlarged).
std::unique_ptr<CRasterImage> DecodeImageScaled(CImageCodec* codec, int width, int height, int bitsPerPixel,
                                                int keepAspect);

// A BMP file (or stream) as a new picture of its size at the depth (-1: the file's; 8 for files of
// 8 bits or fewer and 24 for 16-bit files). Null on failure.
std::unique_ptr<CRasterImage> LoadBmpImage(const char* path, int bitsPerPixel, CByteStream* stream = nullptr);
std::unique_ptr<CRasterImage> LoadBmpImage(const CWidePath& path, int bitsPerPixel, CByteStream* stream = nullptr);

// Writes an uncompressed BMP, rows bottom-up: 32-bit pictures as 24-bit files, other RGB depths as
// they are (with the palette at 8 bits or fewer). 1 when every byte was written.
int SaveBmpImage(CImageBase* image, const char* path);
int SaveBmpImage(CImageBase* image, const CWidePath& path);
