// Web albums: the theme rows and settings, the writer's folder, pictures and manifest, and the
// pages as a strict HTML parser, a validator, a reader and Chromium see them.

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/web/WebAlbumFrames.h"
#include "Main/publish/web/WebAlbumMaker.h"
#include "Main/publish/web/WebAlbumPages.h"
#include "Main/publish/web/WebPageFlow.h"
#include "Main/publish/web/WebPageText.h"
#include "Main/publish/web/WebSettings.h"
#include "Main/publish/web/WebTheme.h"
#include "Platform/base/Profile.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Utf8CutCases.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A photo-like picture: smooth gradients, the seed shifting them.
std::string MakeJpeg(const std::string& path, int w, int h, int seed)
{
    CRasterImage image(w, h, 32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(w) * 4 + static_cast<std::size_t>(x) * 4;
            p[0] = static_cast<std::uint8_t>((x * 255 / w + seed * 40) & 255);
            p[1] = static_cast<std::uint8_t>((y * 255 / h + seed * 70) & 255);
            p[2] = static_cast<std::uint8_t>(((x + y) * 127 / (w + h) + seed * 20) & 255);
            p[3] = 255;
        }
    EXPECT_EQ(SaveJpeg(&image, path.c_str(), 85), 1);
    return path;
}

std::string Read(const fs::path& path) { return CTempFolder::Get(path.string()); }

std::string TemplateFolder() { return std::string(TAVELOR_PROGRAM_DATA) + "/WebTemplate"; }

// A theme row as the settings panel hands it over.
CWebTheme Theme(int type, int useStandard, const std::string& name = "Classic")
{
    CWebTheme theme;
    theme.name = theme.defaultAlbumName = name;
    theme.type = type;
    theme.useStandard = useStandard;
    theme.back = POINT{20, 560};
    theme.next = POINT{700, 560};
    return theme;
}

// Pages of a template with `slots` slots of 200 x 150 holding the media ids in order; the
// describe function names the files of the ids and gives each two caption lines.
struct SAlbumFixture
{
    CAlbumTemplate tmpl;
    CAlbumPageList pages;
    std::vector<std::string> files;
    std::vector<std::string> captions;

    SAlbumFixture(const CTempFolder& temp, int pictures, int slots)
    {
        tmpl.name = "Classic";
        tmpl.width = 800, tmpl.height = 640;
        tmpl.titleRect = SPageRect{20, 8, 450, 48};
        for (int s = 0; s < slots; ++s) {
            auto slot = std::make_unique<CPageItem>();
            slot->SetFrame(SPageRect{40 + 240 * (s % 3), 60 + 240 * (s / 3), 240 + 240 * (s % 3), 210 + 240 * (s / 3)});
            slot->picture = SPageRect{0, 0, 200, 150};
            tmpl.slotList.push_back(std::move(slot));
        }
        tmpl.mediaNumber = slots;
        CPageMediaIds ids;
        for (int i = 0; i < pictures; ++i) {
            ids.push_back(i);
            files.push_back(MakeJpeg(temp.Path("photo" + std::to_string(i) + ".jpg"), 160 + 40 * (i % 2), 120, i));
            captions.push_back("Photo " + std::to_string(i));
        }
        pages.Fill(ids, &tmpl, 1);
    }

    SWebAlbumSources Sources() const
    {
        SWebAlbumSources sources;
        sources.describeItem = [this](CPageLayout& page, int item, CWebAlbumPicture* record) {
            const int id = page.items[static_cast<std::size_t>(item)]->mediaId;
            if (id < 0 || id >= static_cast<int>(files.size()))
                return false;
            record->path = files[static_cast<std::size_t>(id)];
            const SPageRect box = page.items[static_cast<std::size_t>(item)]->GetPictureRect();
            record->captions.push_back({RECT{box.left, box.bottom + 2, box.right, box.bottom + 20}, captions[static_cast<std::size_t>(id)]});
            return true;
        };
        return sources;
    }
};

// Makes the album synchronously: the result.
int Make(CWebAlbumWriter* writer, const SAlbumFixture& album, const std::string& output, const std::string& title)
{
    writer->SetOutputFolder(output);
    writer->SetTemplateFolder(TemplateFolder());
    writer->SetTitle(title, SWebFont{18, 0, "Tahoma"}, 0xFFFFFF);
    writer->SetPageColor(0x102030);
    if (!writer->PrepareFolders())
        return -1;
    FillWebAlbum(writer, album.pages, 800, 640, album.Sources());
    return writer->Run();
}

std::string Check(const std::string& folder, int* status)
{
    // The system interpreter: the checker needs the html5lib of the Debian package.
    return RunCommand("/usr/bin/python3 " + ShellQuote(std::string(TAVELOR_SOURCE) + "/tests/publish/web/check_album.py") + " " +
                          ShellQuote(folder) + " 2>&1",
                      status);
}

// The albums as headless Chromium shows them (render_album.py, one browser for all): status 0 when
// every page passed; the report's lines of failures follow its JSON line.
std::string Render(const std::vector<std::string>& folders, int* status, const std::string& options = "")
{
    std::string command = "/usr/bin/python3 " + ShellQuote(std::string(TAVELOR_SOURCE) + "/tests/publish/web/render_album.py") + options;
    for (const std::string& folder : folders)
        command += " " + ShellQuote(folder);
    return RunCommand(command + " 2>&1", status);
}

// Where the page places the piece (a box of grid-area 1/1) holding the marker, while no caption
// grows: the boxes' margins added up as the browser lays them out, each band as tall as its
// min-height, a column as its bands, a row as its tallest column. {-1, -1} when the marker is not on
// the page.
POINT PlaceOnThePage(const std::string& page, const std::string& marker)
{
    struct SBox
    {
        long x = 0, y = 0;
        long cursor = 0;   // a stack's next top, a row's next left
        long bottom = 0;   // a row's lowest column
        long minHeight = 0, width = 0, height = 0;
        std::string display;
        bool piece = false;
    };
    const auto property = [](const std::string& style, const std::string& name, long fallback) {
        const std::size_t at = (";" + style).find(";" + name + ":");
        return at == std::string::npos ? fallback : std::stol(style.substr(at + name.size() + 1));
    };
    const std::size_t target = page.find(marker);
    if (target == std::string::npos)
        return POINT{-1, -1};
    std::vector<SBox> open{SBox{}}; // the page's own box: a stack at (0, 0)
    for (std::size_t at = 0;;) {
        const std::size_t opening = page.find("<div", at), closing = page.find("</div>", at);
        if (std::min(opening, closing) >= target)
            break;
        if (closing < opening) {
            // The box ends: its height goes to the box that holds it.
            const SBox done = open.back();
            open.pop_back();
            const long height = done.display == "grid"   ? done.minHeight
                                : done.display == "flex" ? std::max(done.minHeight, done.bottom - done.y)
                                : done.piece             ? done.height
                                                         : done.cursor - done.y;
            SBox& parent = open.back();
            if (parent.display == "flex")
                parent.cursor = done.x + done.width, parent.bottom = std::max(parent.bottom, done.y + height);
            else if (parent.display != "grid")
                parent.cursor = done.y + height;
            at = closing + 6;
            continue;
        }
        const std::size_t quote = page.find("style=\"", opening), end = page.find('>', opening);
        const std::string style = quote < end ? page.substr(quote + 7, page.find('"', quote + 7) - quote - 7) : "";
        const SBox& parent = open.back();
        SBox box;
        box.piece = style.find("grid-area:1/1") != std::string::npos;
        box.display = style.find("display:grid") != std::string::npos   ? "grid"
                      : style.find("display:flex") != std::string::npos ? "flex"
                                                                        : "";
        box.minHeight = property(style, "min-height", 0), box.width = property(style, "width", 0),
        box.height = property(style, "height", 0);
        const long left = property(style, "margin-left", 0), top = property(style, "margin-top", 0);
        if (parent.display == "flex")
            box.x = parent.cursor + left, box.y = parent.y + top;
        else if (parent.display == "grid")
            box.x = parent.x + left, box.y = parent.y + top;
        else
            box.x = parent.x + left, box.y = parent.cursor + top;
        box.cursor = box.display == "flex" ? box.x : box.y;
        box.bottom = box.y;
        open.push_back(box);
        at = opening + 4;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it)
        if (it->piece)
            return POINT{static_cast<LONG>(it->x), static_cast<LONG>(it->y)};
    return POINT{-1, -1};
}

