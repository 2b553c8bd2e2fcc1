/*
 * Steps through a JPEG's segments by their lengths, reading only the four-byte heads, until the
 * wanted marker or a stopping marker turns up.
 */
#include "Main/library/metadata/JpegSegment.h"

#include "Main/core/io/ByteStream.h"

#include <cstdint>

int FindJpegSegment(CByteStream* stream, int marker)
{
    if (!stream)
        return 0;
    std::int64_t size = stream->GetSize();
    std::uint8_t start[2];
    if (stream->Seek(0, 0) != 0 || stream->Read(start, 2) != 2 || start[0] != 0xFF || start[1] != 0xD8)
        return 0;
    std::int64_t position = 2;
    for (;;) {
        std::uint8_t head[4];
        if (stream->Read(head, 4) != 4)
            return 0;
        int found = head[0] << 8 | head[1];
        int length = head[2] << 8 | head[3];
        // The length counts its own two bytes: anything less is damage, and would not move on.
        if (length < 2)
            return 0;
        int payload = length - 2;
        if (marker > 0 ? found == marker : (found == 0xFFE0 || found == 0xFFE1))
            return payload;
        // Tested after the match, so a caller can still ask for either of these markers.
        if (found == 0xFFDA || found == 0xFFDB)
            return 0;
        // A segment at 2 with length 16 has 14 payload bytes, so the next begins at 2 + 4 + 14 =
        // 20.
        position += 4 + payload;
        if (position >= size || stream->Seek(position, 0) != position)
            return 0;
    }
}
