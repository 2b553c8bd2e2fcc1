#pragma once

// A whole file mapped read-only into memory while the object lives, so that a reader can pick a
// few bytes out of many places in it without a system call for each. The file must not be cut
// shorter while it is mapped (reading bytes past its new end would fault).

#include <cstddef>
#include <cstdint>

class CMappedFile
{
public:
    // Maps the file at `path`; an empty file, or one that cannot be opened or mapped, leaves the
    // object empty (Data() null, Size() 0).
    explicit CMappedFile(const char* path);
    ~CMappedFile();
    CMappedFile(const CMappedFile&) = delete;
    CMappedFile& operator=(const CMappedFile&) = delete;

    const std::uint8_t* Data() const { return m_data; }
    std::size_t Size() const { return m_size; }

private:
    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};