// Writes the pages as an album of the theme (white Tahoma on black, the templates' backdrops) into
// the output folder: the album's folder, or "" when it was not written.
std::string WriteThemeAlbum(const CWebTheme& theme, const std::string& title, const std::string& out,
                            const CAlbumPageList& pages, SWebAlbumSources sources)
{
    sources.background = [](CPageLayout& page) {
        return LoadImageFile((std::string(TAVELOR_PROGRAM_DATA) + "/Template/" + page.background).c_str(), -1, -1, 0, 32, 0);
    };
    auto writer = CreateWebAlbumWriter(theme);
    writer->SetOutputFolder(out);
    writer->SetTemplateFolder(TemplateFolder());
    writer->SetTitle(title, SWebFont{18, 0, "Tahoma"}, 0xFFFFFF);
    writer->SetTextFont(SWebFont{10, 0, "Tahoma"}, 0xFFFFFF);
    writer->SetPageColor(0x000000);
    if (writer->PrepareFolders() != 1)
        return "";
    FillWebAlbum(writer.get(), pages, 800, 640, sources);
    return writer->Run() == eWebAlbumDone ? writer->Folder() : "";
}

} // namespace

// ---- themes and settings

TEST(WebThemes, RowsFromThemeFileAndUserTemplates)
{
    CTempFolder temp;
    const std::string cfg = temp.Put("Theme.cfg", "[Default]\nThemeNumber=3\n"
                                                  "[Template0]\nName=Blue Sky\nType=0\nUseStandard=0\nHasDefTitle=1\nBack=10,500\nNext=700\nHome=\n"
                                                  "[Template1]\nName=Film\nType=2\nUseStandard=1\n"
                                                  "[Template2]\nName=Slides\nType=1\nUseStandard=1\n");
    const auto rows = LoadWebThemes(cfg, {"Blue sky album", ""}, {"Mine"}, {800, 0, 640, 800}, 40, 30);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].defaultAlbumName, "Blue sky album");
    EXPECT_EQ(rows[1].defaultAlbumName, "Film"); // an empty icon name falls back to the theme's
    EXPECT_EQ(rows[0].back.x, 10);
    EXPECT_EQ(rows[0].back.y, 500);
    EXPECT_EQ(rows[0].next.x, 700); // no comma: no second number
    EXPECT_EQ(rows[0].next.y, 0);
    // Standard places: width 0 gives negative places; 640 and 800 as measured.
    EXPECT_EQ(rows[1].back.x, -(2 * 40 + 50));
    EXPECT_EQ(rows[1].next.x, -(30 + 40));
    EXPECT_EQ(rows[2].back.x, 640 - 130);
    EXPECT_EQ(rows[2].back.y, 5);
    EXPECT_EQ(rows[3].name, "Mine");
    EXPECT_EQ(rows[3].type, 1);
    EXPECT_TRUE(rows[3].useStandard && rows[3].hasDefTitle);

    std::string path;
    POINT place{};
    ASSERT_TRUE(GetThemeButton(rows[0], "/W", 0, &path, &place));
    EXPECT_EQ(path, "/W/style_thumb/Blue-Sky/Blue-SkyBack_normal.jpg");
    ASSERT_TRUE(GetThemeButton(rows[0], "/W", 1, &path, &place));
    EXPECT_EQ(path, "/W/style_thumb/Blue-Sky/Blue-SkyNext_normal.jpg");
    ASSERT_TRUE(GetThemeButton(rows[2], "/W", 1, &path, &place));
    EXPECT_EQ(path, "/W/style_thumb/Common/next.jpg");
    EXPECT_FALSE(GetThemeButton(rows[1], "/W", 0, &path, &place)); // frames album
    EXPECT_FALSE(GetThemeButton(rows[0], "/W", 2, &path, &place));

    EXPECT_TRUE(LoadWebThemes(temp.Put("none.cfg", "[Default]\nThemeNumber=0\n"), {}, {"Mine"}, {}, 0, 0).empty());
}

TEST(WebThemes, ShippedThemesMatchTheAlbumTemplates)
{
    const std::string cfg = TemplateFolder() + "/Theme.cfg";
    const auto rows = LoadWebThemes(cfg, {}, {}, {}, 0, 0);
    ASSERT_FALSE(rows.empty());
    const std::string templates = std::string(TAVELOR_SOURCE) + "/Data/Config0/VuzaRud.cfg";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        CAlbumTemplate t;
        ASSERT_TRUE(t.Read(templates.c_str(), static_cast<int>(i)));
        EXPECT_EQ(rows[i].name, t.name) << "theme " << i;
        for (int n : {0, 1}) {
            std::string path;
            POINT place{};
            if (GetThemeButton(rows[i], TemplateFolder(), n, &path, &place)) {
                EXPECT_TRUE(fs::is_regular_file(path)) << path;
            }
        }
    }
}

