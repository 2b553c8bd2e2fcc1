/*
 * Follows pictures from a list of media to paper and to the album preview: measuring a printer's
 * page, laying out cells, rendering a page as a raster, and printing it to a PDF that poppler
 * renders back for comparison by pixel. Helpers write bitmaps, run command-line tools and read
 * what they made, while the fixtures hold a page list shared by the print job or the canvases
 * under test. The later tests drive the whole output pane, which is configured before it is
 * created and laid out before it prints. The printer list, resource folders, skin folder and
 * g_mediaLibrary are global, so a test sets what it needs first, and those that override the
 * printers or set the library pointer clear them at the end.
 */
#include "Main/publish/OutputSetupPane.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/publish/web/WebSettingsPane.h"
#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/windows/Screen.h"
#include "Main/publish/output/SizeSettingsPanes.h"
#include "Main/publish/output/LayoutPageCanvas.h"
#include "Main/publish/output/OutputLayoutPane.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/publish/album/EdgeCache.h"
#include "Main/publish/album/PagePresenter.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/print/CustomSizeDlg.h"
#include "Main/publish/print/PagePrinting.h"
#include "Main/publish/print/PrintSettingsPane.h"
#include "Main/publish/print/PrinterDevice.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/print/Printer.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A 32-bit BMP of w x h pixels, each the colour pixel(x, y) gives (0xRRGGBB, top row y = 0).
template <typename Pixel>
void WriteBmp32(const std::string& path, int w, int h, Pixel pixel)
{
    std::ofstream out(path, std::ios::binary);
    // The two writers copy an integer's bytes as they lie in memory, which on a little-endian
    // machine is the byte order a BMP file has.
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("BM", 2);
    // The file header gives the whole size, a reserved zero and the offset of the pixels: 14 bytes
    // of file header and 40 of info header make 54. A 4 x 4 picture is thus 54 + 64 = 118 bytes
    // long.
    u32(54 + w * h * 4), u32(0), u32(54);
    // A positive height in the info header means that rows are stored from the bottom up.
    // Four-byte pixels fill each row to a multiple of four, so the rows need no padding.
    u32(40), u32(w), u32(h), u16(1), u16(32), u32(0), u32(w * h * 4), u32(2835), u32(2835), u32(0), u32(0);
    // Rows are written last to first while pixel() is still asked with y = 0 at the top. A colour
    // 0xRRGGBB written low byte first gives blue, green, red, the order a BMP pixel has.
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x)
            u32(pixel(x, y));
}

// Returns just the standard output of the command. Error output is not captured and the exit
// status is dropped, so a tool that fails shows up as an empty text here or as a file that the
// caller then can't read.
std::string Shell(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // A line longer than the buffer arrives in pieces of up to 511 characters, which are
        // joined again by appending them.
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Finds a field in pdfinfo's "key: value" lines. The colon belongs to the match, so "Page" does
// not find the "Pages:" line. A missing field and an empty value both give an empty string.
std::string InfoField(const std::string& info, const std::string& key)
{
    std::istringstream lines(info);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0) {
            // The search starts after the colon and skips the padding: for "Pages" it begins at
            // index 6, so "Pages:          6" yields "6".
            const auto from = line.find_first_not_of(' ', key.size() + 1);
            return from == std::string::npos ? "" : line.substr(from);
        }
    return "";
}

// A page poppler rendered (pdftoppm's binary PPM): its size and its red, green, blue bytes.
bool ReadRenderedPage(const std::string& path, int* w, int* h, std::vector<unsigned char>* rgb)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int max = 0;
    in >> magic >> *w >> *h >> max;
    // One whitespace byte separates the header from the pixels, and the extraction above stops in
    // front of it. Left unread, it would shift each colour by one byte.
    in.get();
    if (!in || magic != "P6" || *w <= 0 || *h <= 0)
        return false;
    rgb->assign(static_cast<std::size_t>(*w) * static_cast<std::size_t>(*h) * 3, 0);
    in.read(reinterpret_cast<char*>(rgb->data()), static_cast<std::streamsize>(rgb->size()));
    // A file with fewer bytes than its header promises sets the stream's fail bit, so it returns
    // false although the vector already has its full size.
    return static_cast<bool>(in);
}

// A photo of one colour, w x h, added to the library.
MediaId AddPlainPhoto(library_fixture::CLibraryFolders& folders, CMediaLibrary& library, const std::string& name, int w,
                      int h, const QColor& colour)
{
    const std::string photo = folders.root.Path(name);
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    // A picture that can't be written gives -1, which the callers' check for an id of at least 0
    // turns into a test failure. Quality 95 keeps the plain colour close enough for the colour
    // thresholds used later.
    if (!image.save(QString::fromStdString(photo), "JPEG", 95))
        return -1;
    return library_fixture::AddRecord(library, photo);
}

// The print workspace over the program's skin and the PDF printer, with the data folder and the
// program's thumbnail layouts there.
void UsePrintWorkspaceData(const CTempFolder& data)
{
    // These globals have to be in place before a pane is created, since its skin rectangles and
    // its layouts come from these folders.
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    TestResources().dataFolder = data.Path();
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    // With no other names in the list the PDF printer is the one left to choose, so a test doesn't
    // depend on the printers of the machine it runs on.
    OverridePrinterList({}, kPdfPrinterName);
    // This form of copy_file throws when the target exists already, so the function can be used
    // once for a data folder.
    std::filesystem::copy_file(TAVELOR_DATA "/Config0/layout.cfg", data.Path("layout.cfg"));
}

// Pictures are read through the program's library while it lives.
struct SProgramLibrary
{
    // The pointer is borrowed. Declare this object after the library it names, so that it is
    // destroyed first and the global is null before the library goes, also when a failed ASSERT
    // leaves the test early.
    explicit SProgramLibrary(CMediaLibrary* library) { g_mediaLibrary = library; }
    ~SProgramLibrary() { g_mediaLibrary = nullptr; }
};

TEST(PrinterDeviceTest, PageInfoRules)
{
    OverridePrinterList({"Office", "Photo"}, "Photo");
    CPrinterDevice device;
    std::vector<std::string> names;
    EXPECT_EQ(device.GetPrinters(&names), 3) << "the two printers and the PDF printer";
    EXPECT_EQ(device.GetPrinterIndex(), 1);
    // An unknown name is refused and leaves the selection as it was. A known one is found whatever
    // its case, as "office" for "Office" shows, and is then reported in its listed spelling.
    EXPECT_FALSE(device.SelectPrinter("Nowhere"));
    EXPECT_EQ(device.PrinterName(), "Photo");
    EXPECT_TRUE(device.SelectPrinter("office"));
    EXPECT_EQ(device.PrinterName(), "Office");

    SPrinterPage raw;
    raw.printableWidth = 2400, raw.printableHeight = 3300, raw.dpiX = 0, raw.dpiY = 1;
    device.UpdatePageInfo(raw);
    // GetPageInfo fills eight numbers: the paper's width and height at 0 and 1, the resolution at
    // 6 and 7, and between them the offsets and extents of the printable area, across at 2 and 4,
    // down at 3 and 5.
    int info[8];
    device.GetPageInfo(info);
    EXPECT_EQ(info[0], 2400) << "no paper size: the printable size";
    EXPECT_EQ(info[1], 3300);
    // The resolution of 0 given above is raised to 1, and the 1 stays, so code that divides by the
    // resolution gets no zero.
    EXPECT_EQ(info[6], 1);
    EXPECT_EQ(info[7], 1);
    raw = SPrinterPage{};
    device.UpdatePageInfo(raw);
    device.GetPageInfo(info);
    EXPECT_EQ(info[0], 1) << "a paper of at least 1 pixel";

    // Values out of range are ignored and not clamped: after 5, neither 100 nor 0 changes the
    // count.
    device.SetCopies(5);
    device.SetCopies(100);
    device.SetCopies(0);
    EXPECT_EQ(device.GetCopies(), 5);
    // The override outlives the device, so it is emptied here for the tests that follow.
    OverridePrinterList({}, "");
}

TEST(PrinterDeviceTest, PdfPrinterMeasuresQtsPageLayout)
{
    OverridePrinterList({}, kPdfPrinterName);
    CPrinterDevice device;
    const struct
    {
        int paper;
        int dpi;
        double wInch, hInch;
    } cases[] = {{kPaperA4, 300, 8.27, 11.69}, {kPaperA4, 600, 8.27, 11.69}, {kPaperLetter, 300, 8.5, 11}, {kPaperLetter, 600, 8.5, 11}};
    for (const auto& c : cases) {
        device.SetPaper(c.paper, c.dpi);
        int info[8];
        device.GetPageInfo(info);
        EXPECT_EQ(info[6], c.dpi);
        // The tolerance is a fiftieth of an inch whatever the resolution. A4 at 300 dpi is
        // expected at 8.27 * 300 = 2481 pixels across, give or take 6, and letter at 8.5 * 300 =
        // 2550.
        EXPECT_NEAR(info[0], c.wInch * c.dpi, c.dpi * 0.02) << c.paper << " at " << c.dpi;
        EXPECT_NEAR(info[1], c.hInch * c.dpi, c.dpi * 0.02);
        EXPECT_LE(info[2] + info[4], info[0]) << "the printable area lies on the paper";
        EXPECT_LE(info[3] + info[5], info[1]);
        device.SetOrientation(0);
        int turned[8];
        device.GetPageInfo(turned);
        EXPECT_EQ(turned[0], info[1]) << "landscape turns the paper";
        // The device keeps its orientation, so it is set upright again before the next paper is
        // measured against upright sizes.
        device.SetOrientation(1);
    }
    OverridePrinterList({}, "");
}

