/*
 * Checks how the IPTC texts of a JPEG are found, decoded, stored and handed out. One test lets
 * exiftool tag generated pictures, compares CIptcInfo's texts with what exiftool reads back, and
 * sends them through a record file. Another builds its input byte by byte: Dataset output goes
 * into Payload, that into Segment and that into Jpeg, so a case can spoil a single length. The
 * last works on CIptcInfo in memory, without a picture. Texts are matched by position, so
 * kExiftoolTags and CIptcInfo must keep the same order.
 */
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Main/library/metadata/JpegSegment.h"
#include "tests/support/BytesStream.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// exiftool's names of the 18 texts, in the record's order.
const char* const kExiftoolTags[CIptcInfo::kTextCount] = {
    "By-line", "By-lineTitle", "Credit", "Source", "Writer-Editor", "Caption-Abstract",
    "Headline", "SpecialInstructions", "ObjectName", "DateCreated", "City", "Province-State",
    "Country-PrimaryLocationName", "OriginalTransmissionReference", "Category", "SupplementalCategories",
    "Keywords", "CopyrightNotice",
};

// The texts as exiftool reads them (UTF-8; "-" for a tag it did not find), lists joined by a space.
std::vector<std::string> ExiftoolTexts(const std::string& path)
{
    // -T prints the values on one line with tabs between them. The date format removes the colons
    // exiftool would print, so 2004:05:12 comes back as 20040512, the form the record holds.
    std::string command = "exiftool -T -sep ' ' -d %Y%m%d";
    for (const char* tag : kExiftoolTags)
        command += std::string(" -IPTC:") + tag;
    // Error output is merged into the line, so a failed run shows up in the fields instead of
    // vanishing.
    std::string line = RunCommand(command + " " + ShellQuote(path) + " 2>&1");
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    std::vector<std::string> fields;
    size_t start = 0;
    // Only fields that end in a tab are pushed here; the last one has none and is added after the
    // loop. Empty fields are kept, so 17 tabs give 18 fields and positions stay aligned with the
    // tags.
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The ASSERT needs a void function and leaves only this helper when it fails; the calling test
// runs on.
void MakeJpeg(const std::string& path)
{
    SRgbColor grey{128, 128, 128};
    std::unique_ptr<CRasterImage> picture = CRasterImage::CreateFilled(16, 16, 24, &grey);
    ASSERT_EQ(SaveJpeg(picture.get(), path.c_str(), 80), 1);
}

std::string Segment(int marker, const std::string& payload)
{
    // A JPEG segment length counts its own two bytes but not the marker: "Exif" is written with
    // length 6. The field has 16 bits, so a payload may have at most 65533 bytes.
    std::size_t length = payload.size() + 2;
    return std::string{static_cast<char>(0xFF), static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           payload;
}

std::string Dataset(int record, int dataset, const std::string& text)
{
    // Unlike a segment's, this length covers the text alone, high byte first: record 2, dataset
    // 25, "sea" becomes 1C 02 19 00 03 and the three letters, 8 bytes in all.
    return std::string{0x1C, static_cast<char>(record), static_cast<char>(dataset), static_cast<char>(text.size() >> 8),
                       static_cast<char>(text.size() & 0xFF)} +
           text;
}

// An APP13 payload: "Photoshop 3.0", then the 0x0404 resource with its name and the datasets.
std::string Payload(const std::string& datasets, const std::string& name = "", int claimedSize = -1)
{
    // The explicit 14 keeps the NUL that ends the signature; without the count the string would
    // stop before it.
    std::string resource = std::string("Photoshop 3.0\0", 14) + "8BIM\x04\x04";
    // The length byte counts the name without its padding, but the padding makes byte and name
    // together even. An empty name takes 2 bytes, "ab" is padded from 3 to 4, and "abc" fills 4
    // with no padding.
    std::string pascal = std::string(1, static_cast<char>(name.size())) + name;
    if (pascal.size() % 2)
        pascal += '\0';
    // A negative claimedSize writes the true size; any other value goes into the field while the
    // datasets stay whole, so field and content can disagree. Only the low 16 bits are written, so
    // sizes must stay below 65536.
    std::size_t size = claimedSize >= 0 ? static_cast<std::size_t>(claimedSize) : datasets.size();
    resource += pascal + std::string{0, 0, static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)};
    return resource + datasets;
}

std::string Jpeg(const std::string& segments)
{
    // Only the segment structure matters here: start marker, the given segments, one table segment
    // and the end marker. There is no image data, so this suits the segment walk but not a
    // decoder.
    return std::string("\xFF\xD8", 2) + segments + Segment(0xDB, std::string(65, '\1')) + "\xFF\xD9";
}

std::string TextOf(const CIptcInfo& info, int index)
{
    // Null becomes "-", the mark exiftool prints for a missing tag, so both sides compare
    // directly. Building a std::string from the null pointer would be undefined.
    const char* text = info.Text(index);
    return text ? text : "-";
}

} // namespace