TEST(WebSettings, QualityColoursAndRoundTrip)
{
    CTempFolder temp;
    for (const char* quality : {"0", "101", "-3", "abc"}) {
        const std::string cfg = temp.Put("Main.cfg", std::string("[WebSetting]\nImgQuality=") + quality + "\n");
        EXPECT_EQ(ReadWebSettings(cfg, "/nowhere").quality, 75) << quality;
    }
    const std::string cfg = temp.Put("Main.cfg", "[WebSetting]\nImgQuality=1\nOutputPath=/does/not/exist\nCheckedFields=3,7,12,\n");
    SWebSettings s = ReadWebSettings(cfg, temp.Path());
    EXPECT_EQ(s.quality, 1);
    EXPECT_EQ(s.outputPath, temp.Path());
    EXPECT_EQ(s.checkedFields, (std::vector<int>{3, 7, 12}));
    EXPECT_EQ(s.backgroundColour, 0x000000u);
    EXPECT_EQ(s.textColour, 0xFFFFFFu);

    std::string many;
    for (int i = 0; i < 40; ++i)
        many += std::to_string(i) + ",";
    WritePrivateProfileString("WebSetting", "CheckedFields", many.c_str(), cfg.c_str());
    EXPECT_EQ(ReadWebSettings(cfg, temp.Path()).checkedFields.size(), kMaxCheckedFields);

    s.quality = 88;
    s.backgroundColour = 0x4080FF;
    s.textColour = 0x010203;
    s.titleColour = 0xFF0000;
    s.outputPath = temp.Path() + "/Webs é";
    ASSERT_EQ(WriteWebSettings(cfg, s), 1);
    ASSERT_EQ(WriteCheckedFields(cfg, {5, 9, -1, 4}), 1);
    FlushProfileCache();
    int status = 0;
    const std::string text = RunCommand(
        "python3 -c \"import configparser,sys; c=configparser.ConfigParser(interpolation=None); c.read(sys.argv[1], encoding='utf-8'); "
        "w=c['WebSetting']; print(w['ImgQuality'], w['BackgroundColor'], w['TextColor'], w['TitleColor'], w['CheckedFields'], w['OutputPath'])\" " +
            ShellQuote(cfg),
        &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "88 64,128,255 1,2,3 255,0,0 5,9, " + s.outputPath + "\n");
}

TEST(WebSettings, Estimates)
{
    struct SCase
    {
        double bytes;
        int kilobytes;
    };
    for (const SCase& c : {SCase{0, 0}, SCase{1547, 1}, SCase{1548, 2}, SCase{-5, 0}, SCase{3e9, 2929687}})
        EXPECT_EQ(EstimateKilobytes(c.bytes), c.kilobytes) << c.bytes;
    EXPECT_EQ(EstimateSeconds(0, 533), 1);
    EXPECT_EQ(EstimateSeconds(533, 533), 100);
    EXPECT_EQ(EstimateSeconds(100, 15360), 1);
    EXPECT_EQ(FormatEstimateTime("Download time: %d min %d sec", 125), "2 min 5 sec");
    EXPECT_EQ(FormatEstimateTime("no format", 61), "1 min 1 sec");
    EXPECT_EQ(FormatEstimateTime("%s %d", 61), "1 min 1 sec"); // only numbers are formatted
}

// The estimate of what an album holds besides its pictures against the album made: the template
// set's files and the pages within a quarter, for both album kinds and for few and many pictures.
TEST(WebSettings, EstimateOfTheRestMatchesTheAlbumMade)
{
    CTempFolder temp;
    for (int type : {0, 1, 2})
        for (int pictures : {1, 7, 30}) {
            SAlbumFixture album(temp, pictures, 6);
            auto writer = CreateWebAlbumWriter(Theme(type, type == 0 ? 0 : 1));
            const std::string title = "E" + std::to_string(type) + "-" + std::to_string(pictures);
            ASSERT_EQ(Make(writer.get(), album, temp.Path(), title), eWebAlbumDone);
            double made = 0;
            for (const auto& entry : fs::recursive_directory_iterator(writer->Folder())) {
                const std::string relative = fs::relative(entry.path(), writer->Folder()).string();
                if (entry.is_regular_file() && relative.rfind("Images/", 0) != 0 && relative.rfind("thumbnails/", 0) != 0 &&
                    relative != "Resources/Back.jpg" && relative != kAlbumManifest)
                    made += static_cast<double>(entry.file_size());
            }
            const double estimate = EstimateWebAlbumExtraBytes(Theme(type, type == 0 ? 0 : 1), TemplateFolder(), 0, pictures);
            EXPECT_NEAR(estimate / made, 1.0, 0.25) << title << ": estimate " << estimate << ", made " << made;
        }
    // The pictures' size the estimate takes, as the writer makes them.
    for (int type : {0, 1, 2}) {
        int w = 0, h = 0;
        WebAlbumImageSize(Theme(type, 1), 800, 600, &w, &h);
        auto writer = CreateWebAlbumWriter(Theme(type, 1));
        CRasterImage back(800, 600, 32);
        ASSERT_EQ(writer->SetBackground(&back), 1);
        int ww = 0, wh = 0;
        writer->GetImageSize(&ww, &wh);
        EXPECT_EQ(w, ww) << type;
        EXPECT_EQ(h, wh) << type;
    }
}

// ---- page text

TEST(WebPageText, EscapesCaptionsAddressesAndColours)
{
    EXPECT_EQ(HtmlEscape("a&b<c>\"d'"), "a&amp;b&lt;c&gt;&quot;d&#39;");
    EXPECT_EQ(HtmlEscape("é漢字"), "é漢字");
    EXPECT_EQ(CaptionHtml("a  b\nc"), "a  b<br>c");
    EXPECT_EQ(CaptionHtml("<x>"), "&lt;x&gt;");
    EXPECT_EQ(UrlPath("Images/a b&é.jpg"), "Images/a%20b%26%C3%A9.jpg");
    EXPECT_EQ(HtmlColour(0x4080FF), "#4080ff");
}

TEST(WebPageText, PlatesOnlyWhereTheTextWouldNotRead)
{
    // Ratios as the accessibility guidelines' own examples give them.
    struct SCase
    {
        std::uint32_t text, backdrop;
        double ratio;
        const char* plate;
    };
    for (const SCase& c : {SCase{0xFFFFFF, 0x000000, 21.0, ""}, SCase{0x777777, 0xFFFFFF, 4.48, "rgba(0,0,0,1)"},
                           SCase{0xFFFFFF, 0xE8E0D0, 1.3, "rgba(0,0,0,0.8)"}, SCase{0x000000, 0x595959, 3.0, "rgba(255,255,255"},
                           SCase{0x767676, 0xFFFFFF, 4.54, ""}}) {
        EXPECT_NEAR(ContrastRatio(c.text, c.backdrop), c.ratio, 0.02) << std::hex << c.text << " " << c.backdrop;
        const std::string plate = ReadablePlate(c.text, c.backdrop);
        EXPECT_EQ(plate.empty(), *c.plate == 0) << plate;
        EXPECT_NE(plate.find(c.plate), std::string::npos) << plate;
    }
}