TEST(PrintSettingsTest, PictureSizesFitThePage)
{
    // The shorter side decides here: 8 is more than 7.9, although the longer side of 10 would go
    // into 10.5.
    EXPECT_FALSE(PictureFitsPage(8, 10, 7.9, 10.5));
    EXPECT_TRUE(PictureFitsPage(5, 7, 7.5, 10));
    // The order of the sides makes no difference: this is the picture of the line above with its
    // sides exchanged, and it gets the same answer.
    EXPECT_TRUE(PictureFitsPage(7, 5, 7.5, 10));
    EXPECT_FALSE(PictureFitsPage(7.5, 10, 7.5, 10)) << "a side equal to the page's shorter side does not fit";
}

// The text is read as a number, held between the two limits and shown with at most two decimals
// and no trailing zeros, so "4.256" becomes "4.26" and the lower limit reads "0.3". Text that is
// no number ends at the lower limit.
TEST(PrintSettingsTest, CustomSizeClamps)
{
    EXPECT_EQ(FormatCustomSize(ClampCustomSize("0.1", 0.3, 7.5)), "0.3");
    EXPECT_EQ(FormatCustomSize(ClampCustomSize("12", 0.3, 7.5)), "7.5");
    EXPECT_EQ(FormatCustomSize(ClampCustomSize("4.256", 0.3, 7.5)), "4.26");
    EXPECT_EQ(FormatCustomSize(ClampCustomSize("abc", 0.3, 7.5)), "0.3");
}

TEST(PrintSettingsTest, ViewModesAndCopies)
{
    CTempFolder data;
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    TestResources().dataFolder = data.Path();
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    OverridePrinterList({}, kPdfPrinterName);
    std::vector<int> layouts;
    CPrintSettingsPane pane(2);
    // The callback stores into a vector declared before the pane, so the vector outlives whatever
    // the pane may still report.
    pane.onRelayout = [&](int mode, int) { layouts.push_back(mode); };
    ASSERT_TRUE(pane.Create(nullptr, RECT{0, 0, 230, 500}));
    EXPECT_TRUE(pane.HasSizeChoice(407));
    EXPECT_EQ(pane.GetSizeChoice(), 401);
    int w = 0, h = 0;
    pane.GetPictureSize(&w, &h);
    EXPECT_EQ(w, 630) << "2.1 inches at 300 dpi";
    // 840 pixels are 2.8 inches at the same 300 dpi.
    EXPECT_EQ(h, 840);
    // Changing the mode narrows the list of sizes but keeps a chosen size that the new mode still
    // offers: 407 goes, 401 stays. The relayout callback is told the new mode.
    pane.SelectViewMode(1);
    EXPECT_FALSE(pane.HasSizeChoice(407)) << "the whole page is for single pictures only";
    EXPECT_EQ(pane.GetSizeChoice(), 401);
    EXPECT_EQ(pane.GetMode(), 1);
    EXPECT_EQ(layouts.back(), 1);
    pane.SelectViewMode(0);
    EXPECT_FALSE(pane.HasSizeChoice(401));
    // Mode 0 offers no sizes, so the width comes back as 0 and not as the one chosen in the mode
    // before.
    pane.GetPictureSize(&w, &h);
    EXPECT_EQ(w, 0);
    pane.SetCopies(3);
    pane.SetCopies(100);
    EXPECT_EQ(pane.GetCopies(), 3) << "100 copies are refused";
    pane.DestroyWindow();
    OverridePrinterList({}, "");
}

TEST(PagePrintingTest, RenderSizeAndGrids)
{
    int m = 0, l = 0;
    // The longer side is held to 3072 and the shorter one scaled with it: 4800 * 3072 / 6600 =
    // 2234.2, cut to 2234. A page of 2000 x 3000 is under the limit and keeps its size.
    PrintRenderSize(4800, 6600, &m, &l);
    EXPECT_EQ(m, 2234);
    EXPECT_EQ(l, 3072);
    PrintRenderSize(2000, 3000, &m, &l);
    EXPECT_EQ(m, 2000);
    EXPECT_EQ(l, 3000);

    // A landscape letter page at 300 dpi, 4 x 6 inch pictures, at factor 0.1.
    SPrintGeometry geometry{3150, 2400, 3300, 2550, 75, 75, 1200, 1800};
    SPaperFit fit;
    // At factor 0.1 the picture of 1200 x 1800 becomes a cell of 120 x 180. On 400 x 260 an
    // upright cell fits 3 across and 1 down, a turned one of 180 x 120 fits 2 across and 2 down,
    // so turning wins with 4 against 3.
    fit.factor = 0.1, fit.printableWidth = 400, fit.printableHeight = 260;
    std::unique_ptr<CAlbumTemplate> grid = BuildPrintGrid(1, geometry, fit);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->slotList.size(), 4u) << "turned, four fit (upright only three would)";
    EXPECT_EQ(grid->slotList[0]->frame.Width(), 180);
    // On 315 x 240 the upright cell fits 2 across and 1 down, the turned one 1 across and 2 down.
    // Both give two, and a tie must not turn the picture.
    fit.printableWidth = 315, fit.printableHeight = 240;
    grid = BuildPrintGrid(1, geometry, fit);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->slotList[0]->frame.Width(), 120) << "as many either way: kept upright";
    EXPECT_EQ(grid->slotList[0]->edgeType, kEdgeNone);

    geometry.pictureWidth = 0;
    grid = BuildPrintGrid(2, geometry, fit);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->slotList.size(), 1u);
    EXPECT_EQ(grid->slotList[0]->frame.Width(), 315) << "size 0: one cell over the printable area";
    EXPECT_EQ(grid->slotList[0]->frame.Height(), 240);
}

