#pragma once

// The small interface every picture reader shares: open a file or a stream and read its header,
// then decode once into a picture of the file's size. A codec object lives for one operation and
// belongs to one thread. No exception leaves a codec: failures answer 0.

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

    // With a stream the codec uses it and leaves it open; without, it opens the path itself (mode 1,
    // create or truncate, for writing; mode 0 otherwise) and closes it when destroyed. For reading it
    // then checks the header. 1 when the picture can be read (or, for writing, the file is open).
    virtual int Open(const wchar_t* path, int write, CByteStream* stream) = 0;
    // Decodes into a picture of the file's width and height. 1 when the picture was decoded.
    virtual int Read(CImageBase* image) = 0;

    CByteStream* stream = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bpp = 0;     // bits per pixel of the file
    std::int32_t format = 0;  // the eYuvFormat of a JPEG file; 0 for the others
    std::int32_t ownsStream = 0;

protected:
    // Applies the stream rule of Open; false when the codec's own file could not be opened.
    bool AttachStream(const wchar_t* path, int write, CByteStream* given);
    // A stream is attached and the picture holds pixels of the file's width and height.
    bool FitsTarget(const CImageBase* image) const;

private:
    std::unique_ptr<CByteStream> m_ownStream;
};

// Header sizes every reader accepts: each side at most 65535 pixels and a 32-bit picture of that
// size within the pixel block limit, so sizes computed from them never wrap and an allocation can
// never be smaller than what decoding writes.
bool IsAcceptedImageSize(std::int64_t width, std::int64_t height);
