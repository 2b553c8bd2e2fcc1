// The web album's preview in the output workspace: captions of every length, as the written pages
// show them, over no other picture and under none, on a backdrop they read on.

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/pages/AlbumTemplate.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/OutputSetupPane.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/publish/album/PageTextDrawing.h"
#include "Main/publish/output/AlbumPageCanvas.h"
#include "Main/publish/output/OutputLayoutPane.h"
#include "Main/publish/web/WebPageText.h"
#include "Main/publish/web/WebSettingsPane.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A picture of the page: 0xRRGGBB per pixel, row after row.
struct SShot
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// The picture's pixels into the shot, whose buffer is kept from one page to the next.
void Shoot(const CRasterImage& image, SShot* shot)
{
    shot->width = image.width, shot->height = image.height;
    shot->pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    std::uint32_t* out = shot->pixels.data();
    for (int y = 0; y < image.height; ++y) {
        // Blue, green, red and a fourth byte: little-endian 0x..RRGGBB.
        std::memcpy(out, image.pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.pitch),
                    static_cast<std::size_t>(image.width) * 4);
        for (int x = 0; x < image.width; ++x)
            out[x] &= 0xFFFFFF;
        out += image.width;
    }
}

SShot Shot(const CRasterImage& image)
{
    SShot shot;
    Shoot(image, &shot);
    return shot;
}

bool Near(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {16, 8, 0})
        if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > tolerance)
            return false;
    return true;
}