// A contact-sheet cell of a wide red photo with its file name under it: fitted, the photo leaves
// white above and below it; cropped to fill, it covers the square; the caption line holds text.
TEST(PagePrintingTest, CropAndCaptionLinesOnThePrintedPage)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    const MediaId id = AddPlainPhoto(folders, *library, "wide.jpg", 400, 200, QColor(220, 30, 30));
    ASSERT_GE(id, 0);
    // Declared after the library, so that the global pointer is cleared before the library is
    // destroyed.
    SProgramLibrary programLibrary(library.get());
    const int nameField = kPropertyFileName;
    std::string name;
    ASSERT_TRUE(library->GetFieldText(id, nameField, 0, name) && !name.empty()) << "the caption has a text";

    // One 200 x 200 picture on a printable area of 200 x 230: its caption line adds 17 below.
    SPrintGeometry geometry{200, 230, 200, 230, 0, 0, 200, 200};
    SPaperFit fit;
    // With a factor of 1, page units and raster pixels are the same, so the rectangles checked
    // below can be used as pixel positions in the rendered page. The cell needs 200 + 17 = 217 of
    // the 230 available in height.
    fit.factor = 1, fit.paperWidth = 200, fit.paperHeight = 230, fit.printableWidth = 200, fit.printableHeight = 230;
    std::unique_ptr<CAlbumTemplate> grid = BuildPrintGrid(1, geometry, fit, {nameField});
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->slotList.size(), 1u);
    const CPageItem& slot = *grid->slotList[0];
    EXPECT_EQ(slot.picture, (SPageRect{0, 0, 200, 200}));
    ASSERT_EQ(slot.fields.size(), 1u);
    EXPECT_EQ(slot.fields[0].rect, (SPageRect{0, 200, 200, 200 + kPrintCaptionLine}));
    EXPECT_EQ(slot.frame.Height(), 200 + kPrintCaptionLine);
    EXPECT_TRUE(BuildPrintGrid(2, geometry, fit, {nameField})->slotList[0]->fields.empty()) << "single pictures have no captions";

    CAlbumPageList pages;
    pages.Fill({id}, grid.get(), 1);
    CEdgeCache edges;
    // Pixels are 0xRRGGBB. The limits are wide because JPEG and scaling move the photo's 220, 30,
    // 30 by a few levels.
    auto red = [](std::uint32_t c) { return ((c >> 16) & 0xFF) > 150 && ((c >> 8) & 0xFF) < 90; };
    auto white = [](std::uint32_t c) { return (c & 0xFF) > 240 && ((c >> 8) & 0xFF) > 240 && ((c >> 16) & 0xFF) > 240; };
    // Counts the dark pixels in the band under the picture by their lowest byte, blue. Red photo
    // pixels would count as dark too, so the band has to begin exactly where the picture ends, at
    // row 200.
    auto inkInCaption = [](CRasterImage* page) {
        int ink = 0;
        for (int y = 200; y < 200 + kPrintCaptionLine; ++y)
            for (int x = 0; x < 200; ++x)
                ink += (GetPixelColor(page, x, y) & 0xFF) < 128 ? 1 : 0;
        return ink;
    };
    // Fitted into the 200 x 200 square, the 400 x 200 photo is 200 x 100 and covers rows 50 to
    // 149: row 100 is red and row 10 white. Cropped to fill, it covers both rows.
    for (int fill : {0, 1}) {
        std::unique_ptr<CRasterImage> page = RenderPrintPage(pages.GetPage(0), 200, 230, 0, 0, fill, library.get(), &edges);
        ASSERT_TRUE(page);
        EXPECT_TRUE(red(GetPixelColor(page.get(), 100, 100))) << "fill " << fill;
        if (fill)
            EXPECT_TRUE(red(GetPixelColor(page.get(), 100, 10))) << "cropped: the photo fills its square";
        else
            EXPECT_TRUE(white(GetPixelColor(page.get(), 100, 10))) << "fitted: white above the photo";
        EXPECT_GT(inkInCaption(page.get()), 10) << "the file name is printed under the photo";
    }

    // Printed larger than the screen's 400 x 300 preview, a photo of fine detail keeps it: a
    // checkerboard of 8-pixel squares printed at half its size stays black and white.
    const std::string detail = folders.root.Path("detail.jpg");
    QImage board(1200, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 1200; ++x)
            board.setPixel(x, y, ((x / 8 + y / 8) % 2) ? 0xFFFFFFu : 0xFF000000u);
    ASSERT_TRUE(board.save(QString::fromStdString(detail), "JPEG", 95));
    CAlbumPageList boards;
    boards.Fill({library_fixture::AddRecord(*library, detail)}, grid.get(), 1);
    // The page is rendered at three times its 200 x 230 units, so the square is 600 x 600 and the
    // fitted photo 600 x 300, in rows 150 to 449. Its 8-pixel squares come out 4 pixels wide,
    // detail that an enlarged small preview would blur to grey.
    std::unique_ptr<CRasterImage> page = RenderPrintPage(boards.GetPage(0), 600, 690, 0, 0, 0, library.get(), &edges);
    ASSERT_TRUE(page);
    int pure = 0, all = 0;
    // The sampled window lies well inside the photo, so neither its edges nor the white around it
    // add to the count.
    for (int y = 200; y < 400; ++y)
        for (int x = 100; x < 500; ++x, ++all) {
            const int grey = static_cast<int>((GetPixelColor(page.get(), x, y) >> 8) & 0xFF);
            pure += grey < 50 || grey > 205 ? 1 : 0;
        }
    // The window has 200 * 400 = 80000 pixels, of which more than 68000 must be nearly black or
    // nearly white. The rest allows for soft edges between the squares.
    EXPECT_GT(pure * 100, all * 85) << pure << " of " << all << " pixels black or white";
}

// Three pages of one picture each, coloured red, green and blue.
class PrintToPdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
        tmpl.width = 200, tmpl.height = 260, tmpl.mediaNumber = 1;
        auto slot = std::make_unique<CPageItem>();
        slot->frame = {0, 0, 200, 260};
        slot->ApplyLayoutMode(0, 0);
        slot->edgeType = kEdgeNone;
        tmpl.slotList.push_back(std::move(slot));
        // The slot has to be in the template before this call, which spreads the three media over
        // its single slot and so makes three pages.
        pages.Fill({1, 2, 3}, &tmpl, 1);
    }
    // Prints the three pages and returns the path of the PDF whatever the result, so that a caller
    // can also check that no file was left. The job is local to this function, so it is gone
    // before the caller opens the document.
    std::string Print(int copies, const PrintProgress& progress, ePrintResult* result)
    {
        SPrinterSetup setup;
        setup.printer = kPdfPrinterName;
        setup.resolution = 100;
        setup.paper = kPaperLetter;
        setup.outputFile = folder.Path("pages.pdf");
        SPrinterPage page;
        // The page is measured with the same setup the job gets, so the pictures are rendered for
        // the area the job prints on.
        EXPECT_TRUE(MeasurePrinterPage(setup, &page));
        CPrintJob job(setup);
        // Without a library the pictures are drawn as the page backgrounds of the colours.
        *result = PrintColouredPages(&job, page.printableWidth, page.printableHeight, copies, progress);
        return setup.outputFile;
    }
    // Each page gets its bitmap as a background path, so the files are written before the pages
    // are printed. The null library passed on means that the media ids 1 to 3 bring no photos of
    // their own.
    ePrintResult PrintColouredPages(CPrintJob* job, int w, int h, int copies, const PrintProgress& progress)
    {
        const std::uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        for (int i = 0; i < 3; ++i) {
            const std::string file = folder.Path("bg" + std::to_string(i) + ".bmp");
            WriteBmp(file, colours[i]);
            pages.GetPage(i)->background = file;
        }
        return PrintPageList(pages, job, "test", w, h, copies, 0, 0, 0, nullptr, progress);
    }
    // A 4 x 4 picture: the colour, with its top-left quarter black and its bottom-right white.
    static void WriteBmp(const std::string& path, std::uint32_t rgb)
    {
        // The black and the white quarter lie at opposite corners, so a page printed upside down
        // or mirrored differs from its reference and not just one of the wrong colour.
        WriteBmp32(path, 4, 4, [rgb](int x, int y) { return x < 2 && y < 2 ? 0u : x >= 2 && y >= 2 ? 0xFFFFFFu : rgb; });
    }
    CTempFolder folder;
    // The page list is filled with this template's address, so the template is declared first and
    // is destroyed after the list.
    CAlbumTemplate tmpl;
    CAlbumPageList pages;
};

TEST_F(PrintToPdfTest, CopiesRepeatEachPageInOrder)
{
    // Starting from the opposite of the expected result keeps the test from passing when the
    // result is never set.
    ePrintResult result = ePrintFailed;
    const std::string pdf = Print(2, {}, &result);
    ASSERT_EQ(result, ePrintDone);
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    EXPECT_EQ(InfoField(info, "Pages"), "6") << info << " two copies of three pages, each once";
    // PDF sizes are in points, 72 to the inch: 8.5 * 72 = 612 and 11 * 72 = 792.
    EXPECT_NE(InfoField(info, "Page size").find("612 x 792"), std::string::npos) << info;
    // Each page rendered: the middle pixel's colour says which page it is.
    Shell("pdftoppm -r 10 '" + pdf + "' '" + folder.Path("p") + "'");
    // Copies are not collated: both copies of a page come out before the next page, and not the
    // whole set twice, which would read RGBRGB.
    const char expected[] = "RRGGBB";
    for (int i = 0; i < 6; ++i) {
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        // pdftoppm numbers its files from 1 and pads the number to the width of the page count, so
        // with six pages the names have a single digit.
        ASSERT_TRUE(ReadRenderedPage(folder.Path("p-" + std::to_string(i + 1) + ".ppm"), &w, &h, &rgb)) << "page " << i + 1;
        // The bottom-left quarter of each page carries its colour.
        const std::size_t centre = static_cast<std::size_t>((3 * h / 4 * w + w / 4) * 3);
        // The channel of the page's colour must be bright and the next one dark. The second check
        // matters because white paper would pass the first one for each colour.
        const int channel = expected[i] == 'R' ? 0 : expected[i] == 'G' ? 1 : 2;
        EXPECT_GT(rgb[centre + static_cast<std::size_t>(channel)], 200) << "page " << i + 1;
        EXPECT_LT(rgb[centre + static_cast<std::size_t>((channel + 1) % 3)], 60) << "page " << i + 1;
    }
}

