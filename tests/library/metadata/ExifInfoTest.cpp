#include "Main/library/metadata/ExifInfo.h"
#include "tests/library/TestPictures.h"
#include "tests/support/BytesStream.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 64 x 48 JPEG tagged by exiftool with the arguments.
std::string TaggedJpeg(const CTempFolder& folder, const std::string& name, const std::string& arguments)
{
    std::string path = folder.Path(name);
    auto picture = MakeGradient(64, 48);
    EXPECT_TRUE(WriteJpegFile(path, picture.get()));
    EXPECT_TRUE(TagWithExiftool(path, arguments)) << arguments;
    return path;
}

// exiftool's EXIF tags of the file, one "Group Name" key per tag with its printed value.
std::map<std::string, std::string> ExiftoolTags(const std::string& path, const std::string& options = "")
{
    std::map<std::string, std::string> tags;
    std::istringstream lines(RunCommand("exiftool -a -G1 -s -s -EXIF:all " + options + " " + ShellQuote(path)));
    for (std::string line; std::getline(lines, line);) {
        // "[IFD0]          Make: Canon"
        std::size_t close = line.find(']');
        std::size_t colon = line.find(": ", close);
        if (close == std::string::npos || colon == std::string::npos)
            continue;
        std::string group = line.substr(1, close - 1);
        std::size_t nameStart = line.find_first_not_of(' ', close + 1);
        tags[group + " " + line.substr(nameStart, colon - nameStart)] = line.substr(colon + 2);
    }
    return tags;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Scratch output for queries whose answer alone is checked.
std::string scratch;

std::string Query(const CExifInfo& exif, int kind)
{
    std::string out = "stale";
    exif.GetInfo(kind, out);
    return out;
}

// The first number of a text, a fraction "a/b" taken as its value.
double FirstNumber(const std::string& text)
{
    std::size_t at = text.find_first_of("0123456789");
    if (at == std::string::npos)
        return -1;
    std::size_t used = 0;
    double value = std::stod(text.substr(at), &used);
    if (at + used < text.size() && text[at + used] == '/')
        value /= std::stod(text.substr(at + used + 1));
    return value;
}

// Little-endian TIFF pieces for blocks built in code.
void PutU16(std::string& out, unsigned value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// EXIF data ("Exif", two zero bytes, TIFF) holding an ImageDescription of `textLength` bytes and,
// when `thumbnailLength` is not 0, an IFD 1 with a thumbnail of that many bytes.
std::string BuildExifData(std::size_t textLength, std::size_t thumbnailLength)
{
    std::string tiff = "II";
    PutU16(tiff, 42);
    PutU32(tiff, 8);
    const std::uint32_t textOffset = 8 + 2 + 12 + 4;
    std::uint32_t ifd1Offset = textOffset + static_cast<std::uint32_t>(textLength);
    ifd1Offset += ifd1Offset % 2;
    PutU16(tiff, 1);
    PutU16(tiff, 0x010E); // ImageDescription, ASCII
    PutU16(tiff, 2);
    PutU32(tiff, static_cast<std::uint32_t>(textLength));
    PutU32(tiff, textOffset);
    PutU32(tiff, thumbnailLength ? ifd1Offset : 0);
    tiff += std::string(textLength - 1, 'd') + '\0';
    if (thumbnailLength) {
        tiff.resize(ifd1Offset, '\0');
        const std::uint32_t thumbnailOffset = ifd1Offset + 2 + 2 * 12 + 4;
        PutU16(tiff, 2);
        PutU16(tiff, 0x0201);
        PutU16(tiff, 4);
        PutU32(tiff, 1);
        PutU32(tiff, thumbnailOffset);
        PutU16(tiff, 0x0202);
        PutU16(tiff, 4);
        PutU32(tiff, 1);
        PutU32(tiff, static_cast<std::uint32_t>(thumbnailLength));
        PutU32(tiff, 0);
        tiff += "\xFF\xD8" + std::string(thumbnailLength - 4, 't') + "\xFF\xD9";
    }
    return std::string("Exif\0\0", 6) + tiff;
}

// A JPEG file whose APP1 segment holds the data (which must fit one segment).
std::string JpegWithApp1(const std::string& data, const std::string& plainJpeg)
{
    const std::size_t length = data.size() + 2;
    EXPECT_LE(length, 0xFFFFu);
    return std::string("\xFF\xD8\xFF\xE1", 4) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) +
           data + plainJpeg.substr(2);
}

std::unique_ptr<CExifInfo> LoadBytes(const std::string& bytes)
{
    CBytesStream stream(bytes);
    return CExifInfo::Load(nullptr, stream.get());
}

} // namespace