// A caption longer than the album shows ends in "..." after its last whole word; one that fits is
// whole, characters are never split.
TEST(WebPageText, LongCaptionsEndInAMarkAfterAWord)
{
    const std::string sails = [] {
        std::string text = "Boat";
        while (text.size() < 1000)
            text += " sails";
        return text;
    }();
    std::string cjk;
    while (cjk.size() < 300)
        cjk += "港口的帆船"; // 3 bytes a character
    struct SCase
    {
        const char* name;
        std::string text;
        std::string shown;
    };
    const SCase cases[] = {
        {"empty", "", ""},
        {"255 bytes: whole", sails.substr(0, 255), sails.substr(0, 255)},
        {"256 bytes: cut after a word", sails.substr(0, 256), sails.substr(0, 250) + "..."},
        {"1000 bytes", sails, sails.substr(0, 250) + "..."},
        {"a blank where the cut falls", std::string(251, 'a') + " bcdef", std::string(251, 'a') + "..."},
        {"one word longer than the caption", std::string(300, 'x'), std::string(252, 'x') + "..."},
        {"CJK without blanks: cut between characters", cjk, cjk.substr(0, 252) + "..."},
        {"accents cut between characters", "a" + [] { std::string e; for (int i = 0; i < 200; ++i) e += "é"; return e; }(),
         "a" + [] { std::string e; for (int i = 0; i < 125; ++i) e += "é"; return e; }() + "..."},
        {"lines kept up to the cut", "first line\n" + sails, ("first line\n" + sails).substr(0, 249) + "..."},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shown = FitCaption(c.text);
        EXPECT_EQ(shown, c.shown);
        EXPECT_LE(shown.size(), kMaxCaptionBytes);
    }
}

// Around the 255-byte limit: a caption typed in the tag edit window's Title box is kept cut at its
// last whole character there, and an album shows what was kept whole, without a mark; the same text
// read from the file itself (its EXIF or IPTC title or comment) reaches the album whole and is
// shown whole up to 255 bytes, longer cut at a character boundary (the texts have no blanks) before
// "...".
TEST(WebPageText, TypedCaptionsShowWholeAndLongerOnesFromFilesEndInAMark)
{
    for (const SUtf8CutCase& c : Utf8CutCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitCaption(c.kept), c.kept) << "typed: shown as the box kept it";
        const std::string shown = FitCaption(c.text);
        if (c.text.size() <= 255) {
            EXPECT_EQ(shown, c.text);
            continue;
        }
        ASSERT_GE(shown.size(), 3u);
        EXPECT_EQ(shown.substr(shown.size() - 3), "...");
        // The head: the longest run of whole characters that leaves room for the mark.
        std::size_t head = 252;
        while (head > 0 && (static_cast<unsigned char>(c.text[head]) & 0xC0) == 0x80)
            --head;
        EXPECT_EQ(shown, c.text.substr(0, head) + "...");
        EXPECT_LE(shown.size(), 255u);
    }
}

// ---- the page's flow

// How far the pieces below a caption move when its text needs more than its place: first it takes
// the room free below it (measured from the bottom of the band it stands in, down to the next piece
// in its columns), then what lies below it in its column and below its whole row moves down by what
// it needs beyond that; pieces beside it stay.
TEST(WebPageFlow, CaptionsTakeTheRoomBelowThenMoveWhatLiesBelowThem)
{
    // Rows of a thumbnail over its caption (279-297), the next row's thumbnail at 322.
    const SFlowPiece thumb{RECT{40, 60, 264, 282}, false}, caption{RECT{40, 279, 264, 297}, true},
        next{RECT{40, 322, 264, 544}, false}, aside{RECT{300, 300, 500, 400}, false};
    // A caption column (41-121) beside its picture, the next row at 332 below a band ending at 288.
    const SFlowPiece picture{RECT{122, 70, 383, 288}, false}, column{RECT{41, 70, 121, 88}, true},
        columnBelow{RECT{41, 332, 121, 350}, true}, pictureBelow{RECT{122, 332, 383, 550}, false};
    // A large picture on the left beside a column of two, a button under them.
    const SFlowPiece large{RECT{40, 60, 470, 521}, false}, largeCaption{RECT{40, 521, 470, 539}, true},
        upper{RECT{510, 60, 760, 274}, false}, upperCaption{RECT{510, 271, 760, 289}, true}, lower{RECT{510, 310, 760, 524}, false},
        lowerCaption{RECT{510, 521, 760, 539}, true}, button{RECT{600, 566, 700, 600}, false};
    const std::vector<SFlowPiece> feature{large, largeCaption, upper, upperCaption, lower, lowerCaption, button};
    struct SCase
    {
        const char* name;
        std::vector<SFlowPiece> pieces;
        std::vector<LONG> heights; // what each caption needs from its place's top
        std::vector<LONG> shifts;
    };
    const SCase cases[] = {
        {"a line: nothing moves", {thumb, caption, next}, {0, 18, 0}, {0, 0, 0}},
        {"filling its room exactly", {thumb, caption, next}, {0, 18 + 25, 0}, {0, 0, 0}},
        // Room counted from the caption's top would be 43 here, and the next row would stay.
        {"a pixel beyond its room", {thumb, caption, next}, {0, 18 + 25 + 1, 0}, {0, 0, 1}},
        {"four lines of 15", {thumb, caption, next}, {0, 60, 0}, {0, 0, 17}},
        {"a piece in other columns takes no room", {thumb, caption, aside}, {0, 60, 0}, {0, 0, 0}},
        {"nothing under it: the page's end", {thumb, caption}, {0, 400, 0}, {0, 0}},
        // Room counted from the caption's own bottom would be 244, and the next row would stay.
        {"a column beside its picture fills its band and the gap", {picture, column, columnBelow, pictureBelow},
         {0, 218 + 44, 0, 0}, {0, 0, 0, 0}},
        {"a column a pixel longer", {picture, column, columnBelow, pictureBelow}, {0, 218 + 44 + 1, 0, 0}, {0, 0, 1, 1}},
        {"in a column of two only the lower one and what is below the row move", feature, {0, 18, 0, 60, 0, 18, 0},
         {0, 0, 0, 0, 21, 21, 21}},
        {"the large picture's caption runs to the page's end", feature, {0, 18 + 101, 0, 18, 0, 18, 0}, {0, 0, 0, 0, 0, 0, 0}},
        {"and beyond it moves what lies below its row", feature, {0, 18 + 101 + 40, 0, 18, 0, 18, 0}, {0, 0, 0, 0, 0, 0, 40}},
        {"a piece starting inside the place cannot be moved", {thumb, caption, SFlowPiece{RECT{40, 290, 264, 400}, false}},
         {0, 30, 0}, {0, 0, 0}},
        {"two captions in a row: the longer one moves the row below", {caption, SFlowPiece{RECT{300, 279, 500, 297}, true}, next,
         SFlowPiece{RECT{300, 322, 500, 544}, false}}, {30, 70, 0, 0}, {0, 0, 27, 27}},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowShifts(c.pieces, c.heights, 640), c.shifts);
    }
    // A button the theme places over a caption's place stands below it, and moves down as it grows;
    // one clear of every caption stays.
    std::vector<SFlowPiece> buttons{thumb, caption, SFlowPiece{RECT{200, 290, 260, 318}, false}, SFlowPiece{RECT{300, 290, 360, 318}, false}};
    MoveBelowCaptions(buttons, {2, 3});
    EXPECT_EQ(buttons[2].rect.top, 297);
    EXPECT_EQ(buttons[2].rect.bottom, 325);
    EXPECT_EQ(buttons[3].rect.top, 290);
    EXPECT_EQ(FlowShifts(buttons, {0, 60, 0, 0}, 640), (std::vector<LONG>{0, 0, 60 - 18, 0}));

    // Lines stacked in a column flow as one block; a line beside or above the one before does not.
    const std::vector<std::pair<std::size_t, std::size_t>> columns{{0, 2}, {2, 3}, {3, 4}};
    EXPECT_EQ(CaptionColumns({RECT{0, 10, 100, 28}, RECT{0, 27, 100, 45}, RECT{0, 0, 100, 9}, RECT{110, 50, 200, 68}}), columns);
}