// Each printed page, rendered back by poppler at 50 dpi, against the program's own picture of the
// page over the printable area.
TEST_F(PrintToPdfTest, PrintedPagesMatchThePagePictures)
{
    ePrintResult result = ePrintFailed;
    const std::string pdf = Print(1, {}, &result);
    ASSERT_EQ(result, ePrintDone);
    SPrinterSetup setup;
    // These values have to match those in Print(), or the measured area and offsets would belong
    // to another page than the one in the PDF.
    setup.printer = kPdfPrinterName, setup.resolution = 100, setup.paper = kPaperLetter;
    SPrinterPage page;
    ASSERT_TRUE(MeasurePrinterPage(setup, &page));
    Shell("pdftoppm -r 50 '" + pdf + "' '" + folder.Path("q") + "'");
    CEdgeCache edges;
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CRasterImage> reference =
            RenderPrintPage(pages.GetPage(i), page.printableWidth, page.printableHeight, 0, 0, 0, nullptr, &edges);
        ASSERT_TRUE(reference);
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRenderedPage(folder.Path("q-" + std::to_string(i + 1) + ".ppm"), &w, &h, &rgb));
        // Both at half the printing resolution: each rendered pixel is a 2 x 2 block of the reference.
        double error = 0;
        long count = 0;
        // The offsets are in printing pixels at 100 dpi and the rendered page has 50 dpi, so they
        // are halved to find where the printable area begins in it.
        const int ox = page.offsetX / 2, oy = page.offsetY / 2;
        // The outermost rendered pixel on each side is skipped, as halving the offsets with whole
        // numbers can miss the true edge by half a pixel.
        for (int y = 1; y + 1 < page.printableHeight / 2; ++y)
            for (int x = 1; x + 1 < page.printableWidth / 2; ++x) {
                const unsigned char* p = &rgb[static_cast<std::size_t>(((y + oy) * w + x + ox) * 3)];
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx) {
                            const std::uint32_t v = GetPixelColor(reference.get(), 2 * x + dx, 2 * y + dy);
                            // The shift picks red, green and blue from 0xRRGGBB for c = 0, 1 and
                            // 2, the order in which the PPM stores its bytes.
                            sum += (v >> (16 - 8 * c)) & 0xFF;
                        }
                    const double d = sum / 4 - p[c];
                    error += d * d;
                    ++count;
                }
            }
        // The peak signal-to-noise ratio in decibels. The limit of 30 below allows a mean squared
        // error of 65025 / 1000, about 65, or roughly 8 levels per channel. The tiny lower bound
        // on the error avoids dividing by zero when both pictures are identical.
        const double psnr = 10 * std::log10(255.0 * 255.0 / std::max(error / static_cast<double>(count), 1e-9));
        EXPECT_GE(psnr, 30) << "page " << i + 1;
    }
}

// An art album page with a wide paper texture and a red title, printed to PDF and rendered back by
// poppler, against the album view's own picture of the page (the presenter drawing it at its size):
// block by block the two agree, so the texture covers the whole page and the title is there.
TEST_F(PrintToPdfTest, ArtAlbumPageMatchesItsPreview)
{
    // The texture: 16 x 4, a band of blue-grey over a band of sand, wider than the page is.
    const std::string texture = folder.Path("paper.bmp");
    WriteBmp32(texture, 16, 4, [](int, int y) { return y < 2 ? 0x7080A0u : 0xD8C8A0u; });
    CAlbumTemplate art;
    art.width = 200, art.height = 260, art.mediaNumber = 0;
    CPageLayout page(&art);
    page.width = 200, page.height = 260;
    page.background = texture;
    page.title = std::make_unique<CPageTextBox>();
    page.title->text = "14.12.2026";
    page.title->font.height = -40;
    page.title->font.weight = 700;
    page.title->colour = 0x0000FF; // COLORREF: red
    page.title->rect = {10, 10, 190, 60};

    auto preview = std::make_unique<CRasterImage>(200, 260, 32);
    // The raster starts white like paper, so that parts the presenter leaves undrawn compare equal
    // to unprinted ones. At 200 x 260 one preview pixel is one page unit.
    FillImageRect(preview.get(), 0, 0, 200, 260, 0xFFFFFF);
    {
        CPagePresenter presenter(&page, 0, nullptr);
        presenter.SetPageRect(RECT{0, 0, 200, 260});
        presenter.Draw(nullptr, preview.get(), SPageDrawArgs{});
    }

    SPrinterSetup setup;
    setup.printer = kPdfPrinterName, setup.resolution = 100, setup.paper = kPaperLetter;
    setup.outputFile = folder.Path("art.pdf");
    SPrinterPage measured;
    ASSERT_TRUE(MeasurePrinterPage(setup, &measured));
    {
        // The job lives in its own block, so it is finished and destroyed before pdftoppm reads
        // the file. Its calls nest: the document is opened before the page, the picture goes
        // between the page's start and end, and the document is closed last.
        CPrintJob job(setup);
        ASSERT_TRUE(job.StartDoc("art"));
        int m = 0, l = 0;
        PrintRenderSize(measured.printableWidth, measured.printableHeight, &m, &l);
        CEdgeCache edges;
        std::unique_ptr<CRasterImage> printed = RenderPrintPage(&page, m, l, 0, 0, 0, nullptr, &edges);
        ASSERT_TRUE(printed);
        ASSERT_TRUE(job.StartPage());
        // The raster's size comes from PrintRenderSize and can be smaller than the printable area,
        // so it is stretched onto the page and not copied pixel for pixel.
        ASSERT_TRUE(job.StretchPicture(printed->pixels, printed->width, printed->height, printed->pitch));
        ASSERT_TRUE(job.EndPage());
        ASSERT_TRUE(job.EndDoc());
    }
    Shell("pdftoppm -r 100 '" + setup.outputFile + "' '" + folder.Path("art") + "'");
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadRenderedPage(folder.Path("art-1.ppm"), &w, &h, &rgb));

    // The page as large as fits the printable area, centred in it.
    const double scale = std::min(measured.printableWidth / 200.0, measured.printableHeight / 260.0);
    const double left = measured.offsetX + (measured.printableWidth - 200 * scale) / 2;
    const double top = measured.offsetY + (measured.printableHeight - 260 * scale) / 2;
    constexpr int kBlock = 10;
    int worst = 0, redPreview = 0, redPrinted = 0;
    std::string where;
    for (int by = 0; by < 260 / kBlock; ++by)
        for (int bx = 0; bx < 200 / kBlock; ++bx) {
            double a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
            for (int y = by * kBlock; y < (by + 1) * kBlock; ++y)
                for (int x = bx * kBlock; x < (bx + 1) * kBlock; ++x) {
                    const std::uint32_t v = GetPixelColor(preview.get(), x, y);
                    for (int c = 0; c < 3; ++c)
                        a[c] += (v >> (16 - 8 * c)) & 0xFF;
                }
            // Both edges of a block are rounded by the same formula, so the right edge of one
            // block is the left edge of the next and no printed pixel is skipped or counted twice.
            const int x0 = static_cast<int>(std::lround(left + bx * kBlock * scale));
            const int x1 = static_cast<int>(std::lround(left + (bx + 1) * kBlock * scale));
            const int y0 = static_cast<int>(std::lround(top + by * kBlock * scale));
            const int y1 = static_cast<int>(std::lround(top + (by + 1) * kBlock * scale));
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        b[c] += rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)) * 3 +
                                    static_cast<std::size_t>(c)];
            int differs = 0;
            for (int c = 0; c < 3; ++c) {
                a[c] /= kBlock * kBlock;
                // A printed block's size in pixels varies with the rounding, so its mean is taken
                // over the pixels it really has, whereas a preview block has 100.
                b[c] /= (x1 - x0) * (y1 - y0);
                differs = std::max(differs, static_cast<int>(std::fabs(a[c] - b[c])));
            }
            // Just the title can pass this test: in the sand band red is 216 against a green of
            // 200, only 16 more, and in the blue-grey band it is 112 against 128, which is less.
            redPreview += a[0] > a[1] + 40;
            redPrinted += b[0] > b[1] + 40;
            if (differs > worst)
                worst = differs, where = std::to_string(bx) + "," + std::to_string(by);
        }
    EXPECT_GT(redPreview, 3) << "the preview shows the title";
    // Small differences in how letters fall into the blocks are allowed for by a third of the
    // preview's count.
    EXPECT_NEAR(redPrinted, redPreview, redPreview / 3) << "the printed page shows the title as the preview does";
    // The worst block's position is kept for the message, so a failure says which part of the page
    // differs.
    EXPECT_LT(worst, 40) << "block " << where;
}

TEST_F(PrintToPdfTest, ACancelledJobLeavesNoDocument)
{
    ePrintResult result = ePrintDone;
    // The callback returns nonzero to go on and 0 to stop. This one stops the job as soon as it is
    // told of 2 or more done, when printing has begun but, with three pages, is not complete.
    const std::string pdf = Print(1, [](int done, int) { return done < 2 ? 1 : 0; }, &result);
    EXPECT_EQ(result, ePrintCancelled);
    EXPECT_FALSE(std::filesystem::exists(pdf));
    EXPECT_FALSE(std::filesystem::exists(pdf + ".part"));
}