// The camera text joins Make and Model unless the Model already starts with the Make.
TEST(ExifInfo, CameraTextJoinsMakeAndModel)
{
    struct Case
    {
        const char* name;
        const char* make;
        const char* model;
        const char* expected;
    };
    const Case cases[] = {
        {"model repeats make", "ACME", "ACME Z1", "ACME Z1"},
        {"make with trailing spaces", "ACME CORP  ", "Z1", "ACME CORP Z1"},
        {"two makers' words", "NIKON CORPORATION", "NIKON D70", "NIKON CORPORATION NIKON D70"},
        {"model only", nullptr, "Z1", "Z1"},
        {"make only", "ACME", nullptr, "ACME"},
    };
    CTempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string arguments;
        if (c.make)
            arguments += "-Make=" + ShellQuote(c.make) + " ";
        if (c.model)
            arguments += "-Model=" + ShellQuote(c.model);
        auto exif = CExifInfo::Load(TaggedJpeg(folder, "camera.jpg", arguments).c_str(), nullptr);
        ASSERT_TRUE(exif && exif->HasData());
        EXPECT_EQ(Query(*exif, eExifCamera), c.expected);
    }
}

// The date taken is DateTimeOriginal unless DateTime is earlier; a year of 0 is no date.
TEST(ExifInfo, DateTakenIsTheEarlierOfTheTwoDates)
{
    struct Case
    {
        const char* name;
        const char* original;
        const char* modified;
        SYSTEMTIME expected;
    };
    const Case cases[] = {
        {"original earlier", "2004:07:15 10:20:30", "2004:08:01 09:00:00", {2004, 7, 0, 15, 10, 20, 30, 0}},
        {"modified only", nullptr, "2004:08:01 09:00:00", {2004, 8, 0, 1, 9, 0, 0, 0}},
        {"modified earlier", "2004:09:01 00:00:00", "2004:08:01 09:00:05", {2004, 8, 0, 1, 9, 0, 5, 0}},
        {"zero date", "0000:00:00 00:00:00", nullptr, {}},
        {"no date", nullptr, nullptr, {}},
    };
    CTempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string arguments = "-Software=test ";
        if (c.original)
            arguments += "-DateTimeOriginal=" + ShellQuote(c.original) + " ";
        if (c.modified)
            arguments += "-ModifyDate=" + ShellQuote(c.modified);
        auto exif = CExifInfo::Load(TaggedJpeg(folder, "date.jpg", arguments).c_str(), nullptr);
        ASSERT_TRUE(exif && exif->HasData());
        SYSTEMTIME got;
        std::memset(&got, 0xEE, sizeof got);
        exif->GetDate(&got);
        EXPECT_EQ(std::memcmp(&got, &c.expected, sizeof got), 0)
            << got.wYear << "-" << got.wMonth << "-" << got.wDay << " " << got.wHour << ":" << got.wMinute << ":"
            << got.wSecond << " dow " << got.wDayOfWeek << " ms " << got.wMilliseconds;
    }
}

