#pragma once

// Helpers of the codec tests: little-endian byte building, a read stream over bytes, pixel access.

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/ByteStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline void Put8(Bytes& b, unsigned v) { b.push_back(static_cast<std::uint8_t>(v)); }
inline void Put16(Bytes& b, unsigned v)
{
    Put8(b, v & 0xFF);
    Put8(b, (v >> 8) & 0xFF);
}
inline void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}
inline void PutAll(Bytes& b, std::initializer_list<unsigned> values)
{
    for (unsigned v : values)
        Put8(b, v);
}

// A read stream over a copy of the bytes; the stream's size is exactly the bytes' count.
class CBytesStream
{
public:
    explicit CBytesStream(const Bytes& bytes)
        : m_block(std::malloc(bytes.empty() ? 1 : bytes.size())),
          m_stream(std::make_unique<CMemoryStream>(m_block, static_cast<int>(bytes.size())))
    {
        if (!bytes.empty())
            std::memcpy(m_block, bytes.data(), bytes.size());
    }
    ~CBytesStream()
    {
        m_stream.reset();
        std::free(m_block);
    }
    CByteStream* get() { return m_stream.get(); }

private:
    void* m_block;
    std::unique_ptr<CMemoryStream> m_stream;
};

// Blue, green, red of pixel (x, y) of a 24- or 32-bit picture, as 0xRRGGBB.
inline std::uint32_t PixelAt(CImageBase* image, int x, int y)
{
    std::uint8_t* bits = nullptr;
    image->Lock(&bits);
    const std::uint8_t* p = bits + static_cast<std::ptrdiff_t>(y) * image->pitch + x * (image->bpp / 8);
    std::uint32_t v = (p[2] << 16) | (p[1] << 8) | p[0];
    image->Unlock();
    return v;
}

inline Bytes ReadFileBytes(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    Bytes out;
    if (!f)
        return out;
    int c;
    while ((c = std::fgetc(f)) != EOF)
        out.push_back(static_cast<std::uint8_t>(c));
    std::fclose(f);
    return out;
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Runs a shell command; true when it exited with 0.
inline bool RunCommand(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}
