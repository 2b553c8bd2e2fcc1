#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/PropertyFields.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/SystemTime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>

namespace {

std::string U16(std::uint32_t v)
{
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

std::string U32(std::uint32_t v)
{
    return U16(v & 0xFFFF) + U16(v >> 16);
}

std::string Counted(const std::string& text)
{
    return U16(static_cast<std::uint32_t>(text.size() + 1)) + text + '\0';
}

FILETIME Time(int y, int m, int d, int hour, int minute, int second = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(y);
    t.wMonth = static_cast<WORD>(m);
    t.wDay = static_cast<WORD>(d);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    FILETIME f{};
    SystemTimeToFileTime(&t, &f);
    return f;
}

std::uint64_t Ticks(const FILETIME& f)
{
    return (std::uint64_t{f.dwHighDateTime} << 32) | f.dwLowDateTime;
}

// Writes the record into a file and reads it back into a new one.
struct SRoundTrip
{
    int written;
    int read;
    std::string bytes;
};

SRoundTrip RoundTrip(const CMediaFileInfo& info, CMediaFileInfo& back, int portable = 0)
{
    CTempFolder dir;
    std::string path = dir.Path("record.bin");
    int handle = FileOpen(path.c_str(), eFileCreate);
    int written = info.Write(handle, portable);
    FileClose(handle);
    handle = FileOpen(path.c_str(), eFileRead);
    int read = back.Read(handle, 2);
    FileClose(handle);
    return {written, read, CTempFolder::Get(path)};
}

int ReadBytes(const std::string& bytes, CMediaFileInfo& info, int version)
{
    CTempFolder dir;
    std::string path = dir.Put("record.bin", bytes);
    int handle = FileOpen(path.c_str(), eFileRead);
    int result = info.Read(handle, version);
    FileClose(handle);
    return result;
}

// A language module with the texts the properties use.
class CTestTexts
{
public:
    CTestTexts()
    {
        std::string path = m_dir.Put("Resource9.lang", "[Strings]\n"
                                                         "12064 = Landscape\n"
                                                         "12065 = Portrait\n"
                                                         "12174 = %d Hz %d bit %s\n"
                                                         "12175 = Mono\n"
                                                         "12176 = Stereo\n"
                                                         "12178 = y\n"
                                                         "12179 = years\n"
                                                         "12180 = m\n"
                                                         "12181 = d\n"
                                                         "12183 = Length\n"
                                                         "12184 = Size\n"
                                                         "12185 = No sound\n"
                                                         "12186 = Sound\n");
        module = LoadLanguageModule(path.c_str());
    }
    ~CTestTexts() { FreeLanguageModule(module); }

    HLANGMODULE module = nullptr;

private:
    CTempFolder m_dir;
};

std::string Property(const CMediaFileInfo& info, int id, int flag, HLANGMODULE module)
{
    std::string out = "<unchanged>";
    int result = info.GetPropertyText(id, out, flag, module);
    return result ? out : "<refused>";
}

} // namespace

// The stored form, byte for byte: field order, widths, counted texts, the audio type before the
// frame rate, the IPTC flag and record; and every field comes back.
TEST(MediaFileInfo, RecordLayout)
{
    CMediaFileInfo info("/home/ann/Photos/beach.jpg");
    info.size = 123456;
    info.creationTime = FILETIME{0x11111111, 0x01C4F000};
    info.modificationTime = FILETIME{0x22222222, 0x01C4F001};
    info.dateTaken = FILETIME{0x33333333, 0x01C4F002};
    info.rangeStart = 1000;
    info.rangeLength = 61001;
    info.fileLength = 90000;
    info.pictureOffset = -5;
    info.width = 640;
    info.height = 480;
    info.sampleRate = 44100;
    info.channels = 2;
    info.bitsPerSample = 16;
    info.frameRate = 29970;
    info.audioType = 0x55;
    info.title = "Beach";
    info.comment = std::string();
    info.SetPropertyText(kPropertyIptcCaption, "Caption");

    std::string expected = "/home/ann/Photos/beach.jpg" + std::string(260 - 26, '\0') + U32(123456) + U32(0x11111111) +
                           U32(0x01C4F000) + U32(0x22222222) + U32(0x01C4F001) + U32(0x33333333) + U32(0x01C4F002) +
                           U32(1000) + U32(61001) + U32(90000) + U32(0xFFFFFFFB) + U16(640) + U16(480) +
                           Counted("Beach") + Counted("") + U16(0) + U16(44100) + U16(2) + U16(16) + "\x55" +
                           U16(29970) + "\x01";
    for (int i = 0; i < CIptcInfo::kTextCount; ++i)
        expected += i == 5 ? Counted("Caption") : U16(0);

    CMediaFileInfo back;
    SRoundTrip trip = RoundTrip(info, back);
    EXPECT_EQ(trip.bytes, expected);
    EXPECT_EQ(trip.written, static_cast<int>(expected.size()));
    EXPECT_EQ(trip.read, 1);
    EXPECT_EQ(back.path, info.path);
    EXPECT_EQ(back.size, info.size);
    EXPECT_EQ(Ticks(back.creationTime), Ticks(info.creationTime));
    EXPECT_EQ(Ticks(back.modificationTime), Ticks(info.modificationTime));
    EXPECT_EQ(Ticks(back.dateTaken), Ticks(info.dateTaken));
    EXPECT_EQ(back.rangeStart, 1000);
    EXPECT_EQ(back.rangeLength, 61001);
    EXPECT_EQ(back.fileLength, 90000);
    EXPECT_EQ(back.pictureOffset, -5);
    EXPECT_EQ(back.width, 640);
    EXPECT_EQ(back.height, 480);
    EXPECT_EQ(back.sampleRate, 44100u);
    EXPECT_EQ(back.channels, 2u);
    EXPECT_EQ(back.bitsPerSample, 16u);
    EXPECT_EQ(back.frameRate, 29970);
    EXPECT_EQ(back.audioType, 0x55u);
    EXPECT_EQ(back.title, std::optional<std::string>("Beach"));
    EXPECT_EQ(back.comment, std::optional<std::string>(""));
    EXPECT_EQ(back.keywords, std::nullopt);
    ASSERT_NE(back.iptc, nullptr);
    EXPECT_STREQ(back.iptc->Text(5), "Caption");

    // The portable form keeps the last folder and the file name.
    CMediaFileInfo portable;
    SRoundTrip portableTrip = RoundTrip(info, portable, 1);
    EXPECT_EQ(portable.path, "Photos/beach.jpg");
    EXPECT_EQ(portableTrip.bytes.substr(0, 17), std::string("Photos/beach.jpg\0", 17));

    // A copy is deep.
    CMediaFileInfo copy;
    copy.CopyFrom(info);
    info.iptc->SetText(IptcTextOf(kPropertyIptcCaption), "changed");
    info.title = "changed";
    EXPECT_STREQ(copy.iptc->Text(5), "Caption");
    EXPECT_EQ(copy.title, std::optional<std::string>("Beach"));
    EXPECT_EQ(copy.frameRate, 29970);
    copy.SetIptc(nullptr);
    EXPECT_EQ(copy.iptc, nullptr);
}

// The narrow stored fields: no value comes back as another one, -1 frame rates survive, large
// sample rates and sizes come back whole or saturated, never wrapped (a sample rate above its 16-bit
// field comes back whole up to 24 bits, and never spills into the channel count).
TEST(MediaFileInfo, NarrowFieldsSurviveOrSaturate)
{
    struct SCase
    {
        const char* name;
        std::int64_t size;
        std::uint32_t sampleRate, channels;
        std::int32_t frameRate;
        std::int64_t sizeBack;
        std::uint32_t sampleRateBack, channelsBack;
        std::int32_t frameRateBack;
    };
    const SCase cases[] = {
        {"plain", 1000, 44100, 2, 25000, 1000, 44100, 2, 25000},
        {"new record", 0, 0, 0, -1, 0, 0, 0, -1},
        {"96 kHz, 2 GiB", 2147483648ll, 96000, 2, 29970, 2147483648ll, 96000, 2, 29970},
        {"192 kHz, 4 GiB - 2", 4294967294ll, 192000, 8, 60000, 4294967294ll, 192000, 8, 60000},
        {"beyond every field", 5ll << 30, 50000000, 300, 120000, 4294967294ll, 0xFFFF, 255, 65534},
        {"negative size", -7, 8000, 1, 65534, 0, 8000, 1, 65534},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaFileInfo info("a.wav");
        info.size = c.size;
        info.sampleRate = c.sampleRate;
        info.channels = c.channels;
        info.frameRate = c.frameRate;
        CMediaFileInfo back;
        SRoundTrip trip = RoundTrip(info, back);
        ASSERT_EQ(trip.read, 1);
        EXPECT_EQ(back.size, c.sizeBack);
        EXPECT_EQ(back.sampleRate, c.sampleRateBack);
        EXPECT_EQ(back.channels, c.channelsBack);
        EXPECT_EQ(back.frameRate, c.frameRateBack);
    }
}

// The sound fields as a reader of the record's layout sees them: a 96 kHz stereo record holds 2 in
// its channel field (it held 258), the rate as high as its field goes (the whole rate is after the
// path); a record written before, whose channel field's high byte held the rate's upper bits, still
// reads as 96 kHz stereo.
TEST(MediaFileInfo, SoundFieldsHoldWhatTheLayoutSays)
{
    CMediaFileInfo info("a.wav");
    info.sampleRate = 96000;
    info.channels = 2;
    info.bitsPerSample = 24;
    CMediaFileInfo back;
    const std::string bytes = RoundTrip(info, back).bytes;
    // Path, size, three times, four ranges, width and height, three empty texts: the sound.
    const std::size_t sound = 260 + 4 + 24 + 16 + 4 + 6;
    ASSERT_GT(bytes.size(), sound + 6);
    EXPECT_EQ(bytes.substr(sound, 6), U16(0xFFFF) + U16(2) + U16(24));

    std::string old = bytes;
    old.replace(sound, 4, U16(96000 & 0xFFFF) + U16(2 | 1 << 8));
    CMediaFileInfo read;
    ASSERT_EQ(ReadBytes(old, read, 2), 1);
    EXPECT_EQ(read.sampleRate, 96000u);
    EXPECT_EQ(read.channels, 2u);
}

// A 96 kHz sound keeps its rate through the record, that is through a restart: the rate's field holds
// the most it can and the whole rate stands in the last four bytes of the path's field, after the
// path's terminator. Records written before read as they always did, none taken for a wide rate:
// one that saturated the field (zeros after the path: 65535), one of the first layout (the rate's
// low 16 bits), one with other bytes left after its path; a path filling its field leaves no room
// (65535), and a rate past 24 bits saturates.
TEST(MediaFileInfo, SampleRatesAbove16BitsComeBackWhole)
{
    const std::size_t sound = 260 + 4 + 24 + 16 + 4 + 6;
    const std::string shortPath = "/music/hi-res.flac.wav";
    const auto record = [&](const std::string& path, std::uint32_t rate) {
        CMediaFileInfo info(path.c_str());
        info.sampleRate = rate;
        info.channels = 2;
        info.bitsPerSample = 24;
        CMediaFileInfo back;
        const SRoundTrip trip = RoundTrip(info, back);
        EXPECT_EQ(trip.read, 1);
        return std::make_pair(trip.bytes, back.sampleRate);
    };
    for (const std::uint32_t rate : {65536u, 88200u, 96000u, 192000u, 384000u, 0xFFFFFFu}) {
        SCOPED_TRACE(rate);
        const auto [bytes, back] = record(shortPath, rate);
        EXPECT_EQ(back, rate);
        EXPECT_EQ(bytes.substr(sound, 4), U16(0xFFFF) + U16(2));
        EXPECT_EQ(bytes.substr(0, shortPath.size() + 1), shortPath + '\0');
        EXPECT_EQ(bytes.substr(256, 4), U32(rate));
    }
    const auto [bytes, back] = record(shortPath, 96000);
    const auto reread = [](const std::string& changed) {
        CMediaFileInfo info;
        EXPECT_EQ(ReadBytes(changed, info, 2), 1);
        return info.sampleRate;
    };
    std::string saturated = bytes;
    saturated.replace(256, 4, U32(0));
    EXPECT_EQ(reread(saturated), 0xFFFFu) << "written before: saturated, nothing after the path";
    std::string lowBits = saturated;
    lowBits.replace(sound, 2, U16(96000 & 0xFFFF));
    EXPECT_EQ(reread(lowBits), 96000u & 0xFFFF) << "the first layout's low bits";
    std::string stale = bytes;
    stale.replace(sound, 2, U16(44100));
    EXPECT_EQ(reread(stale), 44100u) << "other bytes after a path";
    EXPECT_EQ(record(std::string(258, 'p'), 96000).second, 0xFFFFu) << "a path filling its field";
    EXPECT_EQ(record(shortPath, 0x1000000).second, 0xFFFFu) << "past 24 bits";
    EXPECT_EQ(record(shortPath, 48000).first.substr(256, 4), U32(0)) << "a rate of 16 bits writes nothing after the path";
}

// A version 1.0 record: eight unused bytes, no sound fields. Written again it gains the sound
// fields and keeps the new record's frame rate of -1 through the next read.
TEST(MediaFileInfo, Version10RecordsUpgrade)
{
    std::string v10 = std::string("C:/old.jpg") + std::string(250, '\0') + U32(2048) + std::string(24, '\x01') +
                      U32(0) + U32(0) + U32(0) + U32(0) + U16(800) + U16(600) + std::string(8, '\x7F') +
                      Counted("Old title") + U16(0) + Counted("kw") + std::string(1, '\0');
    CMediaFileInfo info;
    ASSERT_EQ(ReadBytes(v10, info, 1), 1);
    EXPECT_EQ(info.path, "C:/old.jpg");
    EXPECT_EQ(info.size, 2048);
    EXPECT_EQ(info.width, 800);
    EXPECT_EQ(info.title, std::optional<std::string>("Old title"));
    EXPECT_EQ(info.keywords, std::optional<std::string>("kw"));
    EXPECT_EQ(info.frameRate, -1);
    EXPECT_EQ(info.iptc, nullptr);

    CMediaFileInfo back;
    SRoundTrip trip = RoundTrip(info, back);
    ASSERT_EQ(trip.read, 1);
    EXPECT_EQ(trip.bytes.size(), v10.size() - 8 + 9);
    EXPECT_EQ(trip.bytes.substr(trip.bytes.size() - 3, 2), U16(0xFFFF));
    EXPECT_EQ(back.frameRate, -1);
    EXPECT_EQ(back.sampleRate, 0u);
    EXPECT_EQ(back.title, info.title);
}

// A size of -1 ends the record after it; a record cut anywhere else reads as damaged (-1).
TEST(MediaFileInfo, EndsAndCutRecords)
{
    CMediaFileInfo ended;
    ended.title = "kept";
    EXPECT_EQ(ReadBytes(std::string("x.jpg") + std::string(255, '\0') + U32(0xFFFFFFFF) + "more", ended, 2), 0);
    EXPECT_EQ(ended.path, "x.jpg");
    EXPECT_EQ(ended.title, std::optional<std::string>("kept"));

    CMediaFileInfo full("/a/b.jpg");
    full.title = "t";
    full.SetPropertyText(kPropertyIptcKeywords, "sea sun");
    CMediaFileInfo scratch;
    std::string bytes = RoundTrip(full, scratch).bytes;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        CMediaFileInfo info;
        ASSERT_EQ(ReadBytes(bytes.substr(0, cut), info, 2), -1) << "cut at " << cut;
    }
    CMediaFileInfo info;
    EXPECT_EQ(ReadBytes(bytes, info, 2), 1);
    EXPECT_STREQ(info.iptc->Text(16), "sea sun");

