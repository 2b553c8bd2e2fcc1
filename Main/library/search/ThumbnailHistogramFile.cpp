/*
 * Keeps the histograms of a thumbnail store in one file and gives them back as blocks, one for
 * each page. After the header and the page numbers come the marks, coarse words, bin masks,
 * first-value indexes and nonzero bins, each section at an aligned offset. Reading and writing
 * both take these offsets from the same layout function, so a change there moves both sides
 * together. A read loads the file into one buffer and hands out blocks that point into it, and a
 * slot's bins are unpacked only when asked for. Writing fetches bins the same way, so it takes
 * packed and unpacked blocks alike.
 */
#include "Main/library/search/ThumbnailHistogramFile.h"

#include "Platform/base/AtomicFileWriter.h"
#include "Platform/base/RuntimeFile.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>

namespace {

constexpr char kMagic[8] = {'T', 'H', 'I', 'S', 'T', 'O', 'G', 'R'};
// Stored as the machine holds it: a reader of the opposite byte order would see 0x04030201 and
// refuse the file.
constexpr std::uint32_t kByteOrder = 0x01020304;
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 64;
constexpr std::size_t kRegionAlign = 64;
constexpr int kBins = CThumbnailHistogramFile::kBins;
constexpr int kCoarse = CThumbnailHistogramFile::kCoarse;

// Copied to and from the file as raw bytes, so order and widths are the format. The fields before
// `reserved` fill 48 bytes without padding, and `reserved` brings them to 64.
struct SHeader
{
    char magic[8];
    std::uint32_t byteOrder;
    std::uint32_t version;
    std::uint32_t pageBits;
    std::uint32_t pageCount;
    std::int32_t storeThumbnails;
    std::int32_t storePages;
    std::uint64_t valueCount;
    std::uint64_t fileSize;
    std::uint8_t reserved[16];
};
static_assert(sizeof(SHeader) == kHeaderBytes);

// Rounds up to the next multiple of 64: 68 becomes 128, while 128 stays.
std::size_t Aligned(std::size_t offset)
{
    return (offset + kRegionAlign - 1) / kRegionAlign * kRegionAlign;
}

struct SLayout
{
    std::size_t present, coarse, masks, firstValue, values, size;
};

// For one page of 512 slots the page number ends at 68, so the marks start at 128, the coarse
// words at 640, the masks at 17024, the indexes at 21120 and the values at 23168. The end is not
// padded, so the size is exact.
SLayout LayoutOf(std::size_t pageCount, std::size_t slots, std::size_t valueCount)
{
    const std::size_t all = pageCount * slots;
    SLayout layout{};
    layout.present = Aligned(kHeaderBytes + 4 * pageCount);
    layout.coarse = Aligned(layout.present + all);
    layout.masks = Aligned(layout.coarse + all * kCoarse * 2);
    layout.firstValue = Aligned(layout.masks + all * 8);
    layout.values = Aligned(layout.firstValue + all * 4);
    layout.size = layout.values + valueCount * 2;
    return layout;
}

// Store page numbers are below 2^31 >> page bits, and the values' indexes are 32 bits.
bool PlausibleShape(std::size_t pageBits, std::size_t pageCount, std::uint64_t valueCount)
{
    // The page bits are tested first because the shifts depend on them, and the page count before
    // it is multiplied. With 9 page bits at most 2^22 pages pass.
    return pageBits > 0 && pageBits < 24 && pageCount <= (std::size_t{1} << (31 - pageBits)) &&
           valueCount <= (std::uint64_t{pageCount} << pageBits) * kBins && valueCount <= 0xFFFFFFFFu;
}

} // namespace

