#pragma once

// A thumbnail that is just bytes, for the thumbnail store's tests: a u32 length, then the bytes.

#include "Main/core/io/ByteStream.h"
#include "Main/library/stores/ThumbnailItem.h"

#include <cstdint>
#include <string>

class CBlobThumbnail : public IThumbnailItem
{
public:
    CBlobThumbnail() = default;
    explicit CBlobThumbnail(std::string bytes) : data(std::move(bytes)) {}
    virtual ~CBlobThumbnail() = default;

    // Lengths above 1 MiB are refused as damage.
    int ReadThumbnail(CByteStream* stream) override
    {
        std::int32_t n = stream->ReadI32();
        if (n < 0 || n > 1 << 20)
            return 0;
        data.assign(static_cast<std::size_t>(n), '\0');
        return stream->Read(data.data(), n) == n ? 1 : 0;
    }
    int WriteThumbnail(CByteStream* stream) override
    {
        int written = stream->WriteI32(static_cast<std::int32_t>(data.size()));
        if (!data.empty())
            written += stream->Write(data.data(), static_cast<int>(data.size()));
        return written;
    }

    std::string data;
};