// The texts we read from pictures exiftool tagged, in ASCII, in the legacy Latin set and in
// declared UTF-8, are the texts exiftool reads; the stored form keeps them.
TEST(IptcInfo, ReadsWhatExiftoolWrote)
{
    ASSERT_EQ(std::system("exiftool -ver > /dev/null 2>&1"), 0) << "exiftool (libimage-exiftool-perl) is needed";
    struct SCase
    {
        const char* name;
        const char* options;
        // In the order of kExiftoolTags, written in UTF-8 for every case; a bar separates the
        // entries of a list.
        std::array<const char*, CIptcInfo::kTextCount> values;
    };
    // Some literals are split because a hex escape swallows every hex digit after it: in "\xA9"
    // "dit" the d would otherwise join the escape. The latin caption holds a long dash and a euro
    // sign, which Windows-1252 has and ISO 8859-1 lacks, so a plain byte-to-code-point conversion
    // would not pass.
    const SCase cases[] = {
        {"ascii", "",
         {"Ann Author", "Photographer", "Credit Line", "Own archive", "Ed Itor", "Two children on the beach",
          "Summer", "Do not crop", "beach-01", "20040512", "Brighton", "East Sussex", "England", "REF-7", "TRV",
          "travel|family", "sea|sun|sand", "(c) 2004 Ann"}},
        {"latin", "-charset iptc=Latin",
         {"Ren\xC3\xA9 M\xC3\xBCller", "Fot\xC3\xB3grafo", "\xC2\xA9 Cr\xC3\xA9" "dit", "S\xC3\xB8urce", "\xC3\x89" "diteur",
          "Caf\xC3\xA9 in Z\xC3\xBCrich \xE2\x80\x94 10 \xE2\x82\xAC", "\xC3\x9C" "berschrift", "Ne pas recadrer",
          "na\xC3\xAFve", "19991231", "K\xC3\xB8" "benhavn", "\xC3\x8E" "le-de-France", "Espa\xC3\xB1" "a", "R\xC3\xA9" "f",
          "ART", "s\xC3\xA9jour|f\xC3\xAAte", "\xC3\xA9t\xC3\xA9|mer", "\xC2\xA9 Ren\xC3\xA9"}},
        {"utf8", "-IPTC:CodedCharacterSet=UTF8",
         {"\xE5\xBC\xA0\xE4\xB8\x89", "\xE6\x91\x84\xE5\xBD\xB1", "Cr\xC3\xA9" "dit", "\xE6\x9D\xA5\xE6\xBA\x90", "\xE7\xBC\x96\xE8\xBE\x91",
          "\xE6\xB5\xB7\xE6\xBB\xA9\xE4\xB8\x8A\xE7\x9A\x84\xE5\xAD\xA9\xE5\xAD\x90", "\xE5\xA4\x8F\xE5\xA4\xA9", "\xE5\x8B\xBF\xE8\xA3\x81",
          "\xE6\xB5\xB7\xE6\xBB\xA9", "20080808", "\xE5\x8C\x97\xE4\xBA\xAC", "\xE5\x8C\x97\xE4\xBA\xAC", "\xE4\xB8\xAD\xE5\x9B\xBD", "\xE5\x8F\x82\xE8\x80\x83",
          "ABC", "\xE6\x97\x85\xE8\xA1\x8C|\xE5\xAE\xB6\xE5\xBA\xAD", "\xE6\xB5\xB7|\xE5\xA4\xAA\xE9\x98\xB3", "\xC2\xA9 \xE5\xBC\xA0"}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTempFolder dir;
        std::string path = dir.Path("picture.jpg");
        MakeJpeg(path);
        // Without -overwrite_original exiftool would leave a backup copy beside the picture.
        std::string command = std::string("exiftool -q -overwrite_original ") + c.options;
        for (int i = 0; i < CIptcInfo::kTextCount; ++i) {
            std::string value = c.values[static_cast<std::size_t>(i)];
            // Lists become repeated datasets.
            for (size_t start = 0, bar;; start = bar + 1) {
                // "sea|sun|sand" yields three -IPTC:Keywords= options. For the last entry bar is
                // npos, and substr cuts the huge count at the end of the string; the break must
                // come before the loop step computes bar + 1.
                bar = value.find('|', start);
                command += std::string(" -IPTC:") + kExiftoolTags[i] + "=" + ShellQuote(value.substr(start, bar - start));
                if (bar == std::string::npos)
                    break;
            }
        }
        ASSERT_EQ(std::system((command + " " + ShellQuote(path)).c_str()), 0);
        std::vector<std::string> expected = ExiftoolTexts(path);
        // The loop below indexes expected by text number, so any other field count, such as one
        // from an error message, has to end the test here.
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(CIptcInfo::kTextCount));

        CFileStream stream(path.c_str(), eFileRead);
        CIptcInfo info;
        ASSERT_EQ(info.ReadFromJpeg(&stream), 1);
        for (int i = 0; i < CIptcInfo::kTextCount; ++i)
            EXPECT_EQ(TextOf(info, i), expected[static_cast<std::size_t>(i)]) << kExiftoolTags[i];
        // Our own reading of the lists, checked against the values given: joined by one space.
        EXPECT_EQ(TextOf(info, 16), [&] {
            std::string joined = c.values[16];
            // Index 16 is Keywords: "sea|sun|sand" must read as "sea sun sand".
            std::replace(joined.begin(), joined.end(), '|', ' ');
            return joined;
        }());
        // The recorded payload is the APP13 segment's.
        std::string bytes = CTempFolder::Get(path);
        // payloadEnd is exclusive. The four bytes before payloadStart are FF, ED and the two
        // length bytes, so the length minus 2 must equal payloadEnd - payloadStart.
        ASSERT_GT(info.payloadEnd, info.payloadStart);
        EXPECT_EQ(bytes.compare(static_cast<std::size_t>(info.payloadStart), 14, std::string("Photoshop 3.0\0", 14)), 0);
        EXPECT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(info.payloadStart) - 3]), 0xED);
        EXPECT_EQ(((static_cast<unsigned char>(bytes[static_cast<std::size_t>(info.payloadStart) - 2]) << 8) |
                   static_cast<unsigned char>(bytes[static_cast<std::size_t>(info.payloadStart) - 1])) - 2,
                  info.payloadEnd - info.payloadStart);

        // Stored and read back, every text is the same.
        std::string stored = dir.Path("record.bin");
        int handle = FileOpen(stored.c_str(), eFileCreate);
        ASSERT_GT(info.Write(handle), 0);
        FileClose(handle);
        // The file is closed and opened anew, so reading starts at its first byte.
        handle = FileOpen(stored.c_str(), eFileRead);
        CIptcInfo back;
        EXPECT_EQ(back.Read(handle), 1);
        FileClose(handle);
        for (int i = 0; i < CIptcInfo::kTextCount; ++i)
            EXPECT_EQ(TextOf(back, i), TextOf(info, i)) << i;
    }

    // A picture without IPTC: no APP13 segment.
    CTempFolder dir;
    std::string plain = dir.Path("plain.jpg");
    MakeJpeg(plain);
    CFileStream stream(plain.c_str(), eFileRead);
    CIptcInfo info;
    EXPECT_EQ(info.ReadFromJpeg(&stream), 0);
}

