// The image record reader on any bytes: records that read write back to the very bytes they came
// from, and the reader always moves on or stops.

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "tests/fuzz/FuzzTargets.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

int FuzzImageRecord(const std::uint8_t* data, std::size_t size)
{
    // The stream takes its length as an int, so larger inputs are turned away before the cast
    // below could change the number.
    if (size > INT_MAX / 2)
        return 0;
    // An empty input still asks for one byte, because malloc(0) may return null and would then
    // look like a failed allocation.
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return 0;
    if (size)
        std::memcpy(block, data, size);
    {
        CMemoryStream in(block, static_cast<int>(size));
        for (int record = 0; record < 256; ++record) {
            std::int64_t before = in.Tell();
            std::unique_ptr<CRasterImage> picture = ReadImageRecordFromStream(&in);
            std::int64_t after = in.Tell();
            Check(after >= before && after <= static_cast<std::int64_t>(size));
            if (picture) {
                CMemoryStream out(nullptr, 0);
                int written = WriteImageRecordToStream(picture.get(), &out);
                // The record must write back at exactly the length it was read from: read from
                // offset 10 to 50, it has to give 40 bytes.
                Check(written == after - before);
                void* bytes = nullptr;
                out.GetBuffer(&bytes);
                Check(std::memcmp(bytes, data + before, static_cast<size_t>(written)) == 0);
            }
            // A refused record that moved the stream on does not end the walk; standing still or
            // reaching the end does.
            if (after == before || after == static_cast<std::int64_t>(size))
                break;
        }
    }
    std::free(block);
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzImageRecord(data, size);
}
#endif