// In a packed block, mask bit i says that bin i is nonzero, and the values follow in rising bin
// order. Mask 0b1001 with first value 10 puts values[10] in bin 0 and values[11] in bin 3. The
// result may be `scratch` itself, so the next call with the same scratch overwrites it.
const std::uint16_t* CThumbnailHistogramFile::Bins(const SPageBlock& block, std::size_t slot, std::uint16_t* scratch)
{
    if (block.bins)
        return block.bins + slot * kBins;
    std::uint64_t mask = block.masks[slot];
    std::size_t next = block.firstValue[slot];
    // Read does not check each slot's mask and index, so they are checked here. Testing `next`
    // first keeps the subtraction from wrapping.
    if (next > block.valueCount || static_cast<std::size_t>(std::popcount(mask)) > block.valueCount - next)
        return nullptr;
    std::fill(scratch, scratch + kBins, std::uint16_t{0});
    for (; mask; mask &= mask - 1)
        scratch[std::countr_zero(mask)] = block.values[next++];
    return scratch;
}

// The difference of two sums is at most the sum of the differences, and cutting both at 65535
// cannot widen it, which makes these words a lower bound. Bins 40000, 30000, 0, 0 give 65535.
void CThumbnailHistogramFile::CoarseOf(const std::uint16_t* bins, std::uint16_t* coarse)
{
    for (int i = 0; i < kCoarse; ++i)
        coarse[i] = static_cast<std::uint16_t>(std::min(bins[4 * i] + bins[4 * i + 1] + bins[4 * i + 2] + bins[4 * i + 3], 0xFFFF));
}

bool CThumbnailHistogramFile::Read(const std::string& path, std::size_t pageBits, SStoreCounts counts, SContent* content)
{
    const int handle = RuntimeOpenRegular(path.c_str());
    if (handle <= 0)
        return false;
    const std::int64_t length = RuntimeLength(handle);
    SHeader header{};
    // The order matters: the header's fields count only once it was read in full. The length cap
    // keeps the size within the int that the read returns.
    bool ok = length >= static_cast<std::int64_t>(kHeaderBytes) && length <= 0x7FFFFFFF &&
              RuntimeReadAt(handle, &header, sizeof header, 0) == static_cast<int>(sizeof header) &&
              std::memcmp(header.magic, kMagic, sizeof kMagic) == 0 && header.byteOrder == kByteOrder &&
              header.version == kVersion && header.pageBits == pageBits &&
              header.storeThumbnails == counts.thumbnails && header.storePages == counts.pages &&
              PlausibleShape(pageBits, header.pageCount, header.valueCount) &&
              header.fileSize == static_cast<std::uint64_t>(length);
    const std::size_t slots = std::size_t{1} << pageBits;
    // Zeros stand in for refused counts, so unchecked numbers never enter the arithmetic.
    const SLayout layout = LayoutOf(ok ? header.pageCount : 0, slots, ok ? header.valueCount : 0);
    // An exact match puts every section inside the buffer, which the pointers set below rely on.
    ok = ok && layout.size == static_cast<std::size_t>(length);
    // Not zeroed first: every byte is read over.
    std::shared_ptr<std::uint8_t[]> bytes;
    if (ok) {
        bytes = std::make_shared_for_overwrite<std::uint8_t[]>(layout.size);
        ok = RuntimeReadAt(handle, bytes.get(), static_cast<unsigned>(layout.size), 0) == static_cast<int>(layout.size);
    }
    RuntimeClose(handle);
    if (!ok)
        return false;
    std::vector<SPageBlock> blocks(header.pageCount);
    const std::uint8_t* base = bytes.get();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::int32_t page;
        std::memcpy(&page, base + kHeaderBytes + 4 * i, 4);
        // Rising, and within the store's pages, which bounds what a block table made from them takes.
        if (page < 0 || page >= counts.pages || (i > 0 && page <= blocks[i - 1].page))
            return false;
        SPageBlock& block = blocks[i];
        block.page = page;
        block.present = base + layout.present + i * slots;
        block.coarse = reinterpret_cast<const std::uint16_t*>(base + layout.coarse) + i * slots * kCoarse;
        block.masks = reinterpret_cast<const std::uint64_t*>(base + layout.masks) + i * slots;
        block.firstValue = reinterpret_cast<const std::uint32_t*>(base + layout.firstValue) + i * slots;
        // Not advanced by page: the first-value indexes count through the values of all pages, so
        // the blocks share one array and its count.
        block.values = reinterpret_cast<const std::uint16_t*>(base + layout.values);
        block.valueCount = header.valueCount;
    }
    // Filled only on success. Moving the pointer leaves the buffer where it is, so the blocks stay
    // valid.
    content->bytes = std::move(bytes);
    content->blocks = std::move(blocks);
    return true;
}

