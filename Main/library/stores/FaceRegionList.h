#pragma once

// One face record of the face store: the faces found in one picture, each a rectangle in the
// picture file's pixels with an optional face picture. Stored form (little-endian): u16 number of
// regions n, then n times u16 x, y, width, height and the face picture as an image record (24-bit
// RGB for planar pictures; the empty record 00 00 for a region without picture). One thread at a
// time.

#include "Main/core/util/PointerArray.h"
#include "Main/library/stores/ThumbnailItem.h"

#include <cstdint>
#include <memory>

class CImageBase;

struct SFaceRegion
{
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::unique_ptr<CImageBase> picture; // may be null
};

class CFaceRegionList : public IThumbnailItem
{
public:
    // The most regions a record holds: the face search reports at most this many faces.
    static constexpr int kMaxRegions = 100;

    CFaceRegionList();
    virtual ~CFaceRegionList();
    CFaceRegionList(const CFaceRegionList&) = delete;
    CFaceRegionList& operator=(const CFaceRegionList&) = delete;

    // Replaces the regions with the stored ones: 1 when the whole record was read; 0 (and no
    // regions) for a count beyond kMaxRegions or what the stream holds, or a damaged record.
    int ReadThumbnail(CByteStream* stream) override;
    // Writes the stored form: the bytes written, or -1 when a write fell short. A face picture the
    // image record cannot hold is written as the empty record.
    int WriteThumbnail(CByteStream* stream) override;

    // Puts the region into the first free slot: the slot, or -1 (the region is dropped) when the
    // list is full.
    int Add(std::unique_ptr<SFaceRegion> region);
    int GetCount() const { return regions.liveCount; }
    // The region of the slot, or null.
    SFaceRegion* At(int slot) const { return regions.At(slot); }
    // Takes the picture of the slot's region out of the list; null when there is none.
    std::unique_ptr<CImageBase> TakePicture(int slot);

    // Owns its regions; starts with 2 slots and grows by 2.
    CPointerArray<SFaceRegion> regions;
};
