#include "Main/mediafiles/ExifTurn.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/JpegTransform.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace {

constexpr std::uint16_t kTagImageWidth = 0x0100;
constexpr std::uint16_t kTagImageLength = 0x0101;
constexpr std::uint16_t kTagThumbnailOffset = 0x0201;
constexpr std::uint16_t kTagThumbnailLength = 0x0202;
constexpr std::uint16_t kTagExifIfd = 0x8769;
constexpr std::uint16_t kTagPixelXDimension = 0xA002;
constexpr std::uint16_t kTagPixelYDimension = 0xA003;
constexpr std::uint16_t kTypeShort = 3;
constexpr std::uint16_t kTypeLong = 4;
// A turned thumbnail encoded again keeps the quality the turned picture would get.
constexpr int kThumbnailQuality = 95;
// EXIF thumbnails are a few hundred pixels across; a larger one is left out rather than decoded.
constexpr std::int64_t kMaxThumbnailPixels = std::int64_t{1} << 20;
// What an APP1 segment's length field can count: its two bytes and the data.
constexpr std::size_t kMaxSegmentLength = 0xFFFF;
// "Exif", two zero bytes: the TIFF block follows.
constexpr std::size_t kExifHeader = 6;

// The TIFF block of the EXIF segment inside the stream: every read and write is an offset from the
// block's start checked against its end.
class CTiffBlock
{
public:
    CTiffBlock(std::string& jpeg, std::size_t start, std::size_t size) : m_jpeg(jpeg), m_start(start), m_size(size) {}

    bool ReadByteOrder()
    {
        if (!Has(0, 8))
            return false;
        const char* p = &m_jpeg[m_start];
        if (p[0] == 'I' && p[1] == 'I')
            m_little = true;
        else if (p[0] == 'M' && p[1] == 'M')
            m_little = false;
        else
            return false;
        return true;
    }
    std::size_t Size() const { return m_size; }
    std::size_t Start() const { return m_start; }
    bool Has(std::uint64_t offset, std::uint64_t bytes) const { return offset <= m_size && bytes <= m_size - offset; }