// Several cameras' tags as exiftool wrote them: the queries, the Windows text tags and the dump
// agree with what exiftool reads back, entry for entry.
TEST(ExifInfo, QueriesAndDumpAgreeWithExiftool)
{
    struct Camera
    {
        const char* name;
        const char* arguments;
        const char* camera;
    };
    const Camera cameras[] = {
        {"compact with GPS",
         "-Make=Canon '-Model=Canon PowerShot S70' -Orientation#=6 -ExposureTime=1/125 -FNumber=5.6 -ISO=400 "
         "-FocalLength=7.1 -EXIF:Flash#=16 '-DateTimeOriginal=2004:07:15 10:20:30' -MaxApertureValue=2.8 "
         "-ShutterSpeedValue=1/125 -GPSLatitude=52.5 -GPSLatitudeRef=N -GPSLongitude=13.4 -GPSLongitudeRef=E "
         "-GPSAltitude=34 -GPSAltitudeRef=0",
         "Canon PowerShot S70"},
        {"reflex with Windows texts",
         "'-Make=NIKON CORPORATION' '-Model=NIKON D70' -Orientation#=1 -ExposureTime=1/60 -FNumber=2.8 -ISO=200 "
         "-FocalLength=50 -EXIF:Flash#=25 '-XPTitle=Caf\xc3\xa9 \xe6\xb5\xb7' '-XPComment=a comment' "
         "'-XPAuthor=Ann Lee' '-XPKeywords=sea;sun' '-XPSubject=holiday \xf0\x9f\x8c\x8a'",
         "NIKON CORPORATION NIKON D70"},
        {"phone, rotated", "-Make=Apple '-Model=iPhone 4' -Orientation#=8 -ExposureTime=1/20 -FNumber=2.8 -ISO=80 "
                           "-FocalLength=3.85 -EXIF:Flash#=24 '-ModifyDate=2011:01:02 03:04:05' -GPSLatitude=35.1 "
                           "-GPSLatitudeRef=S -GPSLongitude=149.2 -GPSLongitudeRef=W",
         "Apple iPhone 4"},
    };
    CTempFolder folder;
    for (const Camera& c : cameras) {
        SCOPED_TRACE(c.name);
        std::string path = TaggedJpeg(folder, "camera.jpg", c.arguments);
        auto exif = CExifInfo::Load(path.c_str(), nullptr);
        ASSERT_TRUE(exif && exif->HasData());
        auto tags = ExiftoolTags(path);
        auto numbers = ExiftoolTags(path, "-n");
        ASSERT_FALSE(tags.empty());
        EXPECT_EQ(Query(*exif, eExifCamera), c.camera);

        // Numeric queries against exiftool's plain numbers.
        struct Numeric
        {
            int kind;
            const char* tag;
        };
        for (Numeric n : {Numeric{eExifExposureTime, "ExifIFD ExposureTime"}, Numeric{eExifFNumber, "ExifIFD FNumber"},
                          Numeric{eExifIsoSpeed, "ExifIFD ISO"}, Numeric{eExifFocalLength, "ExifIFD FocalLength"}}) {
            SCOPED_TRACE(n.tag);
            ASSERT_TRUE(numbers.count(n.tag));
            // libexif prints focal lengths with one decimal.
            EXPECT_NEAR(FirstNumber(Query(*exif, n.kind)), std::stod(numbers[n.tag]), 0.051);
        }
        // Flash: the text libexif makes names whether it fired, as exiftool's does.
        const bool fired = std::stoi(numbers["ExifIFD Flash"]) & 1;
        EXPECT_EQ(Query(*exif, eExifFlash).find("not fire") == std::string::npos, fired) << Query(*exif, eExifFlash);
        EXPECT_EQ(exif->GetInfo(eExifMaxAperture, scratch) == 1, tags.count("ExifIFD MaxApertureValue") == 1);

        // The Windows text tags, exactly as exiftool decodes them.
        struct Xp
        {
            int kind;
            const char* tag;
        };
        for (Xp x : {Xp{eExifTitle, "IFD0 XPTitle"}, Xp{eExifComment, "IFD0 XPComment"}, Xp{eExifAuthor, "IFD0 XPAuthor"},
                     Xp{eExifKeywords, "IFD0 XPKeywords"}, Xp{eExifSubject, "IFD0 XPSubject"}}) {
            SCOPED_TRACE(x.tag);
            std::string text;
            EXPECT_EQ(exif->GetInfo(x.kind, text), tags.count(x.tag) ? 1 : 0);
            if (tags.count(x.tag)) {
                EXPECT_EQ(text, tags[x.tag]);
            }
        }
        // A tag number as the query: the orientation, and a GPS reference in its own directory.
        EXPECT_FALSE(Query(*exif, 274).empty());

        // The dump: one line per entry (no thumbnail here, so every exiftool EXIF tag), with the
        // texts exiftool reads.
        std::string dump = "kept ";
        exif->GetText(dump);
        ASSERT_EQ(dump.compare(0, 5, "kept "), 0);
        std::vector<std::string> lines = Lines(dump.substr(5));
        EXPECT_EQ(lines.size(), tags.size()) << dump;
        for (const std::string& line : lines)
            EXPECT_NE(line.find(":  "), std::string::npos) << line;
        auto hasLine = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_TRUE(hasLine("Make:  " + tags["IFD0 Make"])) << dump;
        EXPECT_TRUE(hasLine("Model:  " + tags["IFD0 Model"])) << dump;
        if (tags.count("ExifIFD DateTimeOriginal")) {
            EXPECT_TRUE(hasLine("DateTimeOriginal:  " + tags["ExifIFD DateTimeOriginal"])) << dump;
        }
        if (tags.count("IFD0 XPTitle")) {
            EXPECT_TRUE(hasLine("XPTitle:  " + tags["IFD0 XPTitle"])) << dump;
        }
        if (tags.count("GPS GPSLatitudeRef")) {
            EXPECT_TRUE(hasLine("GPSLatitudeRef:  " + numbers["GPS GPSLatitudeRef"])) << dump;
        }
    }
}

