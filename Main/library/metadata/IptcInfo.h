#pragma once

// The IPTC texts of one JPEG picture (record 2 of a Photoshop image resource 0x0404 in the APP13
// segment), shown as the library's IPTC properties (their ids follow the text indexes) and stored in
// the media table. Texts are UTF-8: bytes that are not well-formed UTF-8 are read as Windows-1252,
// the legacy IPTC character set.
//
// Text index and dataset: 0 by-line (80), 1 by-line title (85), 2 credit (110), 3 source (115),
// 4 writer (122), 5 caption (120), 6 headline (105), 7 special instructions (40), 8 object name
// (5), 9 date created (55), 10 city (90), 11 province or state (95), 12 country (101),
// 13 transmission reference (103), 14 category (15), 15 supplemental categories (20), 16 keywords
// (25), 17 rights (116). Repeated supplemental categories and keywords are joined with one space.

#include "Main/library/metadata/CountedText.h"

#include <cstdint>

class CByteStream;

class CIptcInfo
{
public:
    static constexpr int kTextCount = 18;

    // Every text absent, offsets 0.
    CIptcInfo();
    ~CIptcInfo();
    CIptcInfo(const CIptcInfo&) = delete;
    CIptcInfo& operator=(const CIptcInfo&) = delete;

    // Every text absent.
    void Free();
    // Every text replaced by the other's.
    void CopyFrom(const CIptcInfo& other);

    // The stored form: the 18 texts in order, each a counted text. Read answers 1, or 0 when the
    // file ended inside the record (the texts read so far are kept). Write answers the bytes
    // written, or -1 when the write fell short.
    int Read(int handle);
    int Read(CByteStream* stream);
    int Write(int handle) const;
    // Appends the stored form.
    void AppendTo(std::string& out) const;

    // Text of index 0-17 into the buffer (absent as empty), at most capacity - 1 bytes, cut
    // between characters, terminated; other indexes leave the buffer as it was. Answers 1.
    int GetText(int index, char* buffer, int capacity) const;
    // Index 0-17 gets a copy of the text (a null text makes it absent); other indexes are ignored.
    void SetText(int index, const char* text);
    // The text of index 0-17 in the table above, null when absent or out of range.
    const char* Text(int index) const;

    // Reads the texts of the first APP13 segment: 1 when the segment was found (texts it does not
    // hold stay as they were), 0 when the stream is not a JPEG file or has no APP13 segment before
    // its first quantisation table or start of scan.
    int ReadFromJpeg(CByteStream* stream);

    // File offsets of the APP13 payload's first byte and of the byte after the segment, recorded by
    // ReadFromJpeg.
    std::int64_t payloadStart = 0;
    std::int64_t payloadEnd = 0;

private:
    void ParsePayload(const std::uint8_t* payload, std::size_t size);

    OptionalText m_texts[kTextCount];
};