// Hand-made segments: resource names of any length, the records that stop the parse, segments
// behind the tables, and datasets the reader skips or drops.
TEST(IptcInfo, ParsesOnlyInsideThePayload)
{
    // The two keywords take 8 bytes each and the caption 12, 28 in all. A claimed resource size of
    // 16 therefore ends exactly after "sun" and hides the caption.
    const std::string records = Dataset(2, 25, "sea") + Dataset(2, 25, "sun") + Dataset(2, 120, "Caption");
    struct SCase
    {
        const char* name;
        std::string file;
        // The expected result of ReadFromJpeg. It is 1 as soon as an APP13 segment is reached,
        // even if no text comes out of it; 0 means the walk ended before one.
        int found;
        std::string keywords;
        std::string caption;
    };
    // For the payload cut at 40 bytes: 4 of segment header, 14 of signature, 6 of resource type
    // and number, 2 of name and 4 of size make 30. "sea" fills up to 38, and the 2 bytes left are
    // too few for the next dataset's header, so only "sea" is read.
    const SCase cases[] = {
        {"empty name", Jpeg(Segment(0xED, Payload(records))), 1, "sea sun", "Caption"},
        {"three-letter name", Jpeg(Segment(0xED, Payload(records, "abc"))), 1, "sea sun", "Caption"},
        {"odd name padded", Jpeg(Segment(0xED, Payload(records, "ab"))), 1, "sea sun", "Caption"},
        {"after APP0 and APP1", Jpeg(Segment(0xE0, "JFIF") + Segment(0xE1, "Exif") + Segment(0xED, Payload(records))), 1,
         "sea sun", "Caption"},
        {"length 0 stops", Jpeg(Segment(0xED, Payload(Dataset(2, 25, "sea") + Dataset(2, 25, "") + Dataset(2, 120, "late")))), 1,
         "sea", "-"},
        {"other marker stops", Jpeg(Segment(0xED, Payload(Dataset(2, 25, "sea") + "\x1D\x02\x78\x00\x01x" + Dataset(2, 120, "late")))),
         1, "sea", "-"},
        {"envelope record skipped", Jpeg(Segment(0xED, Payload(Dataset(1, 90, "\x1B%G") + Dataset(1, 0, std::string("\x00\x04", 2)) + records))), 1,
         "sea sun", "Caption"},
        {"unknown datasets dropped", Jpeg(Segment(0xED, Payload(Dataset(2, 0, std::string("\x00\x04", 2)) + Dataset(2, 200, "x") + records))), 1,
         "sea sun", "Caption"},
        {"resource size ends the parse", Jpeg(Segment(0xED, Payload(records, "", 16))), 1, "sea sun", "-"},
        {"resource size beyond the payload", Jpeg(Segment(0xED, Payload(records, "", 60000))), 1, "sea sun", "Caption"},
        {"record beyond the payload", Jpeg(Segment(0xED, Payload(Dataset(2, 25, "sea") + "\x1C\x02\x78\x10\x00short"))), 1, "sea", "-"},
        {"name beyond the payload", Jpeg(Segment(0xED, std::string("8BIM\x04\x04\xF0", 7) + "abc")), 1, "-", "-"},
        {"size cut short", Jpeg(Segment(0xED, std::string("8BIM\x04\x04\x00\x00\x00\x00", 10))), 1, "-", "-"},
        {"no 0x0404 resource", Jpeg(Segment(0xED, std::string("8BIM\x04\x05", 6) + records)), 1, "-", "-"},
        {"text with a NUL", Jpeg(Segment(0xED, Payload(Dataset(2, 120, std::string("Cap\0tion", 8))))), 1, "-", "Cap"},
        {"latin bytes", Jpeg(Segment(0xED, Payload(Dataset(2, 120, "Caf\xE9")))), 1, "-", "Caf\xC3\xA9"},
        {"after the tables", std::string("\xFF\xD8", 2) + Segment(0xDB, std::string(65, '\1')) + Segment(0xED, Payload(records)), 0,
         "-", "-"},
        {"after the scan", std::string("\xFF\xD8", 2) + Segment(0xDA, std::string(10, '\1')) + Segment(0xED, Payload(records)), 0,
         "-", "-"},
        {"segment length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6) + Segment(0xED, Payload(records)), 0, "-", "-"},
        {"segment length 0", std::string("\xFF\xD8\xFF\xE0\x00\x00", 6) + Segment(0xED, Payload(records)), 0, "-", "-"},
        {"payload cut by the end", std::string("\xFF\xD8", 2) + Segment(0xED, Payload(records)).substr(0, 40), 1, "sea", "-"},
        {"not a JPEG", "GIF89a" + Segment(0xED, Payload(records)), 0, "-", "-"},
        {"empty", std::string(), 0, "-", "-"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBytesStream stream(c.file);
        CIptcInfo info;
        EXPECT_EQ(info.ReadFromJpeg(stream.get()), c.found);
        // Texts 16 and 5 are Keywords and Caption-Abstract in kExiftoolTags.
        EXPECT_EQ(TextOf(info, 16), c.keywords);
        EXPECT_EQ(TextOf(info, 5), c.caption);
    }

    // The segment walk itself: the stream stands at the payload.
    CBytesStream stream(Jpeg(Segment(0xE1, "Exif") + Segment(0xED, "payload")));
    // The marker is passed with its FF byte, while Segment takes only the low byte. The result is
    // the payload's size, 7, not the 9 in the length field.
    EXPECT_EQ(FindJpegSegment(stream.get(), 0xFFED), 7);
    char first[7];
    ASSERT_EQ(stream->Read(first, 7), 7);
    EXPECT_EQ(std::string(first, 7), "payload");
    // Marker 0 accepts the first segment, here "Exif" with 4 bytes. The stream stood behind the
    // APP13 payload, so the search must begin again at the start of the file.
    EXPECT_EQ(FindJpegSegment(stream.get(), 0), 4);
    EXPECT_EQ(FindJpegSegment(stream.get(), 0xFFE2), 0);
}

// Texts by index: absent texts read empty, buffers are cut between characters, copies are deep,
// other indexes change nothing.
TEST(IptcInfo, TextsByIndex)
{
    const int byLine = IptcTextOf(kPropertyIptcByLine), byLineTitle = IptcTextOf(kPropertyIptcByLineTitle);
    const int caption = IptcTextOf(kPropertyIptcCaption), keywords = IptcTextOf(kPropertyIptcKeywords);
    CIptcInfo info;
    char buffer[16];
    // A known content tells apart two outcomes: an absent text overwrites the buffer with an empty
    // string, while an index out of range leaves it untouched.
    std::strcpy(buffer, "unchanged");
    EXPECT_EQ(info.GetText(caption, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "unchanged");
    // kTextCount is the first index past the texts, -1 the last one before them.
    info.GetText(CIptcInfo::kTextCount, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "unchanged");
    info.GetText(-1, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "unchanged");

    info.SetText(keywords, "\xE6\xB5\xB7\xE6\xBB\xA9 sea");
    info.SetText(byLine, "Ann");
    info.SetText(CIptcInfo::kTextCount, "ignored");
    info.SetText(-1, "ignored");
    // The size includes the terminator, so 5 leaves 4 bytes: the first character takes 3, and the
    // second would need 6.
    info.GetText(keywords, buffer, 5); // room for one character of three bytes, not two
    EXPECT_STREQ(buffer, "\xE6\xB5\xB7");
    // One byte holds just the terminator, so the result is empty but still terminated.
    info.GetText(keywords, buffer, 1);
    EXPECT_STREQ(buffer, "");

    CIptcInfo copy;
    // This text is absent in info, so CopyFrom has to remove it rather than only overwrite the
    // texts info has.
    copy.SetText(byLineTitle, "stale");
    copy.CopyFrom(info);
    // Changed after the copy: if both shared one buffer or pointer, copy would lose "Ann" below.
    info.SetText(byLine, "changed");
    EXPECT_STREQ(copy.Text(byLine), "Ann");
    EXPECT_EQ(copy.Text(byLineTitle), nullptr);
    EXPECT_EQ(copy.Text(CIptcInfo::kTextCount), nullptr);
    // Setting null removes the text, so Text returns null again and not an empty string.
    info.SetText(byLine, nullptr);
    EXPECT_EQ(info.Text(byLine), nullptr);
    // The keywords are still set at this point, so their absence afterwards is the work of Free.
    info.Free();
    EXPECT_EQ(info.Text(keywords), nullptr);
}