// The written page keeps a caption's room as the end of its box: the page moves the rows below by
// what the caption needs beyond it.
TEST(WebAlbumPages, ACaptionEndsItsBoxAtTheRoomUnderIt)
{
    CTempFolder temp;
    SAlbumFixture album(temp, 6, 6); // two rows of three: thumbnails at 60 and 300, 150 high
    CWebAlbumPages writer;
    writer.SetOptions(Theme(0, 1));
    ASSERT_EQ(Make(&writer, album, temp.Path("out"), "Rows"), eWebAlbumDone);
    const std::string page = Read(temp.Path("out/Rows/base0.html"));
    // The first row's caption of "Photo 0" lies at 212-230 under its thumbnail; the next row starts
    // at 300.
    const std::size_t caption = page.find(">Photo 0<");
    ASSERT_NE(caption, std::string::npos);
    const std::size_t box = page.rfind("margin-bottom:", caption);
    ASSERT_NE(box, std::string::npos);
    EXPECT_EQ(std::stol(page.substr(box + 14)), -(300 - 230));
    EXPECT_EQ(PlaceOnThePage(page, ">Photo 3<").y, 452);
}

// ---- the writer

TEST(WebAlbumWriter, FolderTreeSizesAndPages)
{
    CTempFolder temp;
    SAlbumFixture album(temp, 7, 6); // two pages: six pictures and one
    CWebAlbumPages writer;
    writer.SetOptions(Theme(0, 1));
    ASSERT_EQ(Make(&writer, album, temp.Path("out"), "Trip"), eWebAlbumDone);
    const fs::path folder = temp.Path("out/Trip");
    EXPECT_EQ(writer.GetStartPage(), folder.string() + "/base0.html");
    for (const char* file : {"base0.html", "base1.html", "image0.html", "image6.html", "Resources/Back.jpg", "Resources/StyleThumb.js",
                             "Resources/previous.jpg", "Resources/x.gif", "thumbnails/Thumb0.jpg", "thumbnails/Thumb6.jpg",
                             "Images/Picture0.jpg", "Images/Picture6.jpg", kAlbumManifest})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    EXPECT_FALSE(fs::exists(folder / "image7.html"));
    // The white 800 x 640 background: pictures of 600 x 480 at most, thumbnails in their slot.
    int w = 0, h = 0;
    writer.GetImageSize(&w, &h);
    EXPECT_EQ(w, 600);
    EXPECT_EQ(h, 480);
    const std::string size = RunCommand("djpeg " + ShellQuote((folder / "thumbnails/Thumb1.jpg").string()) + " | head -c 20 | sed -n 2p");
    EXPECT_EQ(size, "200 120\n"); // 200 x 120 fits 200 x 150 unchanged
    // A blank title takes the theme's album name.
    CWebAlbumPages blank;
    blank.SetOptions(Theme(0, 1, "Blue Sky"));
    ASSERT_EQ(Make(&blank, album, temp.Path("out"), "   "), eWebAlbumDone);
    EXPECT_TRUE(fs::is_regular_file(temp.Path("out/Blue Sky/base0.html")));
}

TEST(WebAlbumWriter, ImageSizeFollowsBackgroundAndLayout)
{
    struct SCase
    {
        int type, w, h, imageW, imageH;
        eWebLayout layout;
    };
    for (const SCase& c : {SCase{0, 801, 640, 600, 480, eWebLayoutPictureWindow},
                           SCase{1, 801, 640, 801, 640, eWebLayoutSlideShow},
                           SCase{2, 800, 600, 800, 600, eWebLayoutFrames}}) {
        eWebLayout layout = eWebLayoutFrames;
        ASSERT_TRUE(WebLayoutOfThemeType(c.type, &layout));
        EXPECT_EQ(layout, c.layout);
        auto writer = CreateWebAlbumWriter(Theme(c.type, 1));
        EXPECT_EQ(writer->GetLayout(), c.layout);
        CRasterImage back(c.w, c.h, 32);
        ASSERT_EQ(writer->SetBackground(&back), 1);
        int w = 0, h = 0;
        writer->GetImageSize(&w, &h);
        EXPECT_EQ(w, c.imageW) << c.type;
        EXPECT_EQ(h, c.imageH) << c.type;
        EXPECT_EQ(writer->GetKind(), c.type < 2 ? 1 : 0);
    }
}

// Theme.cfg Types without a layout of their own leave the writer's: the pages album keeps the
// picture window, the frames album (made for every Type above 1) its strip.
TEST(WebAlbumWriter, TypesWithoutALayoutKeepTheWriters)
{
    for (const int type : {-1, 3, 7}) {
        eWebLayout layout = eWebLayoutSlideShow;
        EXPECT_FALSE(WebLayoutOfThemeType(type, &layout)) << type;
        EXPECT_EQ(layout, eWebLayoutSlideShow) << type;
        EXPECT_EQ(CreateWebAlbumWriter(Theme(type, 1))->GetLayout(), type < 2 ? eWebLayoutPictureWindow : eWebLayoutFrames)
            << type;
    }
}

TEST(WebAlbumWriter, TitlesThatAreNoFolderNameAreRefused)
{
    CTempFolder temp;
    for (const char* title : {"..", ".", "a/b", "/", "x\ny"}) {
        CWebAlbumPages writer;
        CWebTheme theme = Theme(0, 1);
        theme.defaultAlbumName = "";
        writer.SetOptions(theme);
        writer.SetOutputFolder(temp.Path());
        writer.SetTitle(title, SWebFont{}, 0);
        EXPECT_EQ(writer.CheckAlbumFolder(), eAlbumFolderBadName) << title;
        EXPECT_EQ(writer.PrepareFolders(), 0) << title;
    }
    EXPECT_EQ(temp.Names(), std::vector<std::string>{});
    // A long title is cut at 230 bytes without splitting a character.
    CWebAlbumPages writer;
    writer.SetOptions(Theme(0, 1));
    writer.SetOutputFolder(temp.Path());
    std::string title;
    for (int i = 0; i < 100; ++i)
        title += "é";
    writer.SetTitle("a" + title, SWebFont{}, 0);
    std::string folder;
    ASSERT_TRUE(writer.AlbumFolder(&folder));
    EXPECT_EQ(fs::path(folder).filename().string(), "a" + title.substr(0, 228));
}

