#pragma once

// A picture entry of the icon sets ("FieldIcon", "Theme", "Edge") and the base of the audio-album
// entries: a picture with a name, its place in its set and two values, kept by a thumbnail store.
// Kept in owning CPointerArray lists; deleting an entry deletes its picture.
//
// Stored form (little-endian): an image record (the icon), then only when it holds a picture: u16
// name length n (bytes including the terminating NUL), n name bytes, i32 stored index, i32 value 1,
// i32 value 2.

#include "Main/core/image/ImageBase.h"
#include "Main/library/stores/ThumbnailItem.h"

#include <cstdint>
#include <memory>

class CPictureEntry : public IThumbnailItem
{
public:
    static constexpr int kNameSize = 40;

    CPictureEntry() = default;
    explicit CPictureEntry(std::unique_ptr<CImageBase> entryPicture);
    virtual ~CPictureEntry();
    CPictureEntry(const CPictureEntry&) = delete;
    CPictureEntry& operator=(const CPictureEntry&) = delete;

    // Reads the entry at the stream's position: nonzero when it has a picture. A name longer than
    // the field is cut to 39 bytes (the rest skipped), a length of 0 gives an empty name, and an
    // entry cut short by the end of the stream reads as no entry (no picture).
    virtual int Load(CByteStream* stream);
    // Writes nothing here and answers 0; the audio-album entries write themselves.
    virtual int Save(CByteStream* stream);

    int ReadThumbnail(CByteStream* stream) override { return Load(stream); }
    int WriteThumbnail(CByteStream* stream) override { return Save(stream); }

    std::int32_t value1 = 0;
    std::int32_t value2 = 0;
    std::int32_t storedIndex = 0;
    std::unique_ptr<CImageBase> picture;
    char name[kNameSize] = {};
};