// The canvases over a page list of one 600 x 400 page of three pictures.
class CanvasTest : public ::testing::Test, public IPageCanvasOwner
{
protected:
    void SetUp() override
    {
        TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
        tmpl.width = 600, tmpl.height = 400, tmpl.mediaNumber = 3;
        for (int i = 0; i < 3; ++i) {
            auto slot = std::make_unique<CPageItem>();
            // The three frames are 160 x 160 with their tops at 40 and their left edges at 20, 210
            // and 400. The tests below rely on these numbers.
            slot->frame = {20 + i * 190, 40, 180 + i * 190, 200};
            slot->ApplyLayoutMode(0, 0);
            slot->edgeType = kEdgeNone;
            tmpl.slotList.push_back(std::move(slot));
        }
    }
    void TearDown() override
    {
        // The window is destroyed while the page list and this owner still exist. The check covers
        // a test that failed before its window was made.
        if (canvas && canvas->GetSafeHwnd())
            canvas->DestroyWindow();
    }
    void Make(bool layout, int copies)
    {
        // Four media on pages of three give two pages, with 3 and 1 pictures. With two copies the
        // eight pictures take three pages.
        pages.Fill({1, 2, 3, 4}, &tmpl, copies);
        if (layout)
            canvas = std::make_unique<CLayoutPageCanvas>(0xFFFFFF, this);
        else
            canvas = std::make_unique<CAlbumPageCanvas>(0xFFFFFF, this);
        // The canvas borrows the page list by address and has it before its window is created, so
        // the first painting already finds the pages.
        canvas->SetModel(&pages);
        ASSERT_TRUE(canvas->CreateView(WS_VISIBLE, RECT{0, 0, 800, 600}, nullptr, 0));
        canvas->UpdateAndScrollTo(1, 0);
        // Scrolling to the top gives the page the same starting position in each test.
        canvas->SendMessage(WM_VSCROLL, SB_TOP, 0);
    }
    // Gives the centre of a picture in the canvas's client coordinates, moved by dx and dy. It
    // reads the frame at the time of the call, so after a drag it follows the picture to its new
    // place.
    POINT At(int item, int dx = 0, int dy = 0)
    {
        const RECT page = canvas->PageRect();
        const SPageRect& f = pages.GetPage(canvas->ShownPage())->items[static_cast<std::size_t>(item)]->frame;
        return POINT{page.left + (f.left + f.right) / 2 + dx, page.top + (f.top + f.bottom) / 2 + dy};
    }
    void Press(POINT p, WPARAM keys = 0) { canvas->SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(p.x, p.y)); }
    void Move(POINT p) { canvas->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y)); }
    void Release(POINT p) { canvas->SendMessage(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y)); }
    // One character for each picture of the shown page in item order, '*' for selected: ".*."
    // means that only the middle one is.
    std::string Marks()
    {
        std::string s;
        for (const auto& item : pages.GetPage(canvas->ShownPage())->items)
            s += item->selected ? '*' : '.';
        return s;
    }
    // Records what the owner was told: the number of ids, -1 for a null list, and the initial 0
    // when no call came.
    void ItemsRemoved(const CPageMediaIds* ids) override { removed = ids ? static_cast<int>(ids->size()) : -1; }
    int IsPrintKind() override { return 1; }

    CAlbumTemplate tmpl;
    CAlbumPageList pages;
    std::unique_ptr<CAlbumPageCanvas> canvas;
    int removed = 0;
};

TEST_F(CanvasTest, ClicksDragsAndAlign)
{
    Make(false, 1);
    RECT client{};
    canvas->GetClientRect(&client);
    EXPECT_EQ(canvas->PageRect().left, (client.right - 600) / 2) << "a narrower page is centred";
    EXPECT_EQ(canvas->PageRect().top, (client.bottom - 400) / 2);
    // Ctrl+A arrives as character 1 and selects all pictures on the page.
    canvas->SendMessage(WM_CHAR, 1, 0);
    EXPECT_EQ(Marks(), "***");
    // A click that stays within 5 pixels selects the pressed picture alone.
    Press(At(1));
    Move(At(1, 4, -4));
    Release(At(1, 4, -4));
    EXPECT_EQ(Marks(), ".*.");
    int cut = 0, paste = 0, align = 0;
    canvas->MenuState(&cut, &paste, &align);
    EXPECT_EQ(align, 0) << "align needs two pictures";
    const SPageRect before = pages.GetPage(0)->items[1]->frame;
    // With one picture selected, aligning must leave its frame untouched.
    canvas->Align(0);
    EXPECT_EQ(pages.GetPage(0)->items[1]->frame, before);
    // Shift-click from the current picture selects the range.
    Press(At(2), MK_SHIFT);
    Release(At(2));
    EXPECT_EQ(Marks(), ".**");
    canvas->MenuState(&cut, &paste, &align);
    EXPECT_EQ(align, 1);
    canvas->Align(2);
    EXPECT_EQ(pages.GetPage(0)->items[2]->frame.top, 40);
    // Dragging the group far down-right stops it at the page edge.
    Press(At(2));
    // The first move is longer than the 5 pixels a click may wander, so it begins the drag. The
    // second goes far beyond the page.
    Move(At(2, 30, 30));
    Move(At(2, 900, 900));
    Release(At(2, 900, 900));
    SPageRect bounds;
    ASSERT_TRUE(pages.GetPage(0)->GetSelectionBounds(&bounds));
    // The limit applies to the group's common bounds and not to each picture. As laid out, the two
    // end at 560 across and 200 down, so both move by at most 40 and 200 and keep their distance.
    EXPECT_EQ(bounds.right, 600);
    EXPECT_EQ(bounds.bottom, 400);
    EXPECT_EQ(pages.GetPage(0)->items[1]->frame.Width(), 160) << "sizes kept";
    EXPECT_EQ(pages.GetPage(0)->items[0]->frame.left, 20) << "unselected pictures stay";
}

TEST_F(CanvasTest, CutPasteAndDeletingThePage)
{
    Make(false, 1);
    ASSERT_EQ(pages.GetSize(), 2);
    Press(At(0));
    Release(At(0));
    // Cutting only marks the picture and leaves it in place until a paste moves it. That is why
    // the page still has three pictures after pasting onto itself.
    canvas->Cut();
    canvas->Paste();
    EXPECT_EQ(pages.GetPage(0)->items.size(), 3u) << "a paste onto the cut page moves nothing";
    EXPECT_FALSE(pages.HasMarked());
    // The paste above cleared the mark, so the picture is cut again before the page is changed.
    canvas->Cut();
    canvas->SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    ASSERT_EQ(canvas->ShownPage(), 1);
    canvas->Paste();
    // The cut picture leaves its first page only now: 3 and 1 pictures become 2 and 2.
    EXPECT_EQ(pages.GetPage(0)->items.size(), 2u);
    EXPECT_EQ(pages.GetPage(1)->items.size(), 2u) << "pasted onto the marked page";
    // Delete with a selection asks about the pictures, not the page (nor anything else).
    {
        // The question is compared word for word, so the dialogs are held to English within this
        // block.
        CEnglishDialogScope english;
        Press(At(0));
        Release(At(0));
        canvas->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        EXPECT_EQ(CEnglishDialogScope::Messages(),
                  (std::vector<std::string>{"Remove the selected pictures from the pages?"}));
    }
    // Delete without a selection asks about the page (the test's boxes answer OK: not Yes).
    canvas->SendMessage(WM_CHAR, 4, 0);
    canvas->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(pages.GetSize(), 2) << "not confirmed";
}

TEST_F(CanvasTest, LayoutCanvasNeitherMovesNorDeletesCopies)
{
    Make(true, 2);
    Press(At(0));
    Move(At(0, 60, 60));
    Release(At(0, 60, 60));
    EXPECT_EQ(pages.GetPage(0)->items[0]->frame.left, 20) << "pictures do not move";
    EXPECT_EQ(Marks(), "*..");
    // The cast is valid because Make(true, ...) creates this class of canvas.
    auto* layout = static_cast<CLayoutPageCanvas*>(canvas.get());
    EXPECT_EQ(layout->CanDelete(), 0) << "two copies of each media";
    layout->DeleteSelected(0);
    // The refused deletion leaves all eight pictures on their three pages, and the owner is not
    // called, so the count stays 0.
    EXPECT_EQ(pages.GetSize(), 3);
    EXPECT_EQ(removed, 0);
}

TEST_F(CanvasTest, LayoutCanvasDeletesAndLaysOutAfresh)
{
    Make(true, 1);
    Press(At(0));
    Release(At(0));
    auto* layout = static_cast<CLayoutPageCanvas*>(canvas.get());
    layout->DeleteSelected(0);
    EXPECT_EQ(pages.TotalItems(), 3);
    EXPECT_EQ(pages.GetSize(), 1) << "three pictures fill one page again";
    // The owner is called with a null list and not with the ids of the removed pictures.
    EXPECT_EQ(removed, -1);
}

