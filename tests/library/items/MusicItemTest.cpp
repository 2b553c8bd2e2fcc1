#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/metadata/MusicTags.h"
#include "tests/library/items/ItemTestSupport.h"
#include "tests/support/BytesStream.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string U32BE(std::uint32_t v)
{
    return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string Synchsafe(std::uint32_t v)
{
    return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F), static_cast<char>((v >> 7) & 0x7F),
            static_cast<char>(v & 0x7F)};
}

// An ID3 version 2 frame of the major version: id, size, two flag bytes, body.
std::string Frame(int version, const std::string& id, const std::string& body)
{
    return id + (version == 4 ? Synchsafe(static_cast<std::uint32_t>(body.size())) : U32BE(static_cast<std::uint32_t>(body.size()))) +
           std::string(2, '\0') + body;
}

std::string Latin1(const std::string& text) { return std::string(1, '\0') + text; }

// A whole tag of the major version, with the frames and some padding, in front of fake audio.
std::string Tag(int version, const std::string& frames, int padding = 16, const std::string& extended = "",
                std::uint8_t flags = 0)
{
    const std::string body = extended + frames + std::string(static_cast<std::size_t>(padding), '\0');
    return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
           Synchsafe(static_cast<std::uint32_t>(body.size())) + body + std::string(400, '\x55');
}

SMusicTags ReadV2(const std::string& bytes, int* result = nullptr)
{
    CBytesStream stream(bytes);
    SMusicTags tags;
    const int r = ReadId3v2Tag(stream.get(), &tags);
    if (result)
        *result = r;
    return tags;
}

// The 128 bytes of an ID3 version 1 tag behind some audio.
std::string V1Tag(const std::string& title, const std::string& comment30, std::uint8_t genre)
{
    std::string tag = "TAG";
    auto field = [&](const std::string& text, std::size_t length) {
        std::string f = text.substr(0, length);
        f.resize(length, '\0');
        tag += f;
    };
    field(title, 30);
    field("Artist  ", 30);
    field("Album", 30);
    field("1987", 4);
    field(comment30, 30);
    tag += static_cast<char>(genre);
    return std::string(300, '\x11') + tag;
}

// UTF-16LE of an ASCII text with its terminating zero.
std::string Wide(const std::string& text)
{
    std::string out;
    for (char c : text)
        out += c, out += '\0';
    return out + std::string(2, '\0');
}

const std::string kContentGuid("\x33\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C", 16);
const std::string kExtendedGuid("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50", 16);

std::string U16(int v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

// An extended descriptor: name length, name, value type, value length, value.
std::string Descriptor(const std::string& name, const std::string& value)
{
    return U16(static_cast<int>(Wide(name).size())) + Wide(name) + U16(0) + U16(static_cast<int>(Wide(value).size())) + Wide(value);
}

} // namespace

// Tags written by id3v2 (ID3 version 1 and 2.3) and eyeD3 (2.4, and 2.3 in UTF-16), and by ffmpeg
// into a WMA file, read as ffprobe reads them.
TEST(MusicItem, TagsAgreeWithFfprobe)
{
    struct SCase
    {
        const char* name;
        bool yearAndComment; // WMA: ffmpeg keeps them under names of its own (see below)
    };
    for (const SCase c : {SCase{"v1.mp3", true}, SCase{"v23.mp3", true}, SCase{"v24.mp3", true},
                          SCase{"v23-utf16.mp3", true}, SCase{"tagged.wma", false}}) {
        SCOPED_TRACE(c.name);
        auto item = CreateMediaItem(MediaFixture(c.name).c_str(), 0, 0);
        auto* music = dynamic_cast<CMusicItem*>(item.get());
        ASSERT_TRUE(music);
        ASSERT_EQ(music->MakeThumbnail(0, 0, 0, 0, 0, 0), 1);
        auto tags = ProbeTags(c.name);
        EXPECT_EQ(music->fileInfo.title.value_or(""), tags["title"]);
        EXPECT_EQ(music->artist, tags["artist"]);
        EXPECT_EQ(music->album, tags["album"]);
        EXPECT_EQ(music->genre, tags["genre"]);
        if (c.yearAndComment) {
            EXPECT_EQ(music->year, tags["date"].substr(0, 4));
            EXPECT_EQ(music->fileInfo.comment.value_or(""), tags["comment"]);
        } else {
            // ffmpeg's ASF writer keeps the year as "date" and the comment as "Description" among
            // the extended descriptions, where the content description's reader does not look.
            EXPECT_EQ(music->year, "");
            EXPECT_FALSE(music->fileInfo.comment.has_value());
        }
        EXPECT_NEAR(music->fileInfo.fileLength, ProbeInfo(c.name).duration * 1000, 60);
        EXPECT_EQ(music->fileInfo.sampleRate, 44100u);
        EXPECT_EQ(music->fileInfo.channels, 2u);
    }
}

