#pragma once

// The small interface every picture reader shares: open a file or a stream and read its header,
// then decode once into a picture of the file's size. A codec object lives for one operation and
// belongs to one thread. No exception leaves a codec: failures answer 0.

#include "Platform/base/WidePath.h"

#include <cstdint>
#include <memory>

class CByteStream;
class CImageBase;

class CImageCodec
{
public:
    CImageCodec() = default;
    virtual ~CImageCodec();
    CImageCodec(const CImageCodec&) = delete;
    CImageCodec& operator=(const CImageCodec&) = delete;

    // With a stream the codec uses it and leaves it open; without, it opens the UTF-8 path (mode 1,
    // create or truncate, for writing; mode 0 otherwise) and closes it when destroyed. For reading it
    // then checks the header. 1 when the picture can be read (or, for writing, the file is open).
    virtual int Open(const char* path, int write, CByteStream* stream) = 0;
    // The same for a wide path, converted once; derived codecs bring it in with `using CImageCodec::Open`.
    int Open(const CWidePath& path, int write, CByteStream* given);
    // Decodes into a picture of the file's width and height. 1 when the picture was decoded.
    virtual int Read(CImageBase* image) = 0;

    CByteStream* stream = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 0;     // bits per pixel of the file
    std::int32_t format = 0;  // the eYuvFormat of a JPEG file; 0 for the others
    std::int32_t ownsStream = 0;
    // Why the last Open or Read answered 0, or what a partial decode left out (a fixed text, also
    // written to the error stream); null when there was nothing to say.
    const char* problem = nullptr;

protected:
    // Applies the stream rule of Open; false when the codec's own file could not be opened.
    bool AttachStream(const char* path, int write, CByteStream* given);
    // A stream is attached and the picture holds pixels of the file's width and height.
    bool FitsTarget(const CImageBase* image) const;
    // The same for readers that decode into 24- and 32-bit pictures only.
    bool FitsRgbTarget(const CImageBase* image) const;
    // Records the problem and writes it to the error stream; answers 0, for `return Report(...)`.
    int Report(const char* text);

private:
    std::unique_ptr<CByteStream> m_ownStream;
};

// Header sizes every reader accepts: each side at most 65535 pixels and a 32-bit picture of that
// size within the pixel block limit, so sizes computed from them never wrap and an allocation can
// never be smaller than what decoding writes.
bool IsAcceptedImageSize(std::int64_t width, std::int64_t height);

// Pixels a file may claim for the bytes of data it holds. Any file may claim kFreePixels (a 4096 x
// 4096 picture); beyond that it needs a byte of data for every kPixelsPerDataByte pixels (about a
// quarter of a bit a pixel: photos take bits), so a damaged or hostile header cannot make a reader
// spend time and memory the data does not pay for. A file under 1 MB thus answers with a picture of
// at most about 31 megapixels, 126 MB at 32 bits.
constexpr std::int64_t kFreePixels = std::int64_t{1} << 24;
constexpr int kPixelsPerDataByte = 30;
std::int64_t MaxPixelsForData(std::int64_t dataBytes);
// IsAcceptedImageSize, and no more pixels than the data pays for.
bool IsImageSizeBackedByData(std::int64_t width, std::int64_t height, std::int64_t dataBytes);
// The largest block a decoding library may take of its own (whole-image coefficients, a strip) for
// a file of `dataBytes`: as much as a 32-bit picture of the pixels the data pays for.
std::int64_t MaxLibraryBytesForData(std::int64_t dataBytes);
// The text readers give when a header claims more than its data holds.
extern const char* const kClaimExceedsData;
// Writes a reader's problem text to the error stream.
void ReportPictureProblem(const char* text);