// The workspace over five media: a contact sheet laid out, two copies printed to a PDF file.
TEST(OutputWorkspaceTest, ContactSheetPrintedWithCopies)
{
    CTempFolder data;
    // The contact sheet takes the caption line of layout 1.
    UsePrintWorkspaceData(data);
    COutputSetupPane pane;
    // Kind, option and media source are set before Create, so the pane is built for contact sheets
    // from the start.
    pane.SetOutputKind(0);
    pane.SetOutputOption(1);
    pane.mediaSource = [] { return std::vector<std::int32_t>{1, 2, 3, 4, 5}; };
    const RECT place{0, 0, 1000, 700};
    ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
    ASSERT_EQ(pane.LayoutMedia(1, 1), 1);
    CAlbumPageList* pages = pane.LayoutPane()->Pages();
    EXPECT_EQ(pages->TotalItems(), 5);
    EXPECT_EQ(pane.LayoutPane()->CaptionFields(), std::vector<int>{kPropertyFileName});
    EXPECT_EQ(pages->GetPage(0)->items[0]->fields.size(), 1u) << "a caption line under each picture";
    EXPECT_TRUE(pane.Settings()->HasCaptionButton());
    pane.Settings()->SetCropMatch(1);
    EXPECT_EQ(pane.LayoutPane()->GetCropMatch(), 1) << "the crop option reaches the pages";
    const int sheets = pages->GetSize();
    EXPECT_GE(sheets, 1);
    int w = 0, h = 0;
    EXPECT_TRUE(pane.GetPageSize(&w, &h));
    EXPECT_GT(w, 2300) << "the printable width of the PDF printer's letter page at 300 dpi";
    // Letter paper is 8.5 * 300 = 2550 pixels wide, and the printable width can't be more than
    // that.
    EXPECT_LE(w, 2550);

    pane.Settings()->SetCopies(2);
    const std::string pdf = data.Path("sheet.pdf");
    pane.Settings()->Device()->SetOutputFile(pdf);
    EXPECT_EQ(pane.Print(), 1);
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    // Each copy of a sheet is a page of its own in the PDF, so the page count is the product of
    // both.
    EXPECT_EQ(InfoField(info, "Pages"), std::to_string(2 * sheets)) << info;

    // Printing again never writes over the first file unasked: the save dialog comes up offering a
    // name that is free, asks before replacing, and a cancel writes nothing.
    std::string first;
    // The last argument limits how much is read, here 64 MiB. The content is kept to show later
    // that the file was not touched.
    ASSERT_TRUE(ReadWholeFile(pdf.c_str(), first, 64 << 20));
    struct SAnswer
    {
        bool accept;
        const char* expectedOffer;
    } answers[] = {{true, "sheet_1.pdf"}, {false, "sheet_2.pdf"}};
    // The hook below is a lambda without captures, which can use local variables only when they
    // are static. They keep their values between answers, so offers is emptied for each one.
    static std::vector<std::string> offers;
    static bool accept = false;
    static DWORD flags = 0;
    const SaveFileDialogHook before = SetSaveFileDialogHook([](const std::string& offered, DWORD f, std::string* chosen) {
        offers.push_back(offered);
        flags = f;
        *chosen = offered;
        return accept ? TRUE : FALSE;
    });
    for (const SAnswer& answer : answers) {
        SCOPED_TRACE(answer.expectedOffer);
        offers.clear();
        accept = answer.accept;
        // An accepted dialog prints and returns 1, a cancelled one returns 0 and must leave no
        // file under the offered name.
        EXPECT_EQ(pane.Print(), answer.accept ? 1 : 0);
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0], data.Path(answer.expectedOffer));
        EXPECT_TRUE(flags & OFN_OVERWRITEPROMPT);
        EXPECT_EQ(std::filesystem::exists(data.Path(answer.expectedOffer)), answer.accept);
    }
    // The hook is global, so the one that was set before is put back.
    SetSaveFileDialogHook(before);
    std::string still;
    ASSERT_TRUE(ReadWholeFile(pdf.c_str(), still, 64 << 20));
    EXPECT_TRUE(still == first) << "the first PDF was written over";

    // Single pictures: one a sheet.
    pane.Settings()->SelectViewMode(2);
    // Five media at one a sheet make five pages, laid out again in the same list, so the pointer
    // taken earlier stays in use.
    EXPECT_EQ(pages->GetSize(), 5);
    EXPECT_FALSE(pane.Settings()->HasCaptionButton()) << "captions are for contact sheets";
    EXPECT_TRUE(pages->GetPage(0)->items[0]->fields.empty());
    EXPECT_EQ(pane.LayoutPane()->CanvasKind(), 2);
    pane.DestroyWindow();
    OverridePrinterList({}, "");
}

// A single 4" x 6" picture on A4 lies in the middle of the sheet, both ways: on the pages shown and
// on the printed page, rendered back by poppler. (Where two cells would fit along a side, the room
// left beside both of them had put the picture a few hundredths of an inch from that edge.)
TEST(OutputWorkspaceTest, SinglePictureCentredOnThePrintedPage)
{
    CTempFolder data;
    UsePrintWorkspaceData(data);
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    const MediaId id = AddPlainPhoto(folders, *library, "upright.jpg", 400, 600, QColor(220, 30, 30));
    ASSERT_GE(id, 0);
    SProgramLibrary programLibrary(library.get());

    COutputSetupPane pane;
    pane.SetOutputKind(0);
    pane.SetOutputOption(2);
    pane.mediaSource = [id] { return std::vector<std::int32_t>{id}; };
    const RECT place{0, 0, 1000, 700};
    ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
    constexpr int kDpi = 300;
    // The paper and resolution are chosen before the layout and the picture size, which are both
    // worked out from them: 4 x 6 inches become 1200 x 1800 pixels.
    pane.Settings()->Device()->SetPaper(kPaperA4, kDpi);
    ASSERT_EQ(pane.LayoutMedia(1, 2), 1);
    ASSERT_EQ(pane.Settings()->ChoosePictureSize(403), 1);
    int pictureW = 0, pictureH = 0;
    pane.Settings()->GetPictureSize(&pictureW, &pictureH);
    ASSERT_EQ(pictureW, 4 * kDpi);
    ASSERT_EQ(pictureH, 6 * kDpi);

    // The page shown: the cell's room left equals its room right, above equals below.
    CAlbumPageList* pages = pane.LayoutPane()->Pages();
    ASSERT_EQ(pages->GetSize(), 1);
    const CPageLayout* page = pages->GetPage(0);
    ASSERT_EQ(page->items.size(), 1u);
    int pageW = 0, pageH = 0;
    page->GetPageSize(&pageW, &pageH);
    const SPageRect cell = page->items[0]->frame;
    // The room on the right is the page width less the cell's right edge. One unit of difference
    // is allowed, as an odd remainder can't be split evenly.
    EXPECT_NEAR(cell.left, pageW - cell.right, 1) << "shown: across";
    EXPECT_NEAR(cell.top, pageH - cell.bottom, 1) << "shown: down";

    const std::string pdf = data.Path("single.pdf");
    pane.Settings()->Device()->SetOutputFile(pdf);
    ASSERT_EQ(pane.Print(), 1);
    constexpr int kRenderDpi = 50;
    Shell("pdftoppm -r " + std::to_string(kRenderDpi) + " '" + pdf + "' '" + data.Path("single") + "'");
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    ASSERT_TRUE(ReadRenderedPage(data.Path("single-1.ppm"), &w, &h, &rgb)) << "the printed page rendered back";
    EXPECT_NEAR(w, 8.27 * kRenderDpi, 2) << "A4";
    EXPECT_NEAR(h, 11.69 * kRenderDpi, 2);
    // The box around the red pixels starts inside out. If no pixel is red, right stays -1 and left
    // stays w, and the check after the loop fails instead of measuring nothing.
    int left = w, right = -1, top = h, bottom = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
            if (p[0] > 150 && p[1] < 90 && p[2] < 90) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
    ASSERT_GE(right, left) << "the picture is printed";
    // The cell stands turned when more turned cells would fit a sheet, the picture turned with it:
    // 4" by 6" either way.
    const int across = right - left + 1, down = bottom - top + 1;
    EXPECT_NEAR(std::max(across, down), 6 * kRenderDpi, 3) << left << "," << top << "," << right << "," << bottom;
    EXPECT_NEAR(std::min(across, down), 4 * kRenderDpi, 3);
    // With w = 414 and a picture 200 wide starting at 107, right is 306 and 414 - 1 - 306 = 107
    // pixels remain on the other side. The two pixels of tolerance cover rounding in the layout
    // and in the rendering.
    EXPECT_NEAR(left, w - 1 - right, 2) << "printed: as much paper left as right";
    EXPECT_NEAR(top, h - 1 - bottom, 2) << "printed: as much paper above as below";
    pane.DestroyWindow();
    OverridePrinterList({}, "");
}