// A WMA whose extended descriptions lack WM/Year still gets genre and album (the read counts as
// failed); the title comes from the content description.
TEST(MusicItem, WmaWithoutYear)
{
    CWin32FileStream file(MediaFixture("noyear.wma").c_str(), 0);
    SMusicTags tags;
    EXPECT_EQ(ReadAsfDescriptions(&file, &tags), 0);
    EXPECT_EQ(tags.title, "No Year");
    EXPECT_EQ(tags.album, "Wma Album");
    EXPECT_EQ(tags.genre, "Wma Genre");
    EXPECT_EQ(tags.year, "");
}

// Length, sound format and the shortest music the library takes.
TEST(MusicItem, LengthFormatAndMinimum)
{
    struct SCase
    {
        int minSeconds;
        int made;
    };
    for (const SCase c : {SCase{5, 0}, SCase{3, 1}, SCase{0, 1}}) {
        SCOPED_TRACE(c.minSeconds);
        CMusicItem item(MediaFixture("three.wav").c_str());
        EXPECT_EQ(item.format, eFormatWav);
        EXPECT_EQ(item.fileInfo.audioType, 6u);
        EXPECT_EQ(item.MakeThumbnail(96, 96, 0, 0, 0, c.minSeconds), c.made);
        EXPECT_NEAR(item.fileInfo.fileLength, 3000, 30);
        if (c.made) {
            EXPECT_EQ(item.fileInfo.sampleRate, 22050u);
            EXPECT_EQ(item.fileInfo.channels, 1u);
            EXPECT_EQ(item.fileInfo.bitsPerSample, 16u);
        }
        // Music items have no thumbnail picture of their own.
        EXPECT_FALSE(item.thumbnail);
    }
    CMusicItem unknown("tune.ogg");
    EXPECT_EQ(unknown.format, eFormatUnknownMusic);
    EXPECT_EQ(unknown.MakeThumbnail(96, 96, 0, 0, 0, 0), 0);
    EXPECT_EQ(CMusicItem("missing.mp3").MakeThumbnail(96, 96, 0, 0, 0, 0), 0);
}

