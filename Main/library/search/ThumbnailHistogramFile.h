#pragma once

// The colour histograms of a Thumbnail store kept in a file beside its pages (the store's derived
// file, ThumbnailStore.h), so that the first search after a start reads them in one go instead of
// visiting every thumbnail record. The store removes the file before its pages first change, and
// the file records the store's thumbnail and page counts, so a file that is there and agrees with
// the store's counts holds the pages' histograms.
//
// Layout (the machine's byte order, marked in the header): a 64-byte header; the page numbers it
// covers (32 bits each, rising); then, each region starting on a 64-byte boundary and holding every
// covered page's slots in that order: one mark byte a slot (nonzero where it holds a histogram), 16
// coarse words a slot (its bins summed in fours, cut at 65535), a 64-bit mask a slot of the bins
// that are not zero, the index of each slot's first value (32 bits), and the values of those bins
// (16 bits each). Most thumbnails fill a fraction of the 64 bins, so the file is about a third of the
// bins' size.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CThumbnailHistogramFile
{
public:
    static constexpr int kBins = 64;
    static constexpr int kCoarse = 16;

    // One page's slots: a mark and kCoarse words each, and the bins either as kBins words each
    // (`bins`) or packed as the file holds them (`bins` null).
    struct SPageBlock
    {
        int page = -1;
        const std::uint8_t* present = nullptr;
        const std::uint16_t* coarse = nullptr;
        const std::uint16_t* bins = nullptr;
        const std::uint64_t* masks = nullptr;
        const std::uint32_t* firstValue = nullptr;
        const std::uint16_t* values = nullptr;
        std::size_t valueCount = 0;
    };

    // The 64 bins of a slot that holds a histogram: the block's own words, or the packed ones put
    // into `scratch`; null where the packed values run past the file's.
    static const std::uint16_t* Bins(const SPageBlock& block, std::size_t slot, std::uint16_t* scratch);
    // The kCoarse words of kBins bins: the bins summed in fours, cut at 65535.
    static void CoarseOf(const std::uint16_t* bins, std::uint16_t* coarse);

    // The store's counts the file must agree with.
    struct SStoreCounts
    {
        std::int32_t thumbnails = 0;
        std::int32_t pages = 0;
        bool operator==(const SStoreCounts&) const = default;
    };

    // What Read took in: the blocks point into `bytes`.
    struct SContent
    {
        std::shared_ptr<const std::uint8_t[]> bytes;
        std::vector<SPageBlock> blocks;
    };
    // Reads the file whole and checks that its header, page list and size agree with each other,
    // with pages of 2^pageBits slots and with the store's counts (every page below the store's page
    // count): false for a missing, damaged, foreign or stale file.
    static bool Read(const std::string& path, std::size_t pageBits, SStoreCounts counts, SContent* content);

    // Writes the blocks (in rising page order) for a store of these counts, whole or not at all:
    // false when the file could not be written.
    static bool Write(const std::string& path, std::size_t pageBits, SStoreCounts counts,
                      const std::vector<SPageBlock>& blocks);
};
