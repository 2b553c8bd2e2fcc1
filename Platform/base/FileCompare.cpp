#include "Platform/base/FileCompare.h"

#include "Platform/base/FileContent.h"
#include "Platform/base/RuntimeFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct SHandle
{
    int fd;
    explicit SHandle(const char* path) : fd(RuntimeOpenRegular(path)) {}
    ~SHandle()
    {
        if (fd >= 0)
            RuntimeClose(fd);
    }
    SHandle(const SHandle&) = delete;
    SHandle& operator=(const SHandle&) = delete;
};

// Fills the buffer from the file: the bytes read, short only at its end, -1 on a failure.
int ReadFull(int fd, char* buffer, int count)
{
    int have = 0;
    while (have < count) {
        int got = RuntimeRead(fd, buffer + have, static_cast<unsigned>(count - have));
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        have += got;
    }
    return have;
}

} // namespace

bool SameFileContent(const char* a, const char* b)
{
    if (!a || !b)
        return false;
    SHandle first(a), second(b);
    std::int64_t sizeA = 0, sizeB = 0;
    if (first.fd < 0 || second.fd < 0 || !RegularFileSize(first.fd, &sizeA) || !RegularFileSize(second.fd, &sizeB) ||
        sizeA != sizeB)
        return false;
    constexpr int kBlock = 1 << 18;
    std::vector<char> left(kBlock), right(kBlock);
    for (;;) {
        int one = ReadFull(first.fd, left.data(), kBlock);
        int two = ReadFull(second.fd, right.data(), kBlock);
        if (one < 0 || one != two || std::memcmp(left.data(), right.data(), static_cast<std::size_t>(one)) != 0)
            return false;
        if (one < kBlock)
            return true;
    }
}
