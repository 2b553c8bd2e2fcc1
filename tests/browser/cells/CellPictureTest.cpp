// A page of cells of several kinds against an approved picture (tests/fixtures/browser/cells.png),
// compared by ImageMagick: the picture areas exactly, the text lines within a small tolerance (the
// glyphs come from the desktop's fonts). TAVELOR_APPROVE=1 writes the approved picture instead.

#include "Main/browser/cells/GroupHeader.h"
#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/tree/CaptionEntry.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/Command.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using namespace library_fixture;

// ImageMagick's count of differing pixels in a region (with the fuzz in percent).
long DifferingPixels(const std::string& a, const std::string& b, const RECT& r, int fuzz)
{
    // ImageMagick reads this as width x height + left + top; the second cell's picture area, left
    // 136 to right 268 and top 36 to bottom 134, becomes "132x98+136+36".
    const std::string crop = std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top) + "+" +
                             std::to_string(r.left) + "+" + std::to_string(r.top);
    // The same crop is put on both files, so only that region is counted. compare prints the
    // metric on stderr, hence the redirect, and "null:" drops the difference image it would
    // otherwise write.
    const std::string command = "compare -metric AE -fuzz " + std::to_string(fuzz) + "% " + ShellQuote(a) + "[" + crop +
                                "] " + ShellQuote(b) + "[" + crop + "] null: 2>&1";
    return std::atol(RunCommand(command).c_str());
}

TEST(CellPictureTest, APageOfCellsMatchesTheApprovedPicture)
{
    TestResources().uiFolder = std::string(TAVELOR_PROGRAM_DATA) + "/UI0";
    CFakeBrowserHost host;
    host.treeMode = 0;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    CIconOverlayCache overlays(library.get());
    SetOverlayCache(&overlays);

    CThumbLayout layout("", "thumbnail", 0);
    // The thumbnail is 120 wide with 6 free on each side. The text line starts at 98 and ends at
    // 114, and the regions compared at the end of the test split each cell at these same offsets,
    // so change them together.
    layout.width = 132, layout.height = 116;
    layout.thumbPosX = 6, layout.thumbPosY = 6, layout.thumbWidth = 120, layout.thumbHeight = 90;
    layout.listViewMode = kViewBevel;
    layout.SetField(0, kPropertyFileName, -1);
    CThumbFieldLayout& line = *layout.GetLine(0);
    line.posX = 2, line.posY = 98, line.width = 128, line.height = 16, line.colour = RGB(40, 40, 40);

    // Each row brings its own mix of kind, file status, hidden and selected state; the last has no
    // stored picture, so its colour is unused.
    struct SMedia
    {
        const char* name;
        int kind, status;
        bool hidden, selected, picture;
        std::uint32_t colour;
    } media[] = {{"Red.jpg", eMediaPicture, 0, false, true, true, 0xC03030},
                 {"Film.mpg", eMediaVideo, 0, false, false, true, 0x3060C0},
                 {"Gone.jpg", eMediaPicture, 1, false, false, true, 0x30A040},
                 {"Disc.jpg", eMediaPicture, 2, true, false, true, 0xD0A020},
                 {"None.jpg", eMediaPicture, 0, false, false, false, 0}};
    // 668 wide: five cells of 132 with a margin of 4 at either end. 152 high: the band of 32, a
    // gap of 4 and cells of 116.
    CRasterImage page(5 * 132 + 8, 36 + 116, 32);
    FillImageRect(&page, 0, 0, page.width, page.height, 0xFFFFFF);
    CCaptionEntry group;
    group.text = "June 2024";
    group.count = 5;
    // The header reads its text and count through this pointer, so the entry has to outlive it.
    CGroupHeader header(&group);
    header.SetRect(RECT{0, 0, page.width, 32});
    header.Draw(nullptr, &page, 1, 1);
    const int field = 3;
    overlays.ShowFieldIcon(field, 0, 0);
    for (int i = 0; i < 5; ++i) {
        const SMedia& m = media[i];
        const MediaId id = AddRecord(*library, folders.root.Path(m.name), m.kind);
        if (m.picture)
            host.storedPictures[id] = CFakeBrowserHost::Solid(120, 80, m.colour);
        library->SetFileStatus(id, m.status);
        if (m.hidden)
            library->SetHidden(&id, 1, 1);
        // Only the first two cells get a value in the field shown above, 0 and 1; the other three
        // stay without one.
        if (i < 2)
            SetValue(*library, id, field, i);
        CThumbCell cell(library->CreateMediaItem(id), &layout, 0xFFFFFF, library.get());
        cell.SetSelected(m.selected);
        cell.SetRect(4 + 132 * i, 36, 4 + 132 * (i + 1), 36 + 116);
        cell.Draw(nullptr, &page, 0, 0);
    }
    // Withdrawn before the first ASSERT, which leaves the test on failure, so no way out keeps a
    // pointer to the local cache.
    SetOverlayCache(nullptr);

    CTempFolder out;
    const std::string bmp = out.Path("page.bmp");
    const std::string png = out.Path("page.png");
    ASSERT_TRUE(SaveBmpImage(&page, bmp.c_str()));
    ASSERT_EQ(std::system(("convert " + ShellQuote(bmp) + " " + ShellQuote(png)).c_str()), 0);
    const std::string approved = std::string(TAVELOR_FIXTURES) + "/browser/cells.png";
    // Only the variable's presence counts, so even an empty value or 0 overwrites the approved
    // picture. The run then ends as skipped, with nothing compared.
    if (std::getenv("TAVELOR_APPROVE")) {
        std::filesystem::copy_file(png, approved, std::filesystem::copy_options::overwrite_existing);
        GTEST_SKIP() << "approved " << approved;
    }
    ASSERT_TRUE(std::filesystem::exists(approved));
    for (int i = 0; i < 5; ++i) {
        // The picture area with its frame, marks and icons: exact.
        const RECT area{4 + 132 * i, 36, 4 + 132 * i + 132, 36 + 98};
        EXPECT_EQ(DifferingPixels(png, approved, area, 0), 0) << media[i].name;
        // The file name: glyphs may differ a little between font versions.
        const RECT text{4 + 132 * i, 36 + 98, 4 + 132 * (i + 1), 36 + 114};
        // At most 60 of the strip's 132 x 16 = 2112 pixels may differ by more than the 10 percent
        // fuzz.
        EXPECT_LE(DifferingPixels(png, approved, text, 10), 60) << media[i].name;
    }
    EXPECT_LE(DifferingPixels(png, approved, RECT{0, 0, page.width, 32}, 10), 80) << "the group band";
}

} // namespace