double Luminance(std::uint32_t rgb)
{
    auto channel = [](std::uint32_t v) {
        const double c = static_cast<double>(v & 255) / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(rgb >> 16) + 0.7152 * channel(rgb >> 8) + 0.0722 * channel(rgb);
}

// The accessibility guidelines' contrast of two colours, worked out here apart from the program's.
double Contrast(std::uint32_t a, std::uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Saturated colours far from any paper, edge or plate: one a picture.
std::uint32_t PictureColour(int i)
{
    const QColor c = QColor::fromHsv((i * 47) % 360, 255, 150 + (i * 37) % 100);
    return static_cast<std::uint32_t>(c.red()) << 16 | static_cast<std::uint32_t>(c.green()) << 8 | static_cast<std::uint32_t>(c.blue());
}

} // namespace

// Every theme's preview pages with captions of no text, a line, a line at the column's wrap point
// and one word past it, 60 to 256 characters, a paragraph, one long word and CJK text: drawn with
// and without the captions, and with and without the pictures, the pixels show that no caption
// covers a picture (each picture keeps every pixel of its colour), that no picture and no button
// covers a caption (what the captions draw is there with the pictures and the page's Back and Next
// too), that every line reads on what is under it, and that the canvas draws the page so. The
// captions are the pictures' captions (field 268), white on the black page as by default: in the
// caption fields chosen in the settings (lines under each picture), or in the places the templates
// give their own fields.
void CheckEveryTheme(bool chosenFields)
{
    CTempFolder data;
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    TestResources().dataFolder = data.Path();
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    library_fixture::CLibraryFolders folders;
    std::string templates = CTempFolder::Get(TAVELOR_DATA "/Config0/VuzaRud.cfg");
    if (chosenFields) {
        data.Put("Main.cfg", "[WebSetting]\nCheckedFields=" + std::to_string(kPropertyTitle) + ",\n");
    } else {
        const std::string from = "FieldID1=" + std::to_string(kPropertyFileName), to = "FieldID1=" + std::to_string(kPropertyTitle);
        for (std::size_t at = templates.find(from); at != std::string::npos; at = templates.find(from, at))
            templates.replace(at, from.size(), to);
    }
    folders.root.Put("config/VuzaRud.cfg", templates);
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();

    const auto sails = [](std::size_t length) {
        std::string text = "Boat";
        for (int word = 0; text.size() < length; ++word)
            text += word % 5 == 4 ? " harbour" : " sails";
        return text.substr(0, length);
    };
    std::string cjk;
    for (int i = 0; i < 12; ++i)
        cjk += "港口的帆船";
    // Rows 2 and 3 are made per theme for its column's width.
    std::vector<std::string> captions{"", "Boat 1", "", "", sails(60), sails(90), sails(120), sails(150), sails(190),
                                      sails(255), sails(256), sails(1000), "Harbour" + std::string(110, 'o') + "boats", cjk};
    std::vector<std::int32_t> ids;
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i < captions.size(); ++i) {
        colours.push_back(PictureColour(static_cast<int>(i)));
        const std::string photo = folders.root.Path("p" + std::to_string(i) + ".png");
        QImage image(i % 3 == 1 ? 240 : 320, 240, QImage::Format_RGB32);
        image.fill(QColor(static_cast<QRgb>(colours.back())));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "PNG"));
        ids.push_back(library_fixture::AddRecord(*library, photo));
    }
    g_mediaLibrary = library.get();
    struct SLibraryScope
    {
        ~SLibraryScope() { g_mediaLibrary = nullptr; }
    } scope;
    library->GetAlbumTemplates()->currentTemplate = 0;
    const auto setCaptions = [&](const std::vector<std::int32_t>& which, bool on) {
        for (std::int32_t id : which)
            library->SetFieldValue(id, kPropertyTitle, -1,
                                   on ? captions[static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin())].c_str() : "");
    };

    COutputSetupPane pane;
    pane.SetOutputKind(1);
    pane.mediaSource = [&ids] { return ids; };
    // Larger than any template, with room below the page for the rows moved down.
    const RECT place{0, 0, 1400, 1400};
    ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
    ASSERT_EQ(pane.LayoutMedia(1, 0), 1);
    COutputLayoutPane* layout = pane.LayoutPane();
    CWnd* list = pane.WebSettings()->GetDlgItem(11);
    ASSERT_NE(list, nullptr);
    CEdgeCache edges;
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    const int themes = library->GetAlbumTemplates()->GetCount();
    ASSERT_GE(themes, 12);
    for (int theme = 0; theme < themes; ++theme) {
        if (theme > 0)
            list->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        ASSERT_EQ(library->GetAlbumTemplates()->currentTemplate, theme);
        CAlbumPageList* pages = layout->Pages();
        ASSERT_GT(pages->GetSize(), 0);
        // The pages keep their template's shape, where its buttons and its paper have their places.
        const CAlbumTemplate* shape = library->GetAlbumTemplates()->GetAt(theme);
        ASSERT_NE(shape, nullptr);
        EXPECT_NEAR(static_cast<double>(pages->GetPage(0)->width) / pages->GetPage(0)->height,
                    static_cast<double>(shape->width) / shape->height, 0.01)
            << "theme " << theme;
        // The words that fill the column of the third picture up to its wrap point, and those a word
        // longer for the fourth.
        const CPageItem* third = nullptr;
        for (int p = 0; p < pages->GetSize() && !third; ++p)
            for (const auto& item : pages->GetPage(p)->items)
                if (item->mediaId == ids[2])
                    third = item.get();
        ASSERT_NE(third, nullptr);
        // A template without caption places (Nine) shows none.
        const int column = third->fields.empty() ? 200 : third->fields.front().rect.right - third->fields.front().rect.left;
        std::string fits = "Boat", longer;
        for (int word = 0;; ++word) {
            longer = fits + (word % 5 == 4 ? " harbour" : " sails");
            if (WrapText(longer, font, column).size() > 1)
                break;
            fits = longer;
        }
        captions[2] = fits;
        captions[3] = longer;
        setCaptions(ids, true);

        // The canvas shows the page of the caption of 255 bytes as the presenter draws it, rows moved
        // down where a caption needs the room, and a click at the foot of a picture where the canvas
        // shows it hits that picture.
        int longPage = 0;
        for (int p = 0; p < pages->GetSize(); ++p)
            for (const auto& item : pages->GetPage(p)->items)
                if (item->mediaId == ids[9])
                    longPage = p;
        CAlbumPageCanvas* canvas = layout->GetCanvas();
        ASSERT_NE(canvas, nullptr);
        ASSERT_EQ(canvas->ShowPage(longPage, 0), 1);
        RECT client{};
        canvas->GetClientRect(&client);
        const RECT at = canvas->PageRect();
        ASSERT_GT(at.right, at.left);
        CRasterImage onCanvas(client.right, client.bottom, 32), expected(client.right, client.bottom, 32);
        {
            CPagePresenter presenter(pages->GetPage(longPage), 0);
            presenter.SetPageRect(at);
            presenter.SetOverlaySelection(CPagePresenter::OverlaySelectionOf(longPage, pages->GetSize()));
            SPageDrawArgs args;
            args.webLook = 1;
            args.edges = &edges;
            FillImageRect(&expected, 0, 0, expected.width, expected.height, 0x000000);
            const RECT paper = canvas->PaperRect();
            if (paper.right > paper.left)
                FillImageRect(&expected, paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top, 0xFFFFFF);
            presenter.Draw(nullptr, &expected, args);
        }
        // That presenter took the page's items from the canvas's: the canvas makes its own again.
        canvas->ResetCells();
        ASSERT_EQ(canvas->ShowPage(longPage, 0), 1);
        canvas->DrawPage(&onCanvas);
        const SShot canvasShot = Shot(onCanvas);
        // The same pixels, a picture scaled by the canvas's display a step apart at most.
        const SShot drawn = Shot(expected);
        EXPECT_TRUE(std::equal(drawn.pixels.begin(), drawn.pixels.end(), canvasShot.pixels.begin(),
                               [](std::uint32_t a, std::uint32_t b) { return Near(a, b, 2); }))
            << "theme " << theme << ": the canvas draws another page";
        // Beside and below the page the album's background colour, as around the written page: no
        // paper beyond the page.
        for (const POINT beside : {POINT{at.right + 2, at.top + 20}, POINT{at.left + 20, at.bottom + 2}})
            if (beside.x < canvasShot.width && beside.y < canvasShot.height) {
                EXPECT_EQ(canvasShot.At(beside.x, beside.y), 0x000000u) << "theme " << theme << " at " << beside.x << "," << beside.y;
            }
        const CPageLayout* shownPage = pages->GetPage(longPage);
        const std::size_t count = shownPage->items.size();
        std::vector<std::uint32_t> itemColours;
        for (const auto& item : shownPage->items)
            itemColours.push_back(colours[static_cast<std::size_t>(std::find(ids.begin(), ids.end(), item->mediaId) - ids.begin())]);
        std::vector<long> sumX(count, 0), found(count, 0), foot(count, -1);
        for (int y = 0; y < canvasShot.height; ++y)
            for (int x = 0; x < canvasShot.width; ++x)
                for (std::size_t i = 0; i < count; ++i)
                    if (Near(canvasShot.At(x, y), itemColours[i], 3)) {
                        sumX[i] += x, ++found[i], foot[i] = y;
                        break;
                    }
        for (std::size_t i = 0; i < count; ++i) {
            if (found[i] == 0)
                continue; // below the window
            int hitPage = -1, hitItem = -1, kind = -1;
            canvas->HitTest(static_cast<int>(sumX[i] / found[i]), static_cast<int>(foot[i]), &hitPage, &hitItem, &kind);
            EXPECT_EQ(hitItem, static_cast<int>(i)) << "theme " << theme << ": a click on picture " << i;
        }

        std::unique_ptr<CImageBase> paper;
        auto target = std::make_unique<CRasterImage>(1, 1, 32);
        SShot all, words, bare, pictures, buttons;
        for (int p = 0; p < pages->GetSize(); ++p) {
            SCOPED_TRACE("theme " + std::to_string(theme) + ", page " + std::to_string(p));
            CPageLayout* page = pages->GetPage(p);
            std::vector<std::int32_t> shown;
            for (const auto& item : page->items)
                shown.push_back(item->mediaId);
            // The page drawn as the canvas draws it, with room below it for the rows moved down; without
            // its buttons, which the captions move too. One presenter draws it four times, on the
            // paper the page before read.
            CPagePresenter presenter(page, 0);
            presenter.SetBackground(std::move(paper));
            presenter.SetPageRect(RECT{0, 0, page->width, page->height});
            presenter.SetOverlaySelection(4);
            const auto draw = [&](bool withCaptions, bool withPictures, SShot* shot) {
                setCaptions(shown, withCaptions);
                SPageDrawArgs args;
                args.webLook = 1;
                args.edges = withPictures ? &edges : nullptr; // no edge cache draws no picture
                if (target->width != page->width || target->height != page->height * 2)
                    target = std::make_unique<CRasterImage>(page->width, page->height * 2, 32);
                // Black, the page colour.
                std::memset(target->pixels, 0, static_cast<std::size_t>(target->pitch) * static_cast<std::size_t>(target->height));
                presenter.Draw(nullptr, target.get(), args);
                Shoot(*target, shot);
            };
            draw(true, true, &all), draw(true, false, &words), draw(false, false, &bare), draw(false, true, &pictures);
            presenter.SetOverlaySelection(CPagePresenter::OverlaySelectionOf(p, pages->GetSize()));
            draw(true, true, &buttons);
            setCaptions(shown, true);
            paper = presenter.TakeBackground();

            // Each picture keeps every pixel of its colour: no caption lies over it.
            std::vector<std::uint32_t> pageColours;
            for (std::int32_t id : shown)
                pageColours.push_back(colours[static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin())]);
            const auto count = [&](const SShot& shot) {
                std::vector<long> counts(pageColours.size(), 0);
                for (std::uint32_t c : shot.pixels)
                    for (std::size_t k = 0; k < pageColours.size(); ++k)
                        if (Near(c, pageColours[k], 3)) {
                            ++counts[k];
                            break;
                        }
                return counts;
            };
            const std::vector<long> alone = count(pictures), together = count(all);
            for (std::size_t k = 0; k < shown.size(); ++k) {
                EXPECT_GT(alone[k], 100) << "picture " << shown[k] << " is drawn";
                EXPECT_EQ(together[k], alone[k]) << "picture " << shown[k] << " has a caption over it";
            }
            // What the captions draw (their text and plates) is all there over the pictures too.
            int covered = 0, underButtons = 0;
            std::vector<bool> caption(words.pixels.size(), false);
            for (std::size_t i = 0; i < words.pixels.size(); ++i)
                if (words.pixels[i] != bare.pixels[i]) {
                    caption[i] = true;
                    covered += all.pixels[i] != words.pixels[i];
                    underButtons += buttons.pixels[i] != all.pixels[i];
                }
            EXPECT_EQ(covered, 0) << "caption pixels under a picture";
            // And with the page's buttons (its Back and Next) too.
            EXPECT_EQ(underButtons, 0) << "caption pixels under a button";
            // Each line reads on its backdrop: around each run of a caption's letters in a row, what is
            // not of the letters' own colour (their plate, or the page where they need none).
            int unreadable = 0;
            const auto letter = [&](int x, int y) { return Near(all.At(x, y), 0xFFFFFF, 80); };
            for (int y = 0; y < all.height; ++y) {
                for (int x = 0; x < all.width;) {
                    if (!caption[static_cast<std::size_t>(y * all.width + x)]) {
                        ++x;
                        continue;
                    }
                    // A run of caption pixels, gaps narrower than a letter joined.
                    int last = x;
                    bool letters = false;
                    for (int end = x; end < all.width && end - last < 6; ++end)
                        if (caption[static_cast<std::size_t>(y * all.width + end)])
                            last = end, letters = letters || letter(end, y);
                    if (letters) {
                        std::vector<std::uint32_t> under;
                        int box = 0;
                        for (int v = std::max(0, y - 4); v <= std::min(all.height - 1, y + 4); ++v)
                            for (int u = std::max(0, x - 3); u <= std::min(all.width - 1, last + 3); ++u, ++box)
                                if (!letter(u, v))
                                    under.push_back(all.At(u, v));
                        if (under.size() * 3 < static_cast<std::size_t>(box)) {
                            ++unreadable; // the letters stand on their own colour
                        } else {
                            std::array<std::vector<int>, 3> channels;
                            for (std::uint32_t c : under)
                                for (int k = 0; k < 3; ++k)
                                    channels[static_cast<std::size_t>(k)].push_back(static_cast<int>((c >> (16 - 8 * k)) & 255));
                            std::uint32_t median = 0;
                            for (int k = 0; k < 3; ++k) {
                                auto& v = channels[static_cast<std::size_t>(k)];
                                std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
                                median |= static_cast<std::uint32_t>(v[v.size() / 2]) << (16 - 8 * k);
                            }
                            unreadable += Contrast(0xFFFFFF, median) < 4.5;
                        }
                    }
                    x = last + 1;
                }
            }
            EXPECT_EQ(unreadable, 0) << "caption rows on a backdrop they do not read on";
        }
    }
    pane.DestroyWindow();
}

TEST(WebAlbumPreview, CaptionsInTheTemplatesPlacesStayClearOfOtherPicturesAndRead) { CheckEveryTheme(false); }

TEST(WebAlbumPreview, CaptionsInTheChosenFieldsStayClearOfOtherPicturesAndRead) { CheckEveryTheme(true); }