    unsigned U16(std::size_t at) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(&m_jpeg[m_start + at]);
        return m_little ? p[0] | p[1] << 8 : p[0] << 8 | p[1];
    }
    std::uint32_t U32(std::size_t at) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(&m_jpeg[m_start + at]);
        return m_little ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                        : std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | std::uint32_t{p[3]};
    }
    void Put16(std::size_t at, unsigned value)
    {
        char* p = &m_jpeg[m_start + at];
        p[m_little ? 0 : 1] = static_cast<char>(value & 0xFF);
        p[m_little ? 1 : 0] = static_cast<char>(value >> 8 & 0xFF);
    }
    void Put32(std::size_t at, std::uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            m_jpeg[m_start + at + static_cast<std::size_t>(m_little ? i : 3 - i)] = static_cast<char>(value >> (8 * i) & 0xFF);
    }

    // The offset of the link to the next directory after the directory at `ifd`; 0 when the
    // directory runs past the block (a directory never starts at 0, the header is there).
    std::size_t LinkAfter(std::uint32_t ifd) const
    {
        if (ifd < 8 || !Has(ifd, 2))
            return 0;
        const std::uint64_t link = std::uint64_t{ifd} + 2 + 12ull * U16(ifd);
        return Has(link, 4) ? static_cast<std::size_t>(link) : 0;
    }
    // The entry of the tag in the directory at `ifd`; 0 when it has none.
    std::size_t Find(std::uint32_t ifd, std::uint16_t tag) const
    {
        if (!LinkAfter(ifd))
            return 0;
        for (unsigned i = 0, count = U16(ifd); i < count; ++i) {
            const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
            if (U16(entry) == tag)
                return entry;
        }
        return 0;
    }
    // A SHORT or LONG value of count 1 (held in the entry itself); false for any other form.
    bool Value(std::size_t entry, std::uint32_t* value) const
    {
        if (!entry || U32(entry + 4) != 1)
            return false;
        const unsigned type = U16(entry + 2);
        if (type == kTypeShort)
            *value = U16(entry + 8);
        else if (type == kTypeLong)
            *value = U32(entry + 8);
        else
            return false;
        return true;
    }
    // Writes in the entry's own type; a SHORT holds at most 65535.
    void SetValue(std::size_t entry, std::uint32_t value) { SetValue(entry, U16(entry + 2), value); }
    // Writes one SHORT or LONG value, the entry taking that type.
    void SetValue(std::size_t entry, unsigned type, std::uint32_t value)
    {
        Put16(entry + 2, type);
        Put32(entry + 4, 1);
        if (type == kTypeShort) {
            Put16(entry + 8, std::min<std::uint32_t>(value, 0xFFFF));
            Put16(entry + 10, 0);
        } else {
            Put32(entry + 8, value);
        }
    }

    // Whether anything the directories lead to (a directory, a value stored apart, strips or a
    // thumbnail) lies at or after `from`. The zeros after the thumbnail are padding only where
    // nothing points.
    bool Reaches(std::size_t from) const
    {
        static constexpr std::uint16_t kSubDirectories[] = {0x8769, 0x8825, 0xA005};
        static constexpr std::uint16_t kOffsets[] = {0x0111, 0x0144, 0x014A, 0x0201, 0x8769, 0x8825, 0xA005};
        static constexpr unsigned kTypeBytes[] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
        const auto among = [](const auto& tags, unsigned tag) {
            return std::find(std::begin(tags), std::end(tags), tag) != std::end(tags);
        };
        const auto inTail = [&](std::uint64_t at, std::uint64_t bytes) { return at + bytes > from && at < m_size; };
        std::vector<std::uint32_t> queue{U32(4)};
        for (std::size_t next = 0; next < queue.size() && next < kMaxDirectories; ++next) {
            const std::uint32_t ifd = queue[next];
            if (inTail(ifd, 2))
                return true;
            const std::size_t link = LinkAfter(ifd);
            if (!link)
                continue;
            for (unsigned i = 0, count = U16(ifd); i < count; ++i) {
                const std::size_t entry = ifd + 2 + 12 * static_cast<std::size_t>(i);
                const unsigned type = U16(entry + 2);
                const std::uint64_t bytes =
                    std::uint64_t{type < std::size(kTypeBytes) ? kTypeBytes[type] : 1} * U32(entry + 4);
                const std::uint32_t field = U32(entry + 8);
                const std::uint32_t number = type == kTypeShort ? U16(entry + 8) : field;
                const unsigned tag = U16(entry);
                if ((bytes > 4 && inTail(field, bytes)) || (bytes <= 4 && among(kOffsets, tag) && inTail(number, 1)))
                    return true;
                if (bytes <= 4 && among(kSubDirectories, tag) && number >= 8 &&
                    std::find(queue.begin(), queue.end(), number) == queue.end())
                    queue.push_back(number);
            }
            const std::uint32_t following = U32(link);
            if (following >= 8 && std::find(queue.begin(), queue.end(), following) == queue.end())
                queue.push_back(following);
        }
        return false;
    }

private:
    // More than any EXIF block holds (the picture's, the thumbnail's, EXIF, GPS, interoperability):
    // a loop of links ends here.
    static constexpr std::size_t kMaxDirectories = 16;

    std::string& m_jpeg;
    std::size_t m_start;
    std::size_t m_size;
    bool m_little = false;
};

// The first EXIF segment among those before the scan: the offset of its marker; npos without one.
std::size_t FindExifSegment(std::string_view jpeg)
{
    std::size_t at = 2;
    if (jpeg.size() < 4 || static_cast<unsigned char>(jpeg[0]) != 0xFF || static_cast<unsigned char>(jpeg[1]) != 0xD8)
        return std::string_view::npos;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        const unsigned marker = static_cast<unsigned char>(jpeg[at + 1]);
        if (marker == 0xDA || marker == 0xD9)
            break;
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[at + 2])) << 8 |
                                   static_cast<unsigned char>(jpeg[at + 3]);
        if (length < 2 || length > jpeg.size() - at - 2)
            break;
        if (marker == 0xE1 && length >= 2 + kExifHeader + 8 && jpeg.compare(at + 4, kExifHeader, std::string_view("Exif\0\0", 6)) == 0)
            return at;
        at += 2 + length;
    }
    return std::string_view::npos;
}

