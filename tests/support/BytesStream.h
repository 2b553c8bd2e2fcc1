#pragma once

// A memory stream over bytes built in a test. The stream may realloc its block, so it works on its
// own copy, which it frees at the end.

#include "Main/core/io/ByteStream.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

class CBytesStream
{
public:
    explicit CBytesStream(const std::string& bytes)
    {
        m_block = std::malloc(bytes.size() ? bytes.size() : 1);
        if (!bytes.empty())
            std::memcpy(m_block, bytes.data(), bytes.size());
        m_stream = std::make_unique<CMemoryStream>(m_block, static_cast<int>(bytes.size()));
    }
    ~CBytesStream()
    {
        void* block = nullptr;
        m_stream->GetBuffer(&block);
        m_stream.reset();
        std::free(block);
    }
    CBytesStream(const CBytesStream&) = delete;
    CBytesStream& operator=(const CBytesStream&) = delete;

    CByteStream* operator->() { return m_stream.get(); }
    CByteStream* get() { return m_stream.get(); }

    // The bytes written so far (up to the position), for streams that were written.
    std::string Written()
    {
        void* block = nullptr;
        int size = m_stream->GetBuffer(&block);
        return std::string(static_cast<const char*>(block), static_cast<std::size_t>(size));
    }

private:
    void* m_block;
    std::unique_ptr<CMemoryStream> m_stream;
};
