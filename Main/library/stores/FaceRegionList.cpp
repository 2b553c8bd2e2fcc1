/*
 * Converts between the stored bytes of a face record and a slot array that owns its regions.
 * Reading empties the array first and refills it through Add, and a failed read leaves it empty,
 * so the caller sees the whole record or nothing. Writing walks the slots in order and skips the
 * empty ones, so regions behind a gap come back under lower slot numbers. Both directions start at
 * the stream's current position.
 */
#include "Main/library/stores/FaceRegionList.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/stores/ThumbnailRecord.h"

namespace {

// A region without picture: four u16 and the empty image record.
constexpr std::int64_t kSmallestRegion = 10;

} // namespace

CFaceRegionList::CFaceRegionList() : regions(2, true) {}

CFaceRegionList::~CFaceRegionList() = default;

int CFaceRegionList::ReadThumbnail(CByteStream* stream)
{
    regions.Clear();
    if (!stream)
        return 0;
    std::uint8_t count[2];
    if (stream->Read(count, 2) != 2)
        return 0;
    const int n = count[0] | (count[1] << 8);
    const std::int64_t left = stream->GetSize() - stream->Tell();
    // Checked before anything is allocated: a count of 50 with 400 bytes left needs at least 500
    // and is refused.
    if (n > kMaxRegions || n * kSmallestRegion > left)
        return 0;
    for (int i = 0; i < n; ++i) {
        std::uint8_t fields[10];
        // The tenth byte ends the image record's leading u16. For a region without picture that is
        // the whole region, so the stream already stands at the next one.
        if (stream->Read(fields, 10) != 10) {
            regions.Clear();
            return 0;
        }
        auto region = std::make_unique<SFaceRegion>();
        region->x = static_cast<std::uint16_t>(fields[0] | (fields[1] << 8));
        region->y = static_cast<std::uint16_t>(fields[2] | (fields[3] << 8));
        region->width = static_cast<std::uint16_t>(fields[4] | (fields[5] << 8));
        region->height = static_cast<std::uint16_t>(fields[6] | (fields[7] << 8));
        // The first two bytes of the image record: 0 is a region without picture.
        if (fields[8] != 0 || fields[9] != 0) {
            // Steps back so that the image reader meets its record from the first byte.
            if (stream->Seek(-2, 1) < 0) {
                regions.Clear();
                return 0;
            }
            region->picture = ReadImageRecordFromStream(stream);
            if (!region->picture) {
                regions.Clear();
                return 0;
            }
        }
        if (Add(std::move(region)) < 0) {
            regions.Clear();
            return 0;
        }
    }
    return 1;
}

int CFaceRegionList::WriteThumbnail(CByteStream* stream)
{
    if (!stream)
        return -1;
    const std::int64_t start = stream->Tell();
    int n = 0;
    // Counted by the same test as the loop below, because the reader expects exactly n regions to
    // follow.
    for (int i = 0; i < regions.usedCount; ++i)
        if (regions.At(i))
            ++n;
    if (stream->WriteU16(static_cast<std::uint16_t>(n)) != 2)
        return -1;
    for (int i = 0; i < regions.usedCount; ++i) {
        const SFaceRegion* region = regions.At(i);
        if (!region)
            continue;
        if (stream->WriteU16(region->x) != 2 || stream->WriteU16(region->y) != 2 ||
            stream->WriteU16(region->width) != 2 || stream->WriteU16(region->height) != 2)
            return -1;
        const std::int64_t before = stream->Tell();
        if (!region->picture || WriteRgbImageRecord(region->picture.get(), stream) <= 2) {
            // Nothing of a refused picture may stay behind the fields.
            if (stream->Seek(before, 0) != before || WriteImageRecordToStream(nullptr, stream) != 2)
                return -1;
        }
    }
    return static_cast<int>(stream->Tell() - start);
}

int CFaceRegionList::Add(std::unique_ptr<SFaceRegion> region)
{
    if (!region || regions.liveCount >= kMaxRegions)
        return -1;
    int slot = regions.Put(region.get(), -1);
    // Ownership passes only once a slot is given; otherwise the region is still held here and
    // deleted on return.
    if (slot >= 0)
        region.release();
    return slot;
}

std::unique_ptr<CImageBase> CFaceRegionList::TakePicture(int slot)
{
    SFaceRegion* region = regions.At(slot);
    // The region stays in its slot without a picture, so the count does not change.
    return region ? std::move(region->picture) : nullptr;
}