// The two values of a pair of tags in one directory trade places, when both are there.
void SwapValues(CTiffBlock& tiff, std::uint32_t ifd, std::uint16_t first, std::uint16_t second)
{
    const std::size_t a = tiff.Find(ifd, first), b = tiff.Find(ifd, second);
    std::uint32_t x = 0, y = 0;
    if (tiff.Value(a, &x) && tiff.Value(b, &y)) {
        tiff.SetValue(a, y);
        tiff.SetValue(b, x);
    }
}

// The stored picture's size as the EXIF directory gives it (ExifImageWidth, ExifImageHeight), with
// the type each is stored in.
struct SExifPixelSize
{
    std::uint32_t width = 0, height = 0;
    unsigned widthType = 0, heightType = 0;
};

// The EXIF directory of the first EXIF block; false without one.
bool FindExifDirectory(CTiffBlock& tiff, std::uint32_t* exifIfd)
{
    if (!tiff.ReadByteOrder())
        return false;
    const std::uint32_t ifd0 = tiff.U32(4);
    return tiff.LinkAfter(ifd0) && tiff.Value(tiff.Find(ifd0, kTagExifIfd), exifIfd);
}

bool ReadExifPixelSize(std::string_view stream, SExifPixelSize* size)
{
    const std::size_t segment = FindExifSegment(stream);
    if (segment == std::string::npos)
        return false;
    // Read only: the block's class edits a string, so it reads a copy of the segment.
    const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(stream[segment + 2])) << 8 |
                               static_cast<unsigned char>(stream[segment + 3]);
    std::string copy(stream.substr(segment, 2 + length));
    CTiffBlock tiff(copy, 4 + kExifHeader, length - 2 - kExifHeader);
    std::uint32_t exifIfd = 0;
    if (!FindExifDirectory(tiff, &exifIfd))
        return false;
    const std::size_t a = tiff.Find(exifIfd, kTagPixelXDimension), b = tiff.Find(exifIfd, kTagPixelYDimension);
    if (!tiff.Value(a, &size->width) || !tiff.Value(b, &size->height))
        return false;
    size->widthType = tiff.U16(a + 2);
    size->heightType = tiff.U16(b + 2);
    return true;
}

// The thumbnail's JPEG turned, without the JFIF segment an encoder puts in front (an EXIF
// thumbnail stands without one); empty when it cannot be turned.
std::string TurnedThumbnail(std::string_view thumbnail, SPictureTurn turn)
{
    // Bounded before the codec takes its coefficients: a few damaged bytes may claim any size,
    // and every scan of a progressive one passes over all of them.
    SJpegFrame frame;
    if (!ReadJpegFrame(thumbnail, frame))
        return {};
    const std::int64_t pixels = std::int64_t{frame.width} * frame.height;
    std::int64_t scans = 0;
    for (std::size_t at = thumbnail.find("\xFF\xDA"); at != std::string_view::npos; at = thumbnail.find("\xFF\xDA", at + 2))
        ++scans;
    if (pixels > kMaxThumbnailPixels || scans > MaxJpegScans(pixels))
        return {};
    std::string turned;
    if (!TurnJpegBlocks(thumbnail, turn, turned) &&
        !TurnJpegPixels(thumbnail, turn, kThumbnailQuality, kMaxThumbnailPixels, turned))
        return {};
    if (turned.size() > 6 && static_cast<unsigned char>(turned[2]) == 0xFF && static_cast<unsigned char>(turned[3]) == 0xE0) {
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(turned[4])) << 8 |
                                   static_cast<unsigned char>(turned[5]);
        if (length >= 2 && turned.compare(6, 4, "JFIF") == 0 && length <= turned.size() - 4)
            turned.erase(2, 2 + length);
    }
    return turned;
}

} // namespace