TEST(WebAlbumWriter, MakingAgainDeletesOnlyWhatTheLastMakeWrote)
{
    CTempFolder temp;
    {
        SAlbumFixture album(temp, 7, 6);
        CWebAlbumPages writer;
        writer.SetOptions(Theme(0, 1));
        ASSERT_EQ(Make(&writer, album, temp.Path(), "Album"), eWebAlbumDone);
    }
    const fs::path folder = temp.Path("Album");
    temp.Put("Album/notes.txt", "mine");
    temp.Put("Album/base-mine.html", "mine");
    {
        SAlbumFixture album(temp, 2, 6); // one page now
        CWebAlbumPages writer;
        writer.SetOptions(Theme(0, 1));
        EXPECT_EQ(writer.CheckAlbumFolder(), eAlbumFolderNew);
        ASSERT_EQ(Make(&writer, album, temp.Path(), "Album"), eWebAlbumDone);
    }
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
    EXPECT_TRUE(fs::exists(folder / "base-mine.html"));
    EXPECT_FALSE(fs::exists(folder / "base1.html"));
    EXPECT_FALSE(fs::exists(folder / "image2.html"));
    EXPECT_FALSE(fs::exists(folder / "Images/Picture2.jpg"));
    EXPECT_FALSE(fs::exists(folder / "thumbnails/Thumb6.jpg"));
    EXPECT_TRUE(fs::exists(folder / "image1.html"));

    // A folder of the user's: asked about first, and nothing of theirs deleted.
    fs::create_directories(temp.Path("Theirs"));
    temp.Put("Theirs/base0.html.bak", "theirs");
    temp.Put("Theirs/image.png", "theirs");
    SAlbumFixture album(temp, 1, 6);
    CWebAlbumFrames writer;
    writer.SetOptions(Theme(2, 1));
    writer.SetOutputFolder(temp.Path());
    writer.SetTitle("Theirs", SWebFont{}, 0);
    EXPECT_EQ(writer.CheckAlbumFolder(), eAlbumFolderForeign);
    ASSERT_EQ(Make(&writer, album, temp.Path(), "Theirs"), eWebAlbumDone);
    EXPECT_EQ(Read(temp.Path("Theirs/base0.html.bak")), "theirs");
    EXPECT_EQ(Read(temp.Path("Theirs/image.png")), "theirs");
    // The manifest never reaches outside the album.
    temp.Put("outside.txt", "keep");
    temp.Put("Theirs/.album-files", "../outside.txt\n/etc/passwd\nindex.html\n");
    CWebAlbumFrames again;
    again.SetOptions(Theme(2, 1));
    ASSERT_EQ(Make(&again, album, temp.Path(), "Theirs"), eWebAlbumDone);
    EXPECT_EQ(Read(temp.Path("outside.txt")), "keep");
}

// A picture file the disk cannot take ends the make as failed, naming the file and the system's
// reason for the box (the file is a link to a device that is always full).
TEST(WebAlbumWriter, AFullDiskNamesTheFileAndTheReason)
{
    CTempFolder temp;
    SAlbumFixture album(temp, 2, 6);
    CWebAlbumPages writer;
    writer.SetOptions(Theme(0, 1));
    writer.SetOutputFolder(temp.Path("out"));
    writer.SetTemplateFolder(TemplateFolder());
    writer.SetTitle("Trip", SWebFont{18, 0, "Tahoma"}, 0xFFFFFF);
    ASSERT_EQ(writer.PrepareFolders(), 1);
    EXPECT_EQ(writer.FailureReason(), "");
    fs::create_symlink("/dev/full", temp.Path("out/Trip/Images/Picture1.jpg"));
    FillWebAlbum(&writer, album.pages, 800, 640, album.Sources());
    EXPECT_EQ(writer.Run(), eWebAlbumFailed);
    EXPECT_EQ(writer.FailureReason(), std::string("Images/Picture1.jpg: ") + std::strerror(ENOSPC));
}

TEST(WebAlbumWriter, CancelAtEachStageAndCloseWhileMaking)
{
    CTempFolder temp;
    SAlbumFixture album(temp, 12, 6);
    // Cancelled before the first picture, and while the worker runs (the destructor joins it).
    CWebAlbumPages before;
    before.SetOptions(Theme(0, 1));
    before.SetOutputFolder(temp.Path());
    before.SetTitle("A", SWebFont{}, 0);
    ASSERT_EQ(before.PrepareFolders(), 1);
    FillWebAlbum(&before, album.pages, 800, 640, album.Sources());
    before.Cancel();
    EXPECT_EQ(before.Run(), eWebAlbumCancelled);
    EXPECT_FALSE(fs::exists(temp.Path("A/base0.html")));

    // The worker's end as the owner hears it: once, with the result, also when it is closed mid-make.
    struct SEndReports : IWebAlbumReports
    {
        void WebAlbumEnded(int result) override { results.push_back(result); }
        std::vector<int> results;
    };
    for (int round = 0; round < 3; ++round) {
        SEndReports reports;
        auto writer = CreateWebAlbumWriter(Theme(round == 1 ? 2 : 0, 1));
        writer->SetOutputFolder(temp.Path());
        writer->SetTemplateFolder(TemplateFolder());
        writer->SetTitle("B" + std::to_string(round), SWebFont{}, 0);
        ASSERT_EQ(writer->PrepareFolders(), 1);
        FillWebAlbum(writer.get(), album.pages, 800, 640, album.Sources());
        writer->Start(&reports);
        if (round == 0) {
            while (writer->Progress().stage < 2 && writer->Progress().done < 3)
                std::this_thread::yield();
            writer->Cancel();
            EXPECT_EQ(writer->Wait(), eWebAlbumCancelled);
            EXPECT_EQ(reports.results, std::vector<int>{eWebAlbumCancelled});
        } else if (round == 1) {
            EXPECT_EQ(writer->Wait(), eWebAlbumDone);
            EXPECT_EQ(writer->Progress().stage, 2);
            EXPECT_EQ(reports.results, std::vector<int>{eWebAlbumDone});
        }
        writer.reset(); // round 2: closed mid-make
        EXPECT_EQ(reports.results.size(), 1u);
    }
}

// ---- the pages

