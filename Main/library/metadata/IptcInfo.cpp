/*
 * Carries the IPTC texts between a JPEG's APP13 segment, the optional strings in memory and the
 * counted-text record. From a picture, the segment walk finds the payload, which is read whole and
 * parsed in memory; each known dataset of record 2 becomes UTF-8 and lands in the slot its number
 * selects. Slot order is also the order of the stored record, so reordering kDatasets would change
 * what existing records mean.
 */
#include "Main/library/metadata/IptcInfo.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/library/metadata/JpegSegment.h"

#include "Platform/base/TextCodec.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

constexpr int kApp13 = 0xFFED;
constexpr std::uint8_t kResourceSignature[6] = {'8', 'B', 'I', 'M', 0x04, 0x04};
constexpr std::uint8_t kTagMarker = 0x1C;
constexpr std::uint8_t kApplicationRecord = 2;
constexpr int kSupplementalCategories = 20;
constexpr int kKeywords = 25;

// Dataset numbers of record 2 in the order of the texts.
constexpr std::uint8_t kDatasets[CIptcInfo::kTextCount] = {80, 85, 110, 115, 122, 120, 105, 40, 5,
                                                          55, 90, 95, 101, 103, 15, 20, 25, 116};

int TextIndexOfDataset(int dataset)
{
    // The position in the table is the text index: dataset 120 stands at position 5, so it gives
    // 5.
    for (int i = 0; i < CIptcInfo::kTextCount; ++i)
        if (kDatasets[i] == dataset)
            return i;
    return -1;
}

// A dataset's bytes as the program's text: cut at a NUL, UTF-8 kept, anything else read as
// Windows-1252 (what writers use when they declare no character set).
std::string DatasetText(const std::uint8_t* bytes, std::size_t length)
{
    std::string_view raw(reinterpret_cast<const char*>(bytes), length);
    // Without a NUL, find gives npos and substr keeps the whole text.
    raw = raw.substr(0, raw.find('\0'));
    return IsValidUtf8(raw) ? std::string(raw) : Windows1252ToUtf8(raw);
}

} // namespace

CIptcInfo::CIptcInfo() = default;

CIptcInfo::~CIptcInfo() = default;

void CIptcInfo::Free()
{
    for (OptionalText& text : m_texts)
        text.reset();
}

void CIptcInfo::CopyFrom(const CIptcInfo& other)
{
    // std::copy does not allow a destination that starts inside its source, so copying onto itself
    // is skipped.
    if (&other != this)
        std::copy(std::begin(other.m_texts), std::end(other.m_texts), std::begin(m_texts));
}

int CIptcInfo::Read(int handle)
{
    CHandleStream stream(handle);
    return Read(&stream);
}

int CIptcInfo::Read(CByteStream* stream)
{
    // Slots are filled one after another; when one fails, the slots behind it keep what they held
    // before the call.
    for (OptionalText& text : m_texts)
        if (!ReadCountedText(stream, text))
            return 0;
    return 1;
}

void CIptcInfo::AppendTo(std::string& out) const
{
    for (const OptionalText& text : m_texts)
        AppendCountedText(out, text);
}

int CIptcInfo::Write(int handle) const
{
    std::string bytes;
    AppendTo(bytes);
    int written = FileWrite(handle, bytes.data(), static_cast<unsigned>(bytes.size()));
    return written == static_cast<int>(bytes.size()) ? written : -1;
}

int CIptcInfo::GetText(int index, char* buffer, int capacity) const
{
    if (index >= 0 && index < kTextCount)
        CopyTextToBuffer(m_texts[index], buffer, capacity);
    return 1;
}

void CIptcInfo::SetText(int index, const char* text)
{
    if (index < 0 || index >= kTextCount)
        return;
    if (text)
        m_texts[index] = std::string(text);
    else
        m_texts[index].reset();
}

const char* CIptcInfo::Text(int index) const
{
    if (index < 0 || index >= kTextCount || !m_texts[index])
        return nullptr;
    // The pointer refers to the slot's own string, so it holds only until that text is replaced,
    // reset or destroyed with the object.
    return m_texts[index]->c_str();
}

void CIptcInfo::ParsePayload(const std::uint8_t* payload, std::size_t size)
{
    const std::uint8_t* found =
        std::search(payload, payload + size, std::begin(kResourceSignature), std::end(kResourceSignature));
    if (found == payload + size)
        return;
    std::size_t pos = static_cast<std::size_t>(found - payload) + sizeof kResourceSignature;
    // The name: a length byte and the name, padded together to an even size.
    if (pos >= size)
        return;
    // The length byte counts towards the even size: an empty name takes 2 bytes, a name of 3 takes
    // 4 and a name of 4 takes 6.
    std::size_t nameBytes = (1 + std::size_t{payload[pos]} + 1) & ~std::size_t{1};
    // The first test must come first: it keeps the unsigned subtraction in the second from
    // wrapping.
    if (nameBytes > size - pos || size - pos - nameBytes < 4)
        return;
    pos += nameBytes;
    // The size is a big-endian 32-bit number; its low two bytes are enough, since a JPEG segment
    // holds at most 65533 payload bytes.
    std::size_t resourceSize = std::size_t{payload[pos + 2]} << 8 | payload[pos + 3];
    pos += 4;

    // Every step stays inside the payload, whatever the resource size claims.
    std::size_t consumed = 0;
    while (consumed < resourceSize && size - pos >= 5) {
        const std::uint8_t* record = payload + pos;
        if (record[0] != kTagMarker)
            break;
        std::size_t length = std::size_t{record[3]} << 8 | record[4];
        // The loop condition guarantees the five header bytes, so this subtraction cannot wrap
        // either.
        if (length == 0 || length > size - pos - 5)
            break;
        // Datasets of other records (the envelope with its character set comes first) are passed
        // over: stopping at them would lose every text of the application record behind them.
        int index = record[1] == kApplicationRecord ? TextIndexOfDataset(record[2]) : -1;
        if (index >= 0) {
            std::string text = DatasetText(record + 5, length);
            OptionalText& slot = m_texts[index];
            bool joined = record[2] == kSupplementalCategories || record[2] == kKeywords;
            // Joining appends to whatever the slot holds, including a text from before this call,
            // so a reused object needs Free first. For the other datasets the last occurrence
            // wins.
            if (joined && slot)
                *slot += " " + text;
            else
                slot = std::move(text);
        }
        pos += 5 + length;
        consumed += 5 + length;
    }
}

int CIptcInfo::ReadFromJpeg(CByteStream* stream)
{
    int length = FindJpegSegment(stream, kApp13);
    if (length <= 0)
        return 0;
    // Taken before the read below moves the stream on.
    payloadStart = stream->Tell();
    payloadEnd = payloadStart + length;
    std::vector<std::uint8_t> payload(static_cast<std::size_t>(length));
    int got = stream->Read(payload.data(), length);
    // Only the bytes that arrived are parsed; a short read still answers 1, and a failed one
    // leaves the texts unchanged.
    ParsePayload(payload.data(), got > 0 ? static_cast<std::size_t>(got) : 0);
    return 1;
}
