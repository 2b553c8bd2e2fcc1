/*
 * Pins down the numeric ids of the property fields by comparing each named constant with the same
 * number written as a literal, so renumbering the constants fails here even though code that uses
 * them would still build. The first test also runs the built-in ids through a tag table backed by
 * the shipped texts. The second has exiftool write IPTC values into a small JPEG and reads them
 * back through a file-info object. It then sets the same values on another object and checks that
 * no field spills into its neighbours.
 */
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Platform/base/LanguageTexts.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>

// The field numbers are what the tree, the collections, the layouts and the settings store:
// every name keeps its number, and means the field the shipped language file names with it.
TEST(PropertyFields, BuiltInFieldsKeepTheirNumbersAndNames)
{
    std::string error;
    // The module goes back through its own free function. It is declared before the tag table and
    // so destroyed after it, which keeps the raw pointer given to the table valid for the table's
    // whole life.
    std::unique_ptr<LanguageModule, void (*)(LanguageModule*)> texts(
        LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error), FreeLanguageModule);
    ASSERT_TRUE(texts) << error;
    CTempFolder dir;
    CTagTable tags(dir.Path("Tag.tab").c_str(), texts.get());
    struct SCase
    {
        int field;
        int stored;
        const char* name;
    };
    const SCase cases[] = {
        {kPropertyFileName, 256, "File name"},   {kPropertyFolder, 257, "Folder"},
        {kPropertyFileSize, 258, "File size"},   {kPropertyCreated, 259, "Date created"},
        {kPropertyModified, 260, "Date modified"}, {kPropertyAudioFormat, 261, "Audio format"},
        {kPropertyStartTime, 262, "Start time"}, {kPropertyLength, 263, "Length"},
        {kPropertyDimensions, 264, "Width x height"}, {kPropertyOther, 265, "Other"},
        {kPropertyComment, 266, "Comment"},      {kPropertyTaken, 267, "Date taken"},
        {kPropertyTitle, 268, "Title"},          {kPropertyKeywords, 269, "Keywords"},
        {kPropertyAge, 270, "Age"},
    };
    // 270 - 256 + 1 = 15 rows: moving either end of the built-in range without changing the rows
    // stops the build.
    static_assert(std::size(cases) == kLastBuiltInField - kFirstBuiltInField + 1);
    for (const SCase& c : cases) {
        EXPECT_EQ(c.field, c.stored) << c.name;
        EXPECT_STREQ(tags.GetFieldName(c.field), c.name) << c.stored;
    }
    EXPECT_EQ(kFirstBuiltInField, 256);
    EXPECT_EQ(kLastBuiltInField, 270);
    EXPECT_EQ(kPropertyOrientation, 271);
    EXPECT_EQ(tags.GetFieldName(kPropertyOrientation), nullptr) << "a property, not a built-in field";
    EXPECT_EQ(kFirstPropertyField, 256);
    EXPECT_EQ(kLastPropertyField, 510);
    // User ids lie on both sides of the property range 256 to 510, so -1 and 511 count too; a true
    // answer does not mean that such a field exists.
    for (int field : {-1, 0, 255, 511})
        EXPECT_TRUE(IsUserField(field)) << field;
    // Being no user field does not make an id built-in: 271 lies just past the last built-in field
    // and 416 is the first IPTC field.
    for (int field : {256, 271, 416, 510})
        EXPECT_FALSE(IsUserField(field)) << field;
}