// Stills of DVD-format clips print at the shape the clip is shown at, not at its pixels' shape:
// 720 x 480 and 720 x 576 frames flagged 4:3 print 4:3 (not 3:2, not 5:4), flagged 16:9 print
// 16:9; a square-pixel frame keeps its own shape. Measured on the printed page rendered back by
// poppler, the clip one colour throughout.
TEST(OutputWorkspaceTest, VideoStillsPrintAtTheirShownShape)
{
    CTempFolder data;
    UsePrintWorkspaceData(data);
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    SProgramLibrary programLibrary(library.get());
    struct SCase
    {
        const char* name;
        const char* size;
        const char* flag; // ffmpeg's display aspect, empty for square pixels
        double shape;     // the printed picture's long side over its short side
    } const cases[] = {
        {"ntsc43.mpg", "720x480", "4:3", 4.0 / 3.0},  {"ntsc169.mpg", "720x480", "16:9", 16.0 / 9.0},
        {"pal43.mpg", "720x576", "4:3", 4.0 / 3.0},   {"pal169.mpg", "720x576", "16:9", 16.0 / 9.0},
        {"square.mpg", "640x360", "", 16.0 / 9.0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = folders.root.Path(c.name);
        // An aspect flag makes the shown shape differ from the shape of the stored pixels. The
        // case without a flag sets a sample aspect of 1, so its 640 x 360 frame is already 16:9.
        const std::string aspect = *c.flag ? std::string(" -aspect ") + c.flag : std::string(" -vf setsar=1");
        // Makes a one-second clip of a single colour, 220, 30, 30, which the red test further down
        // recognises. With -nostdin ffmpeg leaves the test's own input alone.
        ASSERT_EQ(std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i color=c=0xDC1E1E:s=" + std::string(c.size) +
                               ":r=25:d=1 -threads 1 -c:v mpeg2video -q:v 2" + aspect + " -bitexact -f vob '" + clip + "'")
                                  .c_str()),
                  0);
        const MediaId id = library_fixture::AddRecord(*library, clip, eMediaVideo);
        ASSERT_GE(id, 0);
        // Each clip gets its own pane and its own PDF name. A name used twice would bring up the
        // save dialog, as the contact sheet test shows.
        COutputSetupPane pane;
        pane.SetOutputKind(0);
        pane.SetOutputOption(2);
        pane.mediaSource = [id] { return std::vector<std::int32_t>{id}; };
        const RECT place{0, 0, 1000, 700};
        ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
        constexpr int kDpi = 300;
        pane.Settings()->Device()->SetPaper(kPaperA4, kDpi);
        ASSERT_EQ(pane.LayoutMedia(1, 2), 1);
        ASSERT_EQ(pane.Settings()->ChoosePictureSize(403), 1);
        const std::string pdf = data.Path(std::string(c.name) + ".pdf");
        pane.Settings()->Device()->SetOutputFile(pdf);
        ASSERT_EQ(pane.Print(), 1);
        pane.DestroyWindow();
        constexpr int kRenderDpi = 50;
        const std::string rendered = data.Path(std::string(c.name) + "-page");
        Shell("pdftoppm -r " + std::to_string(kRenderDpi) + " '" + pdf + "' '" + rendered + "'");
        int w = 0, h = 0;
        std::vector<unsigned char> rgb;
        ASSERT_TRUE(ReadRenderedPage(rendered + "-1.ppm", &w, &h, &rgb)) << "the printed page rendered back";
        int left = w, right = -1, top = h, bottom = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned char* p = &rgb[static_cast<std::size_t>((y * w + x) * 3)];
                if (p[0] > 150 && p[1] < 90 && p[2] < 90) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            }
        ASSERT_GE(right, left) << "the still is printed";
        // Kept as doubles so that the ratio below is not cut to a whole number.
        const double across = right - left + 1, down = bottom - top + 1;
        // Within two rendered pixels on the short side.
        EXPECT_NEAR(std::max(across, down) / std::min(across, down), c.shape, c.shape * 2.0 / std::min(across, down))
            << across << " x " << down;
        // Which side touches the 4 x 6 place depends on the shape. A 4:3 still as long as 6 inches
        // would be 4.5 wide, so its short side stops at 4. A 16:9 still is only 3.4 wide at that
        // length, so its long side reaches 6.
        EXPECT_TRUE(std::abs(std::max(across, down) - 6 * kRenderDpi) <= 3 || std::abs(std::min(across, down) - 4 * kRenderDpi) <= 3)
            << across << " x " << down << ": as large as its 4\" x 6\" place allows";
    }
    OverridePrinterList({}, "");
}

TEST(OutputWorkspaceTest, OtherKindsMakeNothing)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    // These kinds have no print settings, so Settings() is null and Print() returns 0. They still
    // report a page size, a fixed 800 x 640, so a layout can be made for them.
    for (int kind : {2, 3}) {
        COutputSetupPane pane;
        pane.SetOutputKind(kind);
        const RECT place{0, 0, 1000, 700};
        ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
        int w = 0, h = 0;
        EXPECT_TRUE(pane.GetPageSize(&w, &h));
        EXPECT_EQ(w, 800);
        EXPECT_EQ(h, 640);
        EXPECT_EQ(pane.Settings(), nullptr);
        EXPECT_EQ(pane.Print(), 0);
        pane.DestroyWindow();
    }
}

// Batch output and e-mail show their picture sizes in the left column, at the skin's place: the
// same three sizes, the e-mail copies' with a check box each (a batch column without rows looked
// empty); the pages start right of the column.
TEST(OutputWorkspaceTest, BatchAndEmailSizeLists)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    const struct
    {
        int kind;
        std::vector<std::string> rows;
        bool checkBoxes;
    } cases[] = {{2, {"1024x768", "800x600", "640x480"}, false}, {3, {"1024x768", "800x600", "640x480"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        COutputSetupPane pane;
        pane.SetOutputKind(c.kind);
        const RECT place{0, 0, 1000, 700};
        ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
        CSizeSettingsPane* sizes = pane.SizeSettings();
        ASSERT_NE(sizes, nullptr);
        ASSERT_NE(sizes->SizeList(), nullptr);
        CGraphList* list = sizes->SizeList();
        std::vector<std::string> rows;
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows.push_back(list->GetItemText(i, 0));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ((list->GetExtendedStyle() & LVS_EX_CHECKBOXES) != 0, c.checkBoxes);
        RECT expected{};
        // The expected place comes from the skin's own rectangle and not from numbers written
        // here, so the test holds when the skin changes.
        ASSERT_TRUE(sizes->layout.GetRect("SizeListRect", &expected));
        RECT shown{};
        list->GetWindowRect(&shown);
        // GetWindowRect gives screen coordinates, while the skin's rectangle is relative to the
        // pane, so the list's place is converted before the two are compared.
        sizes->ScreenToClient(&shown);
        EXPECT_EQ(shown.left, expected.left);
        EXPECT_EQ(shown.top, expected.top);
        EXPECT_EQ(shown.right - shown.left, expected.right - expected.left);
        RECT pages{};
        pane.LayoutPane()->GetWindowRect(&pages);
        pane.ScreenToClient(&pages);
        RECT column{};
        sizes->GetWindowRect(&column);
        // The pages and the column are children of different depth, so both are brought into the
        // output pane's coordinates for the comparison.
        pane.ScreenToClient(&column);
        EXPECT_GE(pages.left, column.right);
        pane.DestroyWindow();
    }
}

} // namespace