TEST(WebAlbumPages, PagesParseLinkAndKeepTheirTexts)
{
    CTempFolder temp;
    const std::string title = "Ann & Bob's <\"trip\"> é 漢字";
    SAlbumFixture album(temp, 7, 6);
    album.captions[0] = "a b\nc";
    album.captions[1] = "& < > \" ' é 漢字";
    for (int type : {0, 1, 2}) {
        auto writer = CreateWebAlbumWriter(Theme(type, type == 0 ? 0 : 1));
        const std::string output = temp.Path("out" + std::to_string(type));
        ASSERT_EQ(Make(writer.get(), album, output, title), eWebAlbumDone);
        int status = 0;
        const std::string report = Check(output + "/" + title, &status);
        EXPECT_EQ(status, 0) << report;
        if (type == 0) {
            // Escaped on the page, the same text back for the reader.
            const std::string base = Read(output + "/" + title + "/base0.html");
            EXPECT_NE(base.find("<title>Ann &amp; Bob&#39;s &lt;&quot;trip&quot;&gt; é 漢字</title>"), std::string::npos);
            EXPECT_NE(base.find(">a b<br>c</span>"), std::string::npos);
            EXPECT_NE(base.find("<meta charset=\"utf-8\">"), std::string::npos);
            EXPECT_NE(report.find("\"title\": [\"Ann & Bob's <\\\"trip\\\"> é 漢字\"]"), std::string::npos) << report;
            EXPECT_NE(report.find("\"caption\": [\"a b\\nc\", \"& < > \\\" ' é 漢字\""), std::string::npos) << report;
            EXPECT_NE(report.find("\"h1\": [\"Ann & Bob's <\\\"trip\\\"> é 漢字\"]"), std::string::npos) << report;
            // The theme's own buttons on the thumbnail pages, the common ones on the picture pages.
            EXPECT_NE(base.find("Resources/ClassicNext_normal.jpg"), std::string::npos);
            const POINT next = PlaceOnThePage(base, "ClassicNext_normal.jpg");
            EXPECT_EQ(next.x, 700);
            EXPECT_EQ(next.y, 560);
            EXPECT_EQ(base.find("Back_normal"), std::string::npos); // no previous page
        }
        if (type == 2) {
            const std::string strip = Read(output + "/" + title + "/index.html");
            // Each thumbnail with its own size (the fixture's pictures alternate in shape).
            EXPECT_NE(strip.find("width=\"160\" height=\"120\""), std::string::npos);
            EXPECT_NE(strip.find("width=\"200\" height=\"120\""), std::string::npos);
        }
    }
}

TEST(WebAlbumPages, OnePictureAndEmptyPages)
{
    CTempFolder temp;
    SAlbumFixture album(temp, 1, 6);
    CPageLayout* first = album.pages.GetPage(0);
    ASSERT_NE(first, nullptr);
    // A second page left empty.
    CAlbumPageList pages;
    CPageMediaIds ids{0, 1, 2, 3, 4, 5, 6};
    for (int i = 1; i < 7; ++i)
        album.files.push_back(std::string(album.files[0])), album.captions.push_back("Again");
    pages.Fill(ids, &album.tmpl, 1);
    ASSERT_EQ(pages.GetSize(), 2);
    pages.GetPage(1)->items.clear();
    album.pages.RemoveAll();

    for (int type : {0, 2}) {
        auto one = CreateWebAlbumWriter(Theme(type, 1));
        ASSERT_EQ(Make(one.get(), album, temp.Path("one" + std::to_string(type)), "One"), eWebAlbumFailed); // no page at all
    }
    SAlbumFixture single(temp, 1, 6);
    for (int type : {0, 2}) {
        auto writer = CreateWebAlbumWriter(Theme(type, 1));
        const std::string out = temp.Path("single" + std::to_string(type));
        ASSERT_EQ(Make(writer.get(), single, out, "One"), eWebAlbumDone);
        const std::string page = Read(out + "/One/image0.html");
        EXPECT_EQ(page.find("Previous page"), std::string::npos);
        EXPECT_EQ(page.find("Next page"), std::string::npos);
        if (type == 2) {
            EXPECT_NE(Read(out + "/One/index.html").find("src=\"Images/Picture0.jpg\""), std::string::npos); // opens on the picture
        }
    }

    CWebAlbumPages writer;
    writer.SetOptions(Theme(0, 1));
    writer.SetOutputFolder(temp.Path("empty"));
    writer.SetTemplateFolder(TemplateFolder());
    writer.SetTitle("E", SWebFont{}, 0);
    ASSERT_EQ(writer.PrepareFolders(), 1);
    EXPECT_EQ(FillWebAlbum(&writer, pages, 800, 640, album.Sources()), 7);
    ASSERT_EQ(writer.Run(), eWebAlbumDone);
    const std::string emptyPage = Read(temp.Path("empty/E/base1.html"));
    EXPECT_EQ(emptyPage.find("thumbnails/"), std::string::npos);
    EXPECT_EQ(emptyPage.find("image6.html"), std::string::npos);
    EXPECT_FALSE(fs::exists(temp.Path("empty/E/Images/Picture6.jpg")));
    int status = 0;
    const std::string report = Check(temp.Path("empty/E"), &status);
    EXPECT_EQ(status, 0) << report;
}

// ---- every shipped theme in a browser

// Each theme's album made as the program makes it (its own album template and paper, the default
// white captions and title on the black page colour), with pictures larger than the album's and of
// both shapes, then every page rendered by Chromium: pictures large and whole, standards mode, no
// frames, captions readable, pictures named by their captions.
TEST(WebAlbumThemes, EveryThemeShowsItsPicturesInChromium)
{
    CTempFolder temp;
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i)
        files.push_back(MakeJpeg(temp.Path("IMG_" + std::to_string(100 + i) + ".jpg"), i % 2 ? 900 : 1600, 1200, i));
    const auto themes = LoadWebThemes(TemplateFolder() + "/Theme.cfg", {}, {}, {}, 0, 0);
    ASSERT_EQ(themes.size(), 12u);
    const std::string templates = std::string(TAVELOR_SOURCE) + "/Data/Config0/VuzaRud.cfg";
    std::vector<std::string> folders;
    for (std::size_t t = 0; t < themes.size(); ++t) {
        SCOPED_TRACE(themes[t].name);
        CAlbumTemplate tmpl;
        ASSERT_TRUE(tmpl.Read(templates.c_str(), static_cast<int>(t)));
        CAlbumPageList pages;
        CPageMediaIds ids{0, 1, 2, 3};
        pages.Fill(ids, &tmpl, 1);
        SWebAlbumSources sources;
        sources.describeItem = [&](CPageLayout& page, int item, CWebAlbumPicture* record) {
            const int id = page.items[static_cast<std::size_t>(item)]->mediaId;
            record->path = files[static_cast<std::size_t>(id)];
            // Every other picture has a caption; the others are named by their files.
            if (id % 2 == 0) {
                const SPageRect box = page.items[static_cast<std::size_t>(item)]->GetPictureRect();
                record->captions.push_back({RECT{box.left, box.bottom + 2, box.right, box.bottom + 20}, "Beach " + std::to_string(id)});
            }
            return true;
        };
        const std::string folder = WriteThemeAlbum(themes[t], themes[t].name + " album", temp.Path("out"), pages, sources);
        ASSERT_FALSE(folder.empty());
        folders.push_back(folder);
    }
    int status = 0;
    const std::string report = Render(folders, &status);
    EXPECT_EQ(status, 0) << report;
    for (const CWebTheme& theme : themes) {
        // Named by the caption, else by the file, never by the album's own copy.
        const std::size_t at = report.find("\"" + theme.name + " album\": {");
        ASSERT_NE(at, std::string::npos) << theme.name;
        const std::size_t next = report.find(" album\": {\"", at + theme.name.size() + 10);
        const std::string pages = report.substr(at, next == std::string::npos ? std::string::npos : next - at);
        EXPECT_NE(pages.find("\"alt\": \"Beach 0\""), std::string::npos) << pages;
        EXPECT_NE(pages.find("\"alt\": \"IMG_101.jpg\""), std::string::npos) << pages;
        EXPECT_EQ(pages.find("\"alt\": \"Picture"), std::string::npos) << pages;
    }
}