    // A path field without its NUL is cut to 259 bytes.
    std::string unterminated = std::string(260, 'p') + bytes.substr(260);
    EXPECT_EQ(ReadBytes(unterminated, info, 2), 1);
    EXPECT_EQ(info.path, std::string(259, 'p'));
    // A path longer than the field is stored cut between characters, always terminated.
    CMediaFileInfo longPath((std::string(258, 'a') + "\xE6\xB5\xB7").c_str());
    EXPECT_EQ(RoundTrip(longPath, info).read, 1);
    EXPECT_EQ(info.path, std::string(258, 'a'));
}

// The property texts in both language layouts, labelled and plain.
TEST(MediaFileInfo, PropertyTexts)
{
    CTestTexts texts;
    ASSERT_NE(texts.module, nullptr);
    CScopedEnv english("LC_ALL", "en_US.UTF-8");
    CMediaFileInfo info("/home/ann/Photos/beach.jpg");
    info.width = 640;
    info.height = 480;
    info.rangeLength = 61001;
    info.rangeStart = 3723500;
    info.sampleRate = 44100;
    info.bitsPerSample = 16;
    info.channels = 2;
    info.creationTime = Time(2004, 5, 12, 9, 30, 15);
    info.modificationTime = Time(2005, 1, 2, 23, 5, 59);
    info.dateTaken = Time(2004, 5, 12, 9, 30, 15);
    info.title = "Beach";
    info.SetPropertyText(kPropertyIptcByLine, "Ann");
    struct SCase
    {
        int id;
        int flag;
        const char* text;
    };
    const SCase cases[] = {
        {kPropertyFileName, 0, "beach.jpg"},
        {kPropertyFolder, 0, "/home/ann/Photos"},
        {kPropertyCreated, 1, "05/12/2004 09:30"},
        {kPropertyCreated, 0, "05/12/2004  09:30:15"},
        {kPropertyModified, 0, "01/02/2005  23:05:59"},
        {kPropertyAudioFormat, 0, "44100 Hz 16 bit %s,Stereo"},
        {kPropertyAudioFormat, 1, "Sound:   44100 Hz 16 bit %s,Stereo"},
        {kPropertyStartTime, 0, "01:02:04"},
        {kPropertyLength, 0, "00:01:02"},
        {kPropertyLength, 1, "Length:  00:01:02"},
        {kPropertyDimensions, 0, "640x480"},
        {kPropertyDimensions, 1, "Size:  640x480"},
        {kPropertyOther, 0, "<unchanged>"},
        {kPropertyComment, 0, ""},
        {kPropertyTitle, 0, "Beach"},
        {kPropertyKeywords, 0, ""},
        {kPropertyOrientation, 0, "Landscape"},
        {kPropertyIptcByLine, 0, "Ann"},
        {kPropertyIptcByLineTitle, 0, ""},
        {440, 0, "<unchanged>"}, // IPTC range without a text
        {300, 0, "<unchanged>"}, // between the built-in and the IPTC range
        {kLastPropertyField, 0, "<unchanged>"},
        {kFirstPropertyField - 1, 0, "<refused>"},
        {kLastPropertyField + 1, 0, "<refused>"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " flag " + std::to_string(c.flag));
        EXPECT_EQ(Property(info, c.id, c.flag, texts.module), c.text);
    }

    struct SSize
    {
        std::int64_t size;
        const char* text;
    };
    for (const SSize& c : {SSize{1, "1KB"}, SSize{1024, "1KB"}, SSize{1025, "2KB"}, SSize{0, "0KB"}, SSize{5ll << 30, "5242880KB"}}) {
        info.size = c.size;
        EXPECT_EQ(Property(info, kPropertyFileSize, 0, texts.module), c.text);
    }

    info.width = 480;
    info.height = 640;
    EXPECT_EQ(Property(info, kPropertyOrientation, 0, texts.module), "Portrait");
    info.width = 0;
    info.rangeLength = 0;
    info.sampleRate = 0;
    info.channels = 1;
    EXPECT_EQ(Property(info, kPropertyDimensions, 0, texts.module), "");
    EXPECT_EQ(Property(info, kPropertyLength, 1, texts.module), "Length:  ");
    EXPECT_EQ(Property(info, kPropertyAudioFormat, 0, texts.module), "No sound");
    info.sampleRate = 8000;
    info.bitsPerSample = 8;
    EXPECT_EQ(Property(info, kPropertyAudioFormat, 0, texts.module), "8000 Hz 8 bit %s,Mono");
    info.SetIptc(nullptr);
    EXPECT_EQ(Property(info, kPropertyIptcByLine, 0, texts.module), "<unchanged>");

    CScopedEnv chinese("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(Property(info, kPropertyTaken, 1, texts.module), "2004-05-12 09:30");
    EXPECT_EQ(Property(info, kPropertyTaken, 0, texts.module), "2004-05-12  09:30:15");
}

// The date taken from its text: exactly 16 characters in the system's layout, every field in
// range; anything else leaves the date as it was.
TEST(MediaFileInfo, DateTakenFromText)
{
    struct SCase
    {
        const char* locale;
        const char* text;
        bool accepted;
        FILETIME expected;
    };
    const FILETIME before = Time(2001, 1, 1, 0, 0);
    const SCase cases[] = {
        {"en_US.UTF-8", "05/12/2004 09:30", true, Time(2004, 5, 12, 9, 30)},
        {"en_US.UTF-8", "05-12-2004T09h30", true, Time(2004, 5, 12, 9, 30)},
        {"en_US.UTF-8", "5/12/2004 9:30", false, before},
        {"en_US.UTF-8", "13/12/2004 09:30", false, before},
        {"en_US.UTF-8", "02/30/2004 09:30", false, before},
        {"en_US.UTF-8", "05/12/0999 09:30", false, before},
        {"en_US.UTF-8", "05/12/9991 09:30", false, before},
        {"en_US.UTF-8", "05/12/2004 24:00", false, before},
        {"en_US.UTF-8", "05/12/2004 09:60", false, before},
        {"en_US.UTF-8", "05/12/2004 09:3x", false, before},
        {"en_US.UTF-8", "2004-05-12 09:30", false, before},
        {"zh_CN.UTF-8", "2004-05-12 09:30", true, Time(2004, 5, 12, 9, 30)},
        {"zh_CN.UTF-8", "05/12/2004 09:30", false, before},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        CScopedEnv locale("LC_ALL", c.locale);
        CMediaFileInfo info;
        info.dateTaken = before;
        info.SetPropertyText(kPropertyTaken, c.text);
        EXPECT_EQ(Ticks(info.dateTaken), Ticks(c.expected));
    }
    CMediaFileInfo info;
    info.SetPropertyText(kPropertyComment, "comment");
    info.SetPropertyText(kPropertyKeywords, "keywords");
    info.SetPropertyText(kPropertyTitle, nullptr);
    info.SetPropertyText(300, "ignored");
    EXPECT_EQ(info.comment, std::optional<std::string>("comment"));
    EXPECT_EQ(info.keywords, std::optional<std::string>("keywords"));
    EXPECT_EQ(info.title, std::nullopt);
    EXPECT_EQ(info.iptc, nullptr);
}

// The age of the chosen person at the date taken, in each of its five forms.
TEST(MediaFileInfo, AgeTexts)
{
    CTestTexts texts;
    CScopedEnv english("LC_ALL", "en_US.UTF-8");
    auto packed = [](int y, int m, int d) { return ((y - 1700) << 9) | (m << 5) | d; };
    struct SCase
    {
        FILETIME taken;
        const char* text;
    };
    const SCase cases[] = {
        {Time(2004, 8, 1, 12, 0), "4y 2m"},
        {Time(2004, 6, 1, 12, 0), "4y 12d"},
        {Time(2004, 5, 20, 12, 0), "4years"},
        {Time(2000, 8, 1, 12, 0), "2m 12d"},
        {Time(2000, 5, 20, 12, 0), "0m 0d"},
        {Time(2000, 5, 1, 8, 5), "05/01/2000 08:05"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.text);
        CMediaFileInfo info;
        info.dateTaken = c.taken;
        EXPECT_EQ(Property(info, kPropertyAge, packed(2000, 5, 20), texts.module), c.text);
    }
}

// The size and the local times of an open file.
TEST(MediaFileInfo, FileTimesOfAStream)
{
    CScopedEnv zone("TZ", "CST-8");
    CTempFolder dir;
    std::string path = dir.Put("a.jpg", std::string(3000, 'x'));
    struct timespec times[2] = {{1084325415, 0}, {1084325415, 0}}; // 2004-05-12 01:30:15 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    CFileStream stream(path.c_str(), eFileRead);
    CMediaFileInfo info;
    info.ReadFileTimes(&stream);
    EXPECT_EQ(info.size, 3000);
    EXPECT_EQ(Ticks(info.modificationTime), Ticks(Time(2004, 5, 12, 9, 30, 15)));
    EXPECT_GT(Ticks(info.creationTime), 0u);
}
