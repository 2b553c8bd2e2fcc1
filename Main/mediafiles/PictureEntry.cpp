/*
 * Reads a named picture from a stream, in the order image record, name, numbers. The picture
 * doubles as the mark of success: each short read after it drops it and empties the name, so no
 * half-read entry remains. The three numbers are assigned only once all their bytes are in, so a
 * failed load leaves their earlier values.
 */
#include "Main/mediafiles/PictureEntry.h"

#include "Main/core/image/ImageRecord.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"

#include <algorithm>

CPictureEntry::CPictureEntry(std::unique_ptr<CImageBase> entryPicture) : picture(std::move(entryPicture)) {}

CPictureEntry::~CPictureEntry() = default;

int CPictureEntry::Load(CByteStream* stream)
{
    name[0] = '\0';
    picture = stream ? ReadImageRecordFromStream(stream) : nullptr;
    if (!picture)
        return 0;
    std::uint8_t lengthBytes[2];
    if (stream->Read(lengthBytes, 2) != 2) {
        picture.reset();
        return 0;
    }
    // Low byte first: 0x2C 0x01 gives 300, of which 40 go into the name and 260 are skipped as
    // four chunks of 64 and one of 4.
    const int length = lengthBytes[0] | lengthBytes[1] << 8;
    // The field holds 40 bytes; a longer stored name keeps its first 39 and the rest is skipped.
    const int kept = std::min(length, kNameSize);
    if (kept > 0 && stream->Read(name, kept) != kept) {
        picture.reset();
        name[0] = '\0';
        return 0;
    }
    // Overwrites the last byte read whatever it holds, so the name ends inside its field even when
    // the stored one has no NUL.
    if (kept > 0)
        name[kept - 1] = '\0';
    std::uint8_t skipped[64];
    for (int rest = length - kept; rest > 0;) {
        const int chunk = std::min(rest, static_cast<int>(sizeof skipped));
        if (stream->Read(skipped, chunk) != chunk) {
            picture.reset();
            name[0] = '\0';
            return 0;
        }
        rest -= chunk;
    }
    std::uint8_t numbers[12];
    if (stream->Read(numbers, sizeof numbers) != static_cast<int>(sizeof numbers)) {
        picture.reset();
        name[0] = '\0';
        return 0;
    }
    auto i32 = [&numbers](int at) {
        // The top byte is widened to unsigned first, as a value of 128 or more shifted by 24 does
        // not fit an int.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(numbers[at]) | numbers[at + 1] << 8 |
                                         numbers[at + 2] << 16 | static_cast<std::uint32_t>(numbers[at + 3]) << 24);
    };
    storedIndex = i32(0);
    value1 = i32(4);
    value2 = i32(8);
    return 1;
}

int CPictureEntry::Save(CByteStream*)
{
    return 0;
}