// Each IPTC name reads and writes the dataset exiftool writes under that name; the range beyond the
// record's texts shows nothing and keeps nothing.
TEST(PropertyFields, IptcFieldsAreTheirDatasets)
{
    ASSERT_EQ(std::system("exiftool -ver > /dev/null 2>&1"), 0) << "exiftool (libimage-exiftool-perl) is needed";
    struct SCase
    {
        int field;
        int stored;
        const char* tag;
        const char* value;
    };
    // Row i must be field 416 + i, because the last loop compares row i with text i of the record.
    // Keywords, for example, is row 16 and field 432.
    const SCase cases[] = {
        {kPropertyIptcByLine, 416, "By-line", "Ann Author"},
        {kPropertyIptcByLineTitle, 417, "By-lineTitle", "Photographer"},
        {kPropertyIptcCredit, 418, "Credit", "Credit Line"},
        {kPropertyIptcSource, 419, "Source", "Own archive"},
        {kPropertyIptcWriter, 420, "Writer-Editor", "Ed Itor"},
        {kPropertyIptcCaption, 421, "Caption-Abstract", "Two children on the beach"},
        {kPropertyIptcHeadline, 422, "Headline", "Summer"},
        {kPropertyIptcInstructions, 423, "SpecialInstructions", "Do not crop"},
        {kPropertyIptcObjectName, 424, "ObjectName", "beach-01"},
        {kPropertyIptcDateCreated, 425, "DateCreated", "20040512"},
        {kPropertyIptcCity, 426, "City", "Brighton"},
        {kPropertyIptcProvince, 427, "Province-State", "East Sussex"},
        {kPropertyIptcCountry, 428, "Country-PrimaryLocationName", "England"},
        {kPropertyIptcTransmission, 429, "OriginalTransmissionReference", "REF-7"},
        {kPropertyIptcCategory, 430, "Category", "TRV"},
        {kPropertyIptcSupplementalCategories, 431, "SupplementalCategories", "travel"},
        {kPropertyIptcKeywords, 432, "Keywords", "sea"},
        {kPropertyIptcRights, 433, "CopyrightNotice", "(c) 2004 Ann"},
    };
    static_assert(std::size(cases) == CIptcInfo::kTextCount);
    CTempFolder dir;
    const std::string path = dir.Path("picture.jpg");
    SRgbColor grey{128, 128, 128};
    std::unique_ptr<CRasterImage> picture = CRasterImage::CreateFilled(16, 16, 24, &grey);
    ASSERT_EQ(SaveJpeg(picture.get(), path.c_str(), 80), 1);
    std::string command = "exiftool -q -overwrite_original";
    // Every tag goes into one exiftool run. Without the quoting, the shell would split values at
    // their spaces and trip over the parentheses in "(c) 2004 Ann".
    for (const SCase& c : cases)
        command += std::string(" -IPTC:") + c.tag + "=" + ShellQuote(c.value);
    ASSERT_EQ(std::system((command + " " + ShellQuote(path)).c_str()), 0);

    auto record = std::make_unique<CIptcInfo>();
    CFileStream stream(path.c_str(), eFileRead);
    ASSERT_EQ(record->ReadFromJpeg(&stream), 1);
    CMediaFileInfo info(path.c_str());
    info.SetIptc(std::move(record));
    // Unlike info, this object is handed no record through SetIptc, so the setters below have to
    // work without that step.
    CMediaFileInfo written(path.c_str());
    for (const SCase& c : cases) {
        EXPECT_EQ(c.field, c.stored) << c.tag;
        // A marker that differs from every expected value, so a call that returns 1 without
        // filling the text is caught.
        std::string text = "<unchanged>";
        EXPECT_EQ(info.GetPropertyText(c.field, text, 0, nullptr), 1);
        EXPECT_EQ(text, c.value) << c.tag;
        // Written by the literal number and read back below by the constant, so both must lead to
        // the same text.
        written.SetPropertyText(c.stored, c.value);
    }
    // A separate pass after all the writes: a setter that overwrote an earlier field would go
    // unnoticed if each value were read straight after it was set.
    for (const SCase& c : cases) {
        std::string text;
        written.GetPropertyText(c.field, text, 0, nullptr);
        EXPECT_EQ(text, c.value) << c.tag << " set by its stored number";
    }
    EXPECT_EQ(kFirstIptcField, 416);
    EXPECT_EQ(kLastIptcField, 446);
    // Fields 434 and 446, the two ends of the range without texts. Reading them still returns 1,
    // so callers can't tell from the result that the text was left alone.
    for (int field : {kPropertyIptcRights + 1, kLastIptcField}) {
        written.SetPropertyText(field, "kept nowhere");
        std::string text = "<unchanged>";
        EXPECT_EQ(written.GetPropertyText(field, text, 0, nullptr), 1);
        EXPECT_EQ(text, "<unchanged>") << field;
    }
    // Reads the record directly, after the writes to 434 and 446, so a write that landed in one of
    // the 18 texts would show.
    for (int i = 0; i < CIptcInfo::kTextCount; ++i)
        EXPECT_STREQ(written.iptc->Text(i), cases[static_cast<std::size_t>(i)].value) << "the neighbours are untouched";
}