// Pages must come in strictly rising order, as Read demands. The blocks may point into a buffer
// from Read, which is memory and not the file, so `path` may name the file they came from.
bool CThumbnailHistogramFile::Write(const std::string& path, std::size_t pageBits, SStoreCounts counts,
                                    const std::vector<SPageBlock>& blocks)
{
    const std::size_t slots = std::size_t{1} << pageBits;
    // The masks and indexes first: the values' count fixes the layout.
    std::vector<std::uint64_t> masks(blocks.size() * slots, 0);
    std::vector<std::uint32_t> firstValue(blocks.size() * slots, 0);
    std::vector<std::uint16_t> values;
    std::uint16_t scratch[kBins];
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        if (blocks[b].page < 0 || (b > 0 && blocks[b].page <= blocks[b - 1].page))
            return false;
        for (std::size_t slot = 0; slot < slots; ++slot) {
            const std::size_t at = b * slots + slot;
            // Set for empty slots too: 3 nonzero bins in slot 0 and none in slot 1 give indexes 0,
            // 3, 3. A count too big for 32 bits is refused below.
            firstValue[at] = static_cast<std::uint32_t>(values.size());
            const std::uint16_t* bins = blocks[b].present[slot] ? Bins(blocks[b], slot, scratch) : nullptr;
            for (int i = 0; bins && i < kBins; ++i)
                if (bins[i]) {
                    masks[at] |= std::uint64_t{1} << i;
                    values.push_back(bins[i]);
                }
        }
    }
    if (!PlausibleShape(pageBits, blocks.size(), values.size()))
        return false;
    const SLayout layout = LayoutOf(blocks.size(), slots, values.size());
    CAtomicFileWriter writer(path.c_str());
    std::size_t written = 0;
    auto put = [&](const void* bytes, std::size_t count) {
        written += count;
        return writer.Write(std::string_view(static_cast<const char*>(bytes), count));
    };
    const char zeros[kRegionAlign] = {};
    // `offset` must not lie below `written`. The gap is under 64 bytes because each section starts
    // at the next aligned offset: after 68 bytes, 60 zeros lead to 128.
    auto padTo = [&](std::size_t offset) { return put(zeros, offset - written); };

    SHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.byteOrder = kByteOrder;
    header.version = kVersion;
    header.pageBits = static_cast<std::uint32_t>(pageBits);
    header.pageCount = static_cast<std::uint32_t>(blocks.size());
    header.storeThumbnails = counts.thumbnails;
    header.storePages = counts.pages;
    header.valueCount = values.size();
    header.fileSize = layout.size;
    bool ok = put(&header, sizeof header);
    for (const SPageBlock& block : blocks) {
        const std::int32_t page = block.page;
        ok = ok && put(&page, 4);
    }
    ok = ok && padTo(layout.present);
    // Marks and coarse words go out as the blocks hold them; only the bins are repacked.
    for (const SPageBlock& block : blocks)
        ok = ok && put(block.present, slots);
    ok = ok && padTo(layout.coarse);
    for (const SPageBlock& block : blocks)
        ok = ok && put(block.coarse, slots * kCoarse * 2);
    ok = ok && padTo(layout.masks) && put(masks.data(), masks.size() * 8);
    ok = ok && padTo(layout.firstValue) && put(firstValue.data(), firstValue.size() * 4);
    ok = ok && padTo(layout.values) && put(values.data(), values.size() * 2);
    // Commit is reached only when each write succeeded and the total equals the size stored in the
    // header.
    return ok && written == layout.size && writer.Commit();
}