// The embedded thumbnail's baseline tags show only from IFD 0; IFD 1's other entries still show.
TEST(ExifInfo, DumpLeavesOutTheThumbnailsBaselineTags)
{
    CTempFolder folder;
    std::string thumbnail = folder.Path("thumb.jpg");
    auto small = MakeGradient(16, 12);
    ASSERT_TRUE(WriteJpegFile(thumbnail, small.get()));
    std::string path = TaggedJpeg(folder, "withthumb.jpg",
                                  "-Make=ACME -XResolution=300 -YResolution=300 -ResolutionUnit=inches "
                                  "'-ThumbnailImage<=" + thumbnail + "' -IFD1:XResolution=72 -IFD1:YResolution=72 "
                                  "-IFD1:Compression=6 -IFD1:ResolutionUnit=inches");
    auto exif = CExifInfo::Load(path.c_str(), nullptr);
    ASSERT_TRUE(exif && exif->HasData());
    std::string dump;
    exif->GetText(dump);
    auto tags = ExiftoolTags(path);
    ASSERT_TRUE(tags.count("IFD1 XResolution")) << "exiftool wrote no IFD 1";
    int ifd0Lines = 0, xResolutionLines = 0;
    for (const auto& [key, value] : tags)
        ifd0Lines += key.rfind("IFD0 ", 0) == 0;
    for (const std::string& line : Lines(dump))
        xResolutionLines += line.rfind("XResolution:", 0) == 0;
    EXPECT_EQ(xResolutionLines, 1) << dump;
    EXPECT_EQ(static_cast<int>(Lines(dump).size()), ifd0Lines) << dump;
}

// A file without EXIF gives an object without data; a missing file gives none.
TEST(ExifInfo, WithoutBlockEveryQueryIsEmpty)
{
    CTempFolder folder;
    std::string path = folder.Path("plain.jpg");
    auto picture = MakeGradient(32, 32);
    ASSERT_TRUE(WriteJpegFile(path, picture.get()));
    for (const std::string& bytes : {CTempFolder::Get(path), std::string("not a picture at all"), std::string()}) {
        auto exif = LoadBytes(bytes);
        ASSERT_TRUE(exif);
        EXPECT_FALSE(exif->HasData());
        EXPECT_EQ(Query(*exif, eExifCamera), "");
        EXPECT_EQ(exif->GetInfo(eExifTitle, scratch), 0);
        std::string dump;
        exif->GetText(dump);
        EXPECT_EQ(dump, "");
        SYSTEMTIME date{1, 1, 1, 1, 1, 1, 1, 1};
        exif->GetDate(&date);
        EXPECT_EQ(date.wYear, 0);
        CBytesStream out("");
        EXPECT_EQ(exif->WriteApp1WithSoi(out.get()), 0);
        EXPECT_EQ(out.Written(), "");
    }
    EXPECT_EQ(CExifInfo::Load(folder.Path("missing.jpg").c_str(), nullptr), nullptr);
}