void FollowTurnInExif(std::string& jpeg, SPictureTurn turn, std::string_view source)
{
    if (turn.IsNone())
        return;
    const std::size_t segment = FindExifSegment(jpeg);
    if (segment == std::string::npos)
        return;
    const std::size_t segmentLength = static_cast<std::size_t>(static_cast<unsigned char>(jpeg[segment + 2])) << 8 |
                                      static_cast<unsigned char>(jpeg[segment + 3]);
    CTiffBlock tiff(jpeg, segment + 4 + kExifHeader, segmentLength - 2 - kExifHeader);
    if (!tiff.ReadByteOrder())
        return;
    const std::uint32_t ifd0 = tiff.U32(4);
    const std::size_t link0 = tiff.LinkAfter(ifd0);
    if (!link0)
        return;

    // The stored picture's size, in the EXIF directory, is the source's with the sides traded in
    // the source's types: the codec that copied the block may have written the new size already
    // (libjpeg does, as LONG, when the block is the first segment), and a swap would undo it.
    SExifPixelSize before;
    std::uint32_t exifIfd = 0, unused = 0;
    if (ReadExifPixelSize(source, &before) && tiff.Value(tiff.Find(ifd0, kTagExifIfd), &exifIfd)) {
        const std::size_t x = tiff.Find(exifIfd, kTagPixelXDimension), y = tiff.Find(exifIfd, kTagPixelYDimension);
        if (tiff.Value(x, &unused) && tiff.Value(y, &unused)) {
            tiff.SetValue(x, before.widthType, turn.swap ? before.height : before.width);
            tiff.SetValue(y, before.heightType, turn.swap ? before.width : before.height);
        }
    }

    // The thumbnail's directory follows the picture's.
    const std::uint32_t ifd1 = tiff.U32(link0);
    if (ifd1 == 0)
        return;
    const auto unlinkThumbnail = [&] { tiff.Put32(link0, 0); };
    if (!tiff.LinkAfter(ifd1)) {
        unlinkThumbnail();
        return;
    }
    const std::size_t offsetEntry = tiff.Find(ifd1, kTagThumbnailOffset);
    const std::size_t lengthEntry = tiff.Find(ifd1, kTagThumbnailLength);
    std::uint32_t offset = 0, length = 0;
    // A thumbnail of strips (uncompressed), or one whose bytes lie outside the block, is not turned.
    if (!tiff.Value(offsetEntry, &offset) || !tiff.Value(lengthEntry, &length) || length < 4 || !tiff.Has(offset, length)) {
        unlinkThumbnail();
        return;
    }
    const std::string turned = TurnedThumbnail(std::string_view(jpeg).substr(tiff.Start() + offset, length), turn);
    if (turned.empty()) {
        unlinkThumbnail();
        return;
    }
    if (turn.swap)
        SwapValues(tiff, ifd1, kTagImageWidth, kTagImageLength);
    // Where the thumbnail ends the block (as writers place it, padded with zeros to an even or
    // rounder length), the padding and the segment's growth take a larger one.
    const std::size_t end = std::size_t{offset} + length;
    const std::size_t padding = tiff.Size() - end;
    const bool last = std::all_of(jpeg.begin() + static_cast<std::ptrdiff_t>(tiff.Start() + end),
                                  jpeg.begin() + static_cast<std::ptrdiff_t>(tiff.Start() + tiff.Size()),
                                  [](char c) { return c == '\0'; }) &&
                      !tiff.Reaches(end);
    const std::size_t room = length + (last ? padding : 0);
    if (turned.size() <= room) {
        // In its own place; the bytes it no longer takes are cleared.
        jpeg.replace(tiff.Start() + offset, turned.size(), turned);
        std::fill_n(jpeg.begin() + static_cast<std::ptrdiff_t>(tiff.Start() + offset + turned.size()), room - turned.size(), '\0');
        tiff.SetValue(lengthEntry, static_cast<std::uint32_t>(turned.size()));
        return;
    }
    const std::size_t grownLength = segmentLength + (turned.size() - room);
    if (!last || grownLength > kMaxSegmentLength) {
        unlinkThumbnail();
        return;
    }
    tiff.SetValue(lengthEntry, static_cast<std::uint32_t>(turned.size()));
    jpeg.replace(tiff.Start() + offset, room, turned);
    jpeg[segment + 2] = static_cast<char>(grownLength >> 8);
    jpeg[segment + 3] = static_cast<char>(grownLength & 0xFF);
}