// Long names and dates in each theme's own caption places, on portrait pictures: the browser shows
// every caption whole (wrapped in its place, never cut at its column) and every picture whole inside
// its panel and on its backdrop.
TEST(WebAlbumThemes, LongCaptionsAndPortraitsStayWholeInTheirPlaces)
{
    CTempFolder temp;
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
        files.push_back(MakeJpeg(temp.Path("Goldfish café " + std::to_string(i) + ".jpg"), i == 1 ? 1600 : 900, 1200, i));
    const auto themes = LoadWebThemes(TemplateFolder() + "/Theme.cfg", {}, {}, {}, 0, 0);
    ASSERT_EQ(themes.size(), 12u);
    const std::string templates = std::string(TAVELOR_SOURCE) + "/Data/Config0/VuzaRud.cfg";
    const char* const lines[] = {"Goldfish café at the harbour", "Saturday 14 September 2019 17:45"};
    std::vector<std::string> folders;
    for (std::size_t t = 0; t < themes.size(); ++t) {
        SCOPED_TRACE(themes[t].name);
        CAlbumTemplate tmpl;
        ASSERT_TRUE(tmpl.Read(templates.c_str(), static_cast<int>(t)));
        CAlbumPageList pages;
        CPageMediaIds ids{0, 1, 2};
        pages.Fill(ids, &tmpl, 1);
        SWebAlbumSources sources;
        sources.describeItem = [&](CPageLayout& page, int item, CWebAlbumPicture* record) {
            const CPageItem& slot = *page.items[static_cast<std::size_t>(item)];
            record->path = files[static_cast<std::size_t>(slot.mediaId)];
            // Each caption line in the place its field has on the page, as the presenter gives it.
            for (std::size_t line = 0; line < slot.fields.size() && line < 2; ++line) {
                const SPageRect& f = slot.fields[line].rect;
                record->captions.push_back({RECT{slot.frame.left + f.left, slot.frame.top + f.top, slot.frame.left + f.right,
                                                 slot.frame.top + f.bottom},
                                            lines[line]});
            }
            return true;
        };
        const std::string folder = WriteThemeAlbum(themes[t], themes[t].name + " album", temp.Path("out"), pages, sources);
        ASSERT_FALSE(folder.empty());
        folders.push_back(folder);
    }
    int status = 0;
    const std::string report = Render(folders, &status);
    EXPECT_EQ(status, 0) << report.substr(report.find("}}\n") + 3);
}

// Captions of every length, in each theme's caption places under thumbnails that have more rows
// below them: the browser shows every caption whole up to the album's longest (a longer one ends in
// "..." after a word), readable, over no other picture and no other caption; a caption longer than
// its place pushes the rows below it down, and one that fits leaves the page as the template lays it
// out.
TEST(WebAlbumThemes, CaptionsOfAnyLengthLieOverNoOtherPicture)
{
    CTempFolder temp;
    const auto sails = [](std::size_t length) {
        std::string text = "Boat";
        for (int word = 0; text.size() < length; ++word)
            text += word % 5 == 4 ? " harbour" : " sails";
        return text.substr(0, length);
    };
    std::string cjk;
    for (int i = 0; i < 12; ++i)
        cjk += "港口的帆船";
    const std::vector<std::string> captions{"",
                                            "Boat 1",
                                            sails(34), // about a line of the narrower columns
                                            sails(60),
                                            sails(90),
                                            sails(120),
                                            sails(150),
                                            sails(190),
                                            sails(255),
                                            sails(256),
                                            sails(1000),
                                            "Harbour" + std::string(110, 'o') + "boats", // one word wider than any column
                                            cjk};
    std::vector<std::string> files;
    for (std::size_t i = 0; i < captions.size(); ++i)
        files.push_back(MakeJpeg(temp.Path("Harbour " + std::to_string(i) + ".jpg"), i % 3 == 1 ? 900 : 1600, 1200, static_cast<int>(i)));
    const auto themes = LoadWebThemes(TemplateFolder() + "/Theme.cfg", {}, {}, {}, 0, 0);
    ASSERT_EQ(themes.size(), 12u);
    const std::string templates = std::string(TAVELOR_SOURCE) + "/Data/Config0/VuzaRud.cfg";
    std::vector<std::string> folders;
    for (std::size_t t = 0; t < themes.size(); ++t) {
        SCOPED_TRACE(themes[t].name);
        CAlbumTemplate tmpl;
        ASSERT_TRUE(tmpl.Read(templates.c_str(), static_cast<int>(t)));
        CAlbumPageList pages;
        CPageMediaIds ids;
        for (std::size_t i = 0; i < captions.size(); ++i)
            ids.push_back(static_cast<int>(i));
        pages.Fill(ids, &tmpl, 1);
        SWebAlbumSources sources;
        sources.describeItem = [&](CPageLayout& page, int item, CWebAlbumPicture* record) {
            const CPageItem& slot = *page.items[static_cast<std::size_t>(item)];
            record->path = files[static_cast<std::size_t>(slot.mediaId)];
            const std::string& text = captions[static_cast<std::size_t>(slot.mediaId)];
            if (text.empty())
                return true;
            // In the place of the slot's first field, as the presenter gives it, else under the picture.
            RECT place;
            if (!slot.fields.empty()) {
                const SPageRect& f = slot.fields[0].rect;
                place = RECT{slot.frame.left + f.left, slot.frame.top + f.top, slot.frame.left + f.right, slot.frame.top + f.bottom};
            } else {
                const SPageRect box = slot.GetPictureRect();
                place = RECT{box.left, box.bottom + 2, box.right, box.bottom + 20};
            }
            record->captions.push_back({place, text});
            return true;
        };
        const std::string folder = WriteThemeAlbum(themes[t], themes[t].name + " captions", temp.Path("out"), pages, sources);
        ASSERT_FALSE(folder.empty());
        folders.push_back(folder);
    }
    int status = 0;
    const std::string report = Render(folders, &status, " --captions");
    EXPECT_EQ(status, 0) << report.substr(report.find("}}\n") + 3);
    // Every caption is read on its page whole, or up to a word and "..." where it is longer than an
    // album shows.
    for (const std::string& text : captions) {
        if (!text.empty()) {
            const std::string shown = FitCaption(text);
            EXPECT_EQ(shown.size() < text.size(), text.size() > 255) << text.size();
            EXPECT_NE(report.find("\"text\": \"" + shown + "\""), std::string::npos) << shown.substr(0, 20);
        }
    }
}