// The web album's preview follows its settings as the written pages do: the pages stand on the
// background colour, the theme's Next button lies on the first page (its Back only on later
// pages), and a theme row chosen with the arrow keys is the theme the album is made with.
TEST(OutputWorkspaceTest, WebAlbumPreviewFollowsTheSettings)
{
    CTempFolder data;
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    TestResources().dataFolder = data.Path();
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    // The colour is written before the pane is created, so that the pane finds it when it reads
    // its settings. The pixel checked below must then be 0, 128, 0.
    data.Put("Main.cfg", "[WebSetting]\nBackgroundColor=0,128,0\n");
    library_fixture::CLibraryFolders folders;
    // The templates' file has to be in the config folder before MakeLoaded(). Without it the
    // library starts with no album templates, as the next test checks.
    std::filesystem::copy_file(TAVELOR_DATA "/Config0/VuzaRud.cfg", folders.Config() + "/VuzaRud.cfg");
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 12; ++i) {
        const std::string photo = folders.root.Path("p" + std::to_string(i) + ".jpg");
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(40 + 10 * i, 80, 160));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPEG", 90));
        ids.push_back(library_fixture::AddRecord(*library, photo));
    }
    g_mediaLibrary = library.get();
    // Declared after the library and before the pane, so at the end the pane goes first, then the
    // pointer is cleared, then the library is destroyed.
    struct SLibraryScope
    {
        ~SLibraryScope() { g_mediaLibrary = nullptr; }
    } scope;
    // Starting from theme 0 makes the first Down key lead to theme 1.
    library->GetAlbumTemplates()->currentTemplate = 0;

    COutputSetupPane pane;
    pane.SetOutputKind(1);
    pane.mediaSource = [&ids] { return ids; };
    const RECT place{0, 0, 1000, 700};
    ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
    ASSERT_EQ(pane.LayoutMedia(1, 0), 1);
    COutputLayoutPane* layout = pane.LayoutPane();
    ASSERT_GE(layout->Pages()->GetSize(), 2);

    // Around the page: the album's background colour.
    CAlbumPageCanvas* canvas = layout->GetCanvas();
    ASSERT_NE(canvas, nullptr);
    QWindow* window = pane.Widget()->windowHandle();
    // A window that is not exposed yet has nothing painted to read. The wait is bounded at 1000
    // rounds of up to 10 ms, and a missing window handle ends it at once.
    for (int i = 0; i < 1000 && window && !window->isExposed(); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    canvas->Invalidate(FALSE);
    canvas->UpdateWindow();
    RECT client{};
    canvas->GetClientRect(&client);
    const RECT pageRect = canvas->PageRect();
    const RECT paper = canvas->PaperRect();
    // The lower of the two bottom edges is taken, so that the sampled pixel lies outside both the
    // page and its paper.
    const LONG bottom = std::max(pageRect.bottom, paper.bottom);
    ASSERT_GT(client.bottom, bottom + 2) << "room below the page";
    std::uint8_t bgrx[4] = {};
    const RECT below{pageRect.left + 5, bottom + 1, pageRect.left + 6, bottom + 2};
    ASSERT_TRUE(ReadWindowPixels(canvas->GetSafeHwnd(), below, bgrx, 4));
    // The pixels come as blue, green, red and an unused byte, so index 2 is red.
    EXPECT_EQ(bgrx[2], 0);
    EXPECT_EQ(bgrx[1], 128);
    EXPECT_EQ(bgrx[0], 0);

    // A title typed reaches the shown page at once.
    auto pagePixels = [&] {
        // Takes the canvas as it is now: pending painting is carried out first, or the copy could
        // still show the state before the last change. Each row is client.right * 4 bytes long,
        // without padding.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(client.right) * client.bottom * 4);
        canvas->UpdateWindow();
        QCoreApplication::processEvents();
        ReadWindowPixels(canvas->GetSafeHwnd(), client, pixels.data(), client.right * 4);
        return pixels;
    };
    CWebSettingsPane* titled = pane.WebSettings();
    auto* titleEdit = dynamic_cast<CEdit*>(titled->GetDlgItem(6));
    ASSERT_NE(titleEdit, nullptr);
    // The edit tells its pane of each key typed (a text set by the program tells nothing).
    auto type = [&](const char* text) {
        // SetText sends no change notice, so the notice is sent by hand, as it would follow a
        // typed key.
        titleEdit->SetText(text);
        titled->SendMessage(WM_COMMAND, MAKEWPARAM(6, EN_CHANGE), 0);
    };
    type("");
    // The picture with an empty title serves as the comparison: whatever differs afterwards was
    // caused by the title.
    const std::vector<std::uint8_t> untitled = pagePixels();
    type("MMMMMMMMMMMMMMMM");
    EXPECT_EQ(titled->GetTitle(), "MMMMMMMMMMMMMMMM");
    EXPECT_NE(pagePixels(), untitled) << "the page did not take the title";
    // The box takes 100 characters, a page's title 255 bytes: 100 characters of three bytes end on
    // every page at the last whole character within them, and so on the new pages of a new layout.
    std::string longTitle = "ab", kept;
    for (int i = 0; i < 98; ++i)
        longTitle += "\xE2\x82\xAC";
    // The two letters in front put the 255-byte limit inside a character: 2 + 84 * 3 = 254 bytes
    // fit and an 85th would need 257. Without them 85 characters would end at exactly 255 and no
    // cut would be tested.
    kept = longTitle.substr(0, 2 + 84 * 3);
    const auto expectTitles = [&](const char* when) {
        for (int p = 0; p < layout->Pages()->GetSize(); ++p) {
            const CPageLayout* page = layout->Pages()->GetPage(p);
            // A failed ASSERT here returns from the lambda only, and the test then goes on with
            // the steps after it.
            ASSERT_TRUE(page && page->title) << when;
            EXPECT_EQ(page->title->text, kept) << when << ", page " << p;
        }
    };
    type(longTitle.c_str());
    ASSERT_EQ(titled->GetTitle(), longTitle);
    expectTitles("typed");
    ASSERT_EQ(pane.LayoutMedia(1, 0), 1);
    expectTitles("laid out again");

    // The theme's buttons lie over the pages, each at its picture's size.
    const CPageLayout* first = layout->Pages()->GetPage(0);
    ASSERT_EQ(first->overlays.size(), 2u);
    for (const CPageOverlay& button : first->overlays) {
        EXPECT_TRUE(std::filesystem::is_regular_file(button.path)) << button.path;
        EXPECT_GT(button.rect.right - button.rect.left, 10);
    }
    // Of two overlays, index 0 is Back and 1 is Next. Page 0 has nothing before it, so only index
    // 1 is chosen.
    EXPECT_EQ(CPagePresenter::ChosenOverlays(CPagePresenter::OverlaySelectionOf(0, 2), 2), std::vector<int>{1})
        << "the first page shows Next only";

    // Down in the theme list: the next theme is the album's.
    CWebSettingsPane* web = pane.WebSettings();
    ASSERT_NE(web, nullptr);
    CWnd* list = web->GetDlgItem(11);
    ASSERT_NE(list, nullptr);
    list->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(library->GetAlbumTemplates()->currentTemplate, 1);
    ASSERT_NE(web->GetCurrentTheme(), nullptr);
    // Every theme's buttons lie on its pages (the standard places are measured on its template).
    const int themes = library->GetAlbumTemplates()->GetCount();
    // The key above has already reached row 1, so the loop goes on from row 2, and each key press
    // moves exactly one theme further.
    for (int row = 2; row < themes; ++row) {
        list->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        ASSERT_EQ(library->GetAlbumTemplates()->currentTemplate, row);
        // The page is fetched again for each theme, because choosing a theme can lay the pages out
        // anew and leave an earlier pointer stale.
        const CPageLayout* page = layout->Pages()->GetPage(0);
        ASSERT_NE(page, nullptr);
        for (const CPageOverlay& button : page->overlays) {
            EXPECT_GE(button.rect.left, 0) << "theme " << row;
            EXPECT_GE(button.rect.top, 0) << "theme " << row;
            EXPECT_LE(button.rect.right, page->width) << "theme " << row;
            EXPECT_LE(button.rect.bottom, page->height) << "theme " << row;
        }
    }
    pane.DestroyWindow();
}

// A first album before the data folder holds any album template: the themes' standard button
// places are measured on the program's own templates, so the buttons lie on the pages, where the
// written pages have them.
TEST(OutputWorkspaceTest, WebThemeButtonsWithoutTemplatesInTheDataFolder)
{
    CTempFolder data;
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    TestResources().dataFolder = data.Path();
    SetSkinLayoutFolder(TestResources().uiFolder.c_str());
    library_fixture::CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    // The condition the test is about: no template file was copied into the config folder, so the
    // library starts without any.
    ASSERT_EQ(library->GetAlbumTemplates()->GetCount(), 0);
    std::vector<std::int32_t> ids;
    for (int i = 0; i < 6; ++i) {
        const std::string photo = folders.root.Path("p" + std::to_string(i) + ".jpg");
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(QColor(60, 80 + 20 * i, 160));
        ASSERT_TRUE(image.save(QString::fromStdString(photo), "JPEG", 90));
        ids.push_back(library_fixture::AddRecord(*library, photo));
    }
    g_mediaLibrary = library.get();
    struct SLibraryScope
    {
        ~SLibraryScope() { g_mediaLibrary = nullptr; }
    } scope;
    COutputSetupPane pane;
    pane.SetOutputKind(1);
    pane.mediaSource = [&ids] { return ids; };
    const RECT place{0, 0, 1000, 700};
    ASSERT_TRUE(pane.Create(nullptr, WS_VISIBLE, &place));
    ASSERT_EQ(pane.LayoutMedia(1, 0), 1);
    CWnd* list = pane.WebSettings()->GetDlgItem(11);
    ASSERT_NE(list, nullptr);
    int buttons = 0;
    // Walks down the theme list until a key press no longer changes the current theme, which
    // happens on the last row. Starting from -1 makes sure the first theme is checked too, and no
    // theme count has to be known in advance.
    for (int previous = -1; library->GetAlbumTemplates()->currentTemplate != previous;) {
        previous = library->GetAlbumTemplates()->currentTemplate;
        const CPageLayout* page = pane.LayoutPane()->Pages()->GetPage(0);
        ASSERT_NE(page, nullptr);
        for (const CPageOverlay& button : page->overlays) {
            ++buttons;
            EXPECT_GE(button.rect.left, 0) << "theme " << previous;
            EXPECT_LE(button.rect.right, page->width) << "theme " << previous;
        }
        list->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    }
    // Without this count the test would pass when no page had a button at all, since the inner
    // loop would then check nothing.
    EXPECT_GT(buttons, 10);
    pane.DestroyWindow();
}
