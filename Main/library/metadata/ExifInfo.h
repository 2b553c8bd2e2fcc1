#pragma once

// The EXIF block of a JPEG picture, read through libexif: camera and exposure values, the Windows
// text tags, the date taken, a text dump of every entry, and the block written back as an APP1
// segment in front of a newly encoded picture. Texts are UTF-8. One thread at a time per object.

#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>

class CByteStream;
struct _ExifData;

// The query codes of GetInfo; any other value is an EXIF tag number itself.
enum eExifInfoKind : int
{
    eExifCamera = 1,       // Make (271) and Model (272) combined
    eExifFocalLength = 2,  // 37386
    eExifExposureTime = 3, // 33434
    eExifFNumber = 4,      // 33437
    eExifFlash = 5,        // 37385
    eExifIsoSpeed = 6,     // 34855
    eExifMaxAperture = 7,  // 37381
    eExifShutterSpeed = 8, // 37377
    eExifTitle = 10,       // 40091 XPTitle
    eExifKeywords = 11,    // 40094 XPKeywords
    eExifAuthor = 12,      // 40093 XPAuthor
    eExifSubject = 13,     // 40095 XPSubject
    eExifComment = 14,     // 40092 XPComment
};

class CExifInfo
{
public:
    // The largest saved EXIF data an APP1 segment can carry in the layout of WriteApp1WithSoi:
    // the length field (at most 65535) counts itself, the data and the encoder's FF D8.
    static constexpr unsigned kMaxApp1Data = 65535 - 4;

    // Reads the EXIF block from the stream's position, or from the file at the path when the stream
    // is null (then opened and closed here). A source without EXIF block still gives an object, with
    // no data. Null only when no stream is given and the file cannot be opened.
    static std::unique_ptr<CExifInfo> Load(const char* path, CByteStream* stream);
    ~CExifInfo();
    CExifInfo(const CExifInfo&) = delete;
    CExifInfo& operator=(const CExifInfo&) = delete;

    bool HasData() const { return m_data != nullptr; }

    // The value of the query (eExifInfoKind or a tag number) as libexif formats it, the Windows text
    // tags as their text, into `out` (emptied first): 1 when a value was found, else 0.
    int GetInfo(int kind, std::string& out) const;

    // Appends one line "<tag name>:  <value>\n" for every entry of IFD 0, EXIF, GPS,
    // interoperability and IFD 1, leaving out the embedded thumbnail's baseline TIFF tags (256 to
    // 314) outside IFD 0. Nothing without data.
    void GetText(std::string& out) const;

    // The picture's date from DateTimeOriginal or DateTime (the earlier when both exist), day of
    // week and milliseconds 0; all zero when there is none or its year is 0.
    void GetDate(SYSTEMTIME* time) const;

    // Writes FF D8, FF E1, a big-endian length of the saved data size + 4 and the saved data, so that
    // the start-of-image marker the JPEG encoder writes next ends the segment. Data too large for
    // the segment is written without its thumbnail, and when even that is too large, not at all.
    // Answers the bytes written: 0 when nothing was (no data, too large, or a write failed).
    int WriteApp1WithSoi(CByteStream* stream) const;

    // The saved EXIF data ("Exif", two zero bytes, the TIFF header and the directories), without the
    // thumbnail when asked; empty without data.
    std::string SaveData(bool withoutThumbnail) const;

    // Makes the block fit a picture whose pixels were changed: Orientation 1 (upright), the new
    // pixel width and height, and no embedded thumbnail of the old pixels.
    void FitToPicture(int width, int height);

private:
    CExifInfo() = default;

    _ExifData* m_data = nullptr;
};
