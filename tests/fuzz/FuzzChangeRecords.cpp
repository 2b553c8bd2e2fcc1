// The change-record walker of the directory watcher on any read: it stays within the bytes given,
// every record it takes lies wholly inside them, and names hold no terminator.

#include "Platform/shell/DirectoryWatcher.h"
#include "tests/fuzz/FuzzTargets.h"

#include <sys/inotify.h>

#include <cstdlib>
#include <cstring>

int FuzzChangeRecords(const std::uint8_t* data, std::size_t size)
{
    const unsigned char* end = data + size;
    std::size_t expected = 0;
    const std::size_t walked = WalkChangeRecords(data, size, [&](const SChangeRecord& record) {
        const auto* name = reinterpret_cast<const unsigned char*>(record.name.data());
        if (name != data + expected + sizeof(inotify_event) || name + record.name.size() > end ||
            std::memchr(record.name.data(), '\0', record.name.size()))
            std::abort();
        inotify_event header;
        std::memcpy(&header, data + expected, sizeof header);
        expected += sizeof header + header.len;
        if (expected > size || record.name.size() > header.len)
            std::abort();
    });
    if (walked != expected || walked > size)
        std::abort();
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzChangeRecords(data, size);
}
#endif
