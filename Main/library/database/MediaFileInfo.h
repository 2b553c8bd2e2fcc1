#pragma once

// What the library knows of one media file apart from its field values: path, size, file times,
// the date taken, the time range of a video or sound, picture size, sound format, three free
// texts and an optional IPTC record, with the display texts of the properties (PropertyFields.h).
// Every media record owns one and every media item embeds one. One thread at a time.
//
// Stored form (the media table's record, little-endian): path char[260] (in the portable form
// only "<last folder>/<file name>"), i32 size (-1 ends the record), creation, modification and
// taken times (two u32 each, low first), range start, range length, file length, picture offset
// (i32), u16 width, u16 height, in version 1.0 eight unused bytes, the title, comment and keywords
// as counted texts, in version 1.1 u16 sample rate, u16 channels, u16 bits per sample, u8 audio
// type code, u16 frame rate; then a u8 IPTC flag and, when it is not 0, the IPTC record.
//
// The narrow fields keep what they can: the size is written as u32 (up to 4 GiB - 2, larger sizes
// saturate there); a sample rate above 65535 Hz writes 0xFFFF in its field and the whole rate (up to
// 16777215 Hz) as u32 in the last four bytes of the path's field, after the path's terminator, when
// the path leaves them (shorter than 256 bytes; else it reads back as 65535); records of an older
// writer that kept the rate's bits 16-23 in the high byte of the channels field read whole too
// (channels above 255 saturate); a frame rate of -1 is written as 0xFFFF and reads
// back as -1, and larger rates saturate at 65534; the audio type code keeps its low 8 bits. Paths
// longer than 259 bytes cannot be stored: the field keeps the first 259 bytes (cut between
// characters).

#include "Main/library/metadata/CountedText.h"
#include "Main/library/metadata/IptcInfo.h"

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>
#include <string>

class CByteStream;
struct LanguageModule;

class CMediaFileInfo
{
public:
    static constexpr int kPathField = 260;

    // An empty record (numbers 0, times zero, no texts, no IPTC record, frame rate -1) with the path.
    explicit CMediaFileInfo(const char* filePath = nullptr);
    ~CMediaFileInfo();
    CMediaFileInfo(const CMediaFileInfo&) = delete;
    CMediaFileInfo& operator=(const CMediaFileInfo&) = delete;

    // Reads the stored form of version 1 (1.0) or 2 (1.1) at the handle's position: 1; 0 when the
    // size is -1 (the record ends there and the rest keeps its values); -1 when the file ended
    // inside the record (the fields read so far are kept).
    int Read(int handle, int version);
    // The same from the stream's position.
    int Read(CByteStream* stream, int version);
    // Writes the version 1.1 form: the bytes written, or -1 when a write fell short.
    int Write(int handle, int portable) const;
    // Appends the version 1.1 form.
    void AppendTo(std::string& out, int portable) const;
    // Every field of the other record; texts and the IPTC record are copied.
    void CopyFrom(const CMediaFileInfo& other);
    // Size and the creation and modification times (local time) of the stream's file.
    void ReadFileTimes(CByteStream* stream);
    // The comment, title and keywords; the date taken from a 16-character date text ("YYYY-MM-DD
    // hh:mm" where the system's language is Chinese, else "MM/DD/YYYY hh:mm"); the IPTC range,
    // making an empty record first. A null text or another id does nothing.
    void SetPropertyText(int id, const char* text);
    // Takes over the IPTC record (null removes it).
    void SetIptc(std::unique_ptr<CIptcInfo> record);
    // The display text of a property into `out` (ids that show nothing leave it unchanged): 1, or
    // 0 for user fields. `flag` asks for labelled texts of the audio format, length and dimensions
    // when above 0 and short dates when not 0, and carries the birthday for the age as
    // ((year - 1700) << 9) | (month << 5) | day. UI texts come from the language module.
    int GetPropertyText(int id, std::string& out, int flag, LanguageModule* resource) const;

    std::int64_t size = 0;
    FILETIME creationTime{};
    FILETIME modificationTime{};
    FILETIME dateTaken{};
    std::int32_t rangeStart = 0;
    std::int32_t rangeLength = 0;
    std::int32_t fileLength = 0;
    std::int32_t pictureOffset = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t sampleRate = 0;
    std::uint32_t channels = 0;
    std::uint32_t bitsPerSample = 0;
    std::int32_t frameRate = -1;
    std::uint32_t audioType = 0;
    std::string path;
    OptionalText title;
    OptionalText comment;
    OptionalText keywords;
    std::unique_ptr<CIptcInfo> iptc;
};

// The date text of a file time: "YYYY-MM-DD hh:mm" (short) or "YYYY-MM-DD  hh:mm:ss" where the
// system's language is Chinese, else "MM/DD/YYYY hh:mm" or "MM/DD/YYYY  hh:mm:ss". Empty for a time
// beyond the calendar.
std::string FormatFileTime(const FILETIME& time, int shortForm);

// The age at the date taken of a person born on the packed birthday (see GetPropertyText), with
// the UI texts for years, months and days; the date taken itself (short form) when it comes
// before the birthday.
std::string FormatAgeText(int packedBirthday, const FILETIME& dateTaken, LanguageModule* resource);