// The segment: FF D8 FF E1, a length two more than the data needs (the encoder's FF D8 ends the
// segment), then the saved data, which libexif reads back to the same entries.
TEST(ExifInfo, App1SegmentCarriesTheSavedBlock)
{
    CTempFolder folder;
    std::string path = TaggedJpeg(folder, "a.jpg", "-Make=ACME '-Model=ACME Z1' '-XPTitle=t\xc3\xaft' -GPSLatitude=1.5");
    auto exif = CExifInfo::Load(path.c_str(), nullptr);
    ASSERT_TRUE(exif && exif->HasData());
    const std::string saved = exif->SaveData(false);
    ASSERT_EQ(saved.compare(0, 6, std::string("Exif\0\0", 6)), 0);
    CBytesStream out("");
    ASSERT_EQ(exif->WriteApp1WithSoi(out.get()), static_cast<int>(6 + saved.size()));
    const std::string written = out.Written();
    ASSERT_EQ(written.substr(0, 4), std::string("\xFF\xD8\xFF\xE1", 4));
    const std::size_t length = (static_cast<unsigned char>(written[4]) << 8) | static_cast<unsigned char>(written[5]);
    EXPECT_EQ(length, saved.size() + 4);
    EXPECT_EQ(written.substr(6), saved);

    auto back = LoadBytes(written + std::string("\xFF\xD8", 2));
    ASSERT_TRUE(back && back->HasData());
    std::string before, after;
    exif->GetText(before);
    back->GetText(after);
    EXPECT_EQ(after, before);
}

// A block too large for one segment loses its thumbnail, and is left out when even that is not
// enough: the length field never wraps.
TEST(ExifInfo, OversizedBlockIsNeverWrittenWithAWrappedLength)
{
    CTempFolder folder;
    std::string plainPath = folder.Path("plain.jpg");
    auto picture = MakeGradient(16, 16);
    ASSERT_TRUE(WriteJpegFile(plainPath, picture.get()));
    const std::string plain = CTempFolder::Get(plainPath);
    constexpr std::size_t kLargestData = 65533; // the APP1 payload a file can hold

    struct Case
    {
        const char* name;
        std::size_t text;
        std::size_t thumbnail;
        bool tooLarge;
        bool written;
        bool keepsThumbnail;
    };
    // Text, directories and a thumbnail that fill the segment exactly (IFD 1 starts on an even offset).
    const std::size_t withThumbnailText = kLargestData - 6 - 26 - 30 - 20001;
    const Case cases[] = {
        {"fits with its thumbnail", 30000, 20000, false, true, true},
        {"fits without its thumbnail", withThumbnailText, 20001, true, true, false},
        {"too large without a thumbnail", kLargestData - 6 - 26, 0, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = BuildExifData(c.text, c.thumbnail);
        ASSERT_LE(data.size(), kLargestData);
        auto exif = LoadBytes(JpegWithApp1(data, plain));
        ASSERT_TRUE(exif && exif->HasData());
        ASSERT_EQ(exif->SaveData(false).size() > CExifInfo::kMaxApp1Data, c.tooLarge);
        CBytesStream out("");
        int wrote = exif->WriteApp1WithSoi(out.get());
        const std::string written = out.Written();
        EXPECT_EQ(wrote, static_cast<int>(written.size()));
        if (!c.written) {
            EXPECT_EQ(written, "");
            continue;
        }
        ASSERT_GE(written.size(), 6u);
        const std::size_t length = (static_cast<unsigned char>(written[4]) << 8) | static_cast<unsigned char>(written[5]);
        EXPECT_EQ(length, written.size() - 4 + 2);
        EXPECT_LE(length, 0xFFFFu);

        // The file the encoder completes reads back with its description, and with its thumbnail
        // only when it fitted.
        std::string file = folder.Put("out.jpg", written + plain);
        auto tags = ExiftoolTags(file);
        EXPECT_EQ(tags["IFD0 ImageDescription"].size(), c.text - 1);
        EXPECT_EQ(tags.count("IFD1 ThumbnailImage") == 1, c.keepsThumbnail);
    }
}