// ID3 version 1: fields cut and trimmed, the 1.1 track number's bytes left out of the comment, and
// the genre number through the published list.
TEST(Id3v1, FieldsAndGenres)
{
    struct SCase
    {
        const char* name;
        std::string comment30; // the comment field's 30 bytes
        std::uint8_t genre;
        const char* comment;
        const char* genreText;
    };
    const SCase cases[] = {
        {"rock", "Short", 17, "Short", "Rock"},
        {"unknown genre", "x", 148, "x", "Unknown"},
        {"no genre", "x", 200, "x", ""},
        {"first genre", "x", 0, "x", "Blues"},
        {"published spelling", "x", 40, "x", "AlternRock"},
        {"version 1.1", std::string("Twenty-eight characters long") + '\0' + '\x05', 1, "Twenty-eight characters long",
         "Classic Rock"},
        {"version 1.0", "Thirty characters long comment", 2, "Thirty characters long comment", "Country"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        CBytesStream stream(V1Tag("Caf\xE9 ol\xE9   ", c.comment30, c.genre));
        SMusicTags tags;
        ASSERT_EQ(ReadId3v1Tag(stream.get(), &tags), 1);
        EXPECT_EQ(tags.title, "Caf\xC3\xA9 ol\xC3\xA9");
        EXPECT_EQ(tags.artist, "Artist");
        EXPECT_EQ(tags.year, "1987");
        EXPECT_EQ(tags.comment, c.comment);
        EXPECT_EQ(tags.genre, c.genreText);
    }
    CBytesStream none(std::string(300, 'x'));
    SMusicTags tags;
    EXPECT_EQ(ReadId3v1Tag(none.get(), &tags), 0);
    CBytesStream tiny(std::string("TAG"));
    EXPECT_EQ(ReadId3v1Tag(tiny.get(), &tags), 0);
}

// ID3 version 2 frames: which ones fill which text, how their sizes are read in each version, and
// where a damaged tag stops.
TEST(Id3v2, FramesAndSizes)
{
    // The comment is the COMM frame; TENC names the encoder and is not a comment.
    {
        const std::string comm = std::string(1, '\0') + "eng" + std::string(1, '\0') + "Real comment";
        auto tags = ReadV2(Tag(3, Frame(3, "TENC", Latin1("Encoder 1.0")) + Frame(3, "COMM", comm)));
        EXPECT_EQ(tags.comment, "Real comment");
    }
    // A comment with a description (a player's private data) gives way to the one without.
    for (bool describedFirst : {true, false}) {
        SCOPED_TRACE(describedFirst);
        const std::string described = std::string(1, '\0') + "eng" + "iTunNORM" + std::string(1, '\0') + " 0000 1111";
        const std::string plain = std::string(1, '\0') + "eng" + std::string(1, '\0') + "Shown";
        auto frames = describedFirst ? Frame(3, "COMM", described) + Frame(3, "COMM", plain)
                                     : Frame(3, "COMM", plain) + Frame(3, "COMM", described);
        EXPECT_EQ(ReadV2(Tag(3, frames)).comment, "Shown");
    }
    // Texts are cut at 30 characters, the year at 4.
    {
        auto tags = ReadV2(Tag(3, Frame(3, "TIT2", Latin1("A title that is much longer than thirty characters")) +
                                      Frame(3, "TYER", Latin1("2004-05"))));
        EXPECT_EQ(tags.title, "A title that is much longer th");
        EXPECT_EQ(tags.year, "2004");
    }
    // Version 2.4 sizes are synchsafe: a frame of 200 bytes reads 0x148 there, 0xC8 in 2.3.
    {
        const std::string longTitle = Latin1("Long" + std::string(195, ' '));
        int result = 0;
        auto tags = ReadV2(Tag(4, Frame(4, "TIT2", longTitle) + Frame(4, "TPE1", Latin1("After"))), &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(tags.artist, "After");
        // The same bytes read as version 2.3 run past the tag.
        std::string asV3 = Tag(4, Frame(4, "TIT2", longTitle) + Frame(4, "TPE1", Latin1("After")));
        asV3[3] = 3;
        ReadV2(asV3, &result);
        EXPECT_EQ(result, 0);
    }
    // Extended headers: version 2.4 counts the size field in the size, version 2.3 does not.
    {
        const std::string frames = Frame(4, "TALB", Latin1("Behind"));
        EXPECT_EQ(ReadV2(Tag(4, frames, 16, Synchsafe(6) + std::string(2, '\0'), 0x40)).album, "Behind");
        const std::string frames3 = Frame(3, "TALB", Latin1("Behind"));
        EXPECT_EQ(ReadV2(Tag(3, frames3, 16, U32BE(6) + std::string(6, '\0'), 0x40)).album, "Behind");
    }
    // Genres given as references to the version 1 list.
    {
        struct SGenre
        {
            int version;
            const char* text;
            const char* genre;
        };
        for (const SGenre g : {SGenre{3, "(17)", "Rock"}, SGenre{3, "(17)Rock & Roll", "Rock & Roll"},
                               SGenre{4, "9", "Metal"}, SGenre{3, "Jazz", "Jazz"}, SGenre{3, "(RX)", "(RX)"},
                               SGenre{3, "(999)", "(999)"}, SGenre{4, "1999 hits", "1999 hits"}}) {
            SCOPED_TRACE(g.text);
            EXPECT_EQ(ReadV2(Tag(g.version, Frame(g.version, "TCON", Latin1(g.text)))).genre, g.genre);
        }
    }
    // Every text encoding: ISO 8859-1, UTF-16 with either byte order mark, UTF-16BE, UTF-8.
    {
        struct SText
        {
            const char* name;
            std::string body;
        };
        const SText texts[] = {
            {"latin-1", std::string("\0Caf\xE9", 5)},
            {"utf-16 little", std::string("\x01\xFF\xFE" "C\0a\0f\0\xE9\0\0\0", 13)},
            {"utf-16 big", std::string("\x01\xFE\xFF" "\0C\0a\0f\0\xE9", 11)},
            {"utf-16be", std::string("\x02\0C\0a\0f\0\xE9", 9)},
            {"utf-8", std::string("\x03" "Caf\xC3\xA9", 6)},
        };
        for (const SText& t : texts) {
            SCOPED_TRACE(t.name);
            EXPECT_EQ(ReadV2(Tag(3, Frame(3, "TIT2", t.body))).title, "Caf\xC3\xA9");
        }
    }
    // Damage: a frame longer than the tag stops the read, keeping the texts before it; a tag
    // longer than the file, or of version 2.2, is not read at all.
    {
        std::string bytes = Tag(3, Frame(3, "TIT2", Latin1("Kept")) + Frame(3, "TPE1", Latin1("Lost")));
        bytes[10 + 10 + 5 + 7] = 100; // the second frame's size
        int result = 1;
        auto tags = ReadV2(bytes, &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(tags.title, "Kept");
        EXPECT_EQ(tags.artist, "");
        std::string longer = Tag(3, Frame(3, "TIT2", Latin1("x")));
        longer.resize(30);
        ReadV2(longer, &result);
        EXPECT_EQ(result, 0);
        ReadV2(Tag(2, Frame(3, "TIT2", Latin1("x"))), &result);
        EXPECT_EQ(result, 0);
    }
}

// An MP3 whose version 2 tag is of version 2.2 gets its texts from version 1 instead.
TEST(MusicItem, Version22FallsBackToVersion1)
{
    CTempFolder folder;
    const std::string bytes = CTempFolder::Get(MediaFixture("v1.mp3"));
    const std::string v22 = std::string("ID3\x02\0\0", 6) + Synchsafe(16) + std::string("TT2\0\0\x06\0Older") +
                            std::string(3, '\0');
    const std::string path = folder.Put("old.mp3", v22 + bytes);
    CMusicItem item(path.c_str());
    ASSERT_EQ(item.MakeThumbnail(0, 0, 0, 0, 0, 0), 1);
    EXPECT_EQ(item.fileInfo.title.value_or(""), "Title One");
    EXPECT_EQ(item.genre, "Rock");
}

// ASF descriptions: the content description by its strings, the extended ones by their names; a
// string that runs out of the bytes stops the read, keeping what came before.
TEST(Asf, ContentAndExtendedDescriptions)
{
    const std::string content = kContentGuid + std::string(8, '\0') + U16(12) + U16(14) + U16(0) + U16(10) + U16(0) +
                                Wide("Title") + Wide("Author") + Wide("Note");
    const std::string extended = kExtendedGuid + std::string(8, '\0') + U16(4) + Descriptor("WM/Genre", "Pop") +
                                 Descriptor("WM/Encoder", "x") + Descriptor("WM/AlbumTitle", "Disc") +
                                 Descriptor("WM/Year", "19992");
    {
        CBytesStream stream(std::string(100, '\x7F') + content + extended + std::string(9000, '\x7F'));
        SMusicTags tags;
        EXPECT_EQ(ReadAsfDescriptions(stream.get(), &tags), 1);
        EXPECT_EQ(tags.title, "Title");
        EXPECT_EQ(tags.artist, "Author");
        EXPECT_EQ(tags.comment, "Note");
        EXPECT_EQ(tags.genre, "Pop");
        EXPECT_EQ(tags.album, "Disc");
        EXPECT_EQ(tags.year, "1999");
    }
    {
        // A file shorter than the 8192 bytes looked at is searched as far as it goes.
        CBytesStream stream(content + extended);
        SMusicTags tags;
        EXPECT_EQ(ReadAsfDescriptions(stream.get(), &tags), 1);
        EXPECT_EQ(tags.year, "1999");
    }
    {
        std::string cut = content + kExtendedGuid + std::string(10, '\0') + Descriptor("WM/Genre", "Pop");
        cut.resize(cut.size() - 3);
        CBytesStream stream(cut);
        SMusicTags tags;
        EXPECT_EQ(ReadAsfDescriptions(stream.get(), &tags), 0);
        EXPECT_EQ(tags.title, "Title");
        EXPECT_EQ(tags.genre, "");
    }
}

// The music item's picture is the program's music picture with the file's name drawn on it.
TEST(MusicItem, PictureShowsTheFileName)
{
    const std::string folder = TestResources().uiFolder;
    TestResources().uiFolder = TAVELOR_TEST_SKIN;
    CMusicItem item(MediaFixture("three.wav").c_str());
    std::unique_ptr<CImageBase> picture = item.LoadPicture(160, 120, 32, nullptr);
    std::unique_ptr<CImageBase> plain =
        LoadImageFile((std::string(TAVELOR_TEST_SKIN) + "/musicThumbnail.jp").c_str(), 160, 120, 0, 32, 0);
    TestResources().uiFolder = "/nonexistent";
    std::unique_ptr<CImageBase> missing = item.LoadPicture(160, 120, 32, nullptr);
    TestResources().uiFolder = folder;
    ASSERT_TRUE(picture);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(missing);
    EXPECT_EQ(picture->width, 160);
    EXPECT_EQ(picture->height, 120);
    // The name is drawn at the bottom; the top is the picture as it is.
    CPixelLock a(picture.get()), b(plain.get());
    int changedTop = 0, changedBottom = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            (y < 60 ? changedTop : changedBottom) += std::memcmp(a.At(x, y), b.At(x, y), 3) != 0;
    EXPECT_EQ(changedTop, 0);
    EXPECT_GT(changedBottom, 50);
}
