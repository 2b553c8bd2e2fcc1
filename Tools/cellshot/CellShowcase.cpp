// A page of thumbnail cells of every kind in a scrolled view, for screenshots (Tools/skin/screenshot.sh):
// pictures, a video, music, a missing file, a file on a disc, a hidden media, a selected one,
// field icons, a media without any picture, under a group band, drawn with the seed layout and the
// default skin. `cellshowcase [seconds] [layout index]` closes after the seconds (8 by default).

#include "Main/browser/host/BrowserHost.h"
#include "Main/browser/cells/GroupHeader.h"
#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/cells/ThumbCell.h"
#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/browser/views/ScrollBaseView.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/resources/AppResourceFiles.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/CaptionEntry.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/SystemTime.h"
#include "Platform/base/WinMessages.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Tools/skin/SkinArtFiles.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// A landscape in the colours given: sky, hills and a sun, as photos look at thumbnail size.
std::unique_ptr<CImageBase> Landscape(int w, int h, QColor sky, QColor hill, QColor sun)
{
    // The painter needs a raster surface; the image is filled edge to edge by the gradient below,
    // so it needs no clearing first.
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, sky.darker(130));
    g.setColorAt(1, sky.lighter(140));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    // The sun's radius comes from the height alone, so it stays round at any proportion: at 160 x
    // 120 its centre is (115.2, 36) and its radius 14.4.
    p.drawEllipse(QPointF(w * 0.72, h * 0.3), h * 0.12, h * 0.12);
    p.setBrush(hill.darker(120));
    // Both hills are ellipses centred below the bottom edge, so just their tops show. At height
    // 120 this one has its centre at 126 and a vertical radius of 54, which puts its top at 72;
    // the nearer hill also peaks at 72 and is painted over it.
    p.drawEllipse(QPointF(w * 0.2, h * 1.05), w * 0.6, h * 0.45);
    p.setBrush(hill);
    p.drawEllipse(QPointF(w * 0.85, h * 1.1), w * 0.55, h * 0.5);
    return ToRaster(image);
}

// Stands in for the browser around the cells: picture requests are answered from two tables that
// main fills by media id, and the remaining overrides do nothing or return fixed answers.
class CShowcaseHost : public IBrowserHost
{
public:
    // Gives the item a clone, so the table keeps its own picture for later requests. An id without
    // an entry gets null first; a music item then takes the overlay cache's music picture, while
    // other kinds stay without a thumbnail. The result is 1 in each case.
    int PrepareItemPicture(CMediaItem* item, int large, int) override
    {
        // Has to be a reference: the maps hold unique_ptr values and cannot be copied.
        auto& table = large ? largePictures : pictures;
        auto it = table.find(item->mediaId);
        item->thumbnail = it == table.end() ? nullptr : CloneImage(it->second.get());
        if (!item->thumbnail && item->kind == eMediaMusic && overlays)
            item->thumbnail = CloneImage(overlays->GetMusicPicture());
        return 1;
    }
    void AssignTagEx(MediaId, int, int) override {}
    int ShowAllHideItem() const override { return 1; }
    int ShowAllTagIcon() const override { return 1; }
    int IsTreeMode() const override { return 0; }
    void LocateInTree(int, int) override {}
    void RefreshActiveView() override {}
    HWND__* MainFrameWindow() const override { return nullptr; }

    // Keyed by the id that AddRecord returns. Media whose row has picture set to false are left
    // out on purpose, which is what leads to the fallback above.
    std::map<MediaId, std::unique_ptr<CImageBase>> pictures, largePictures;
    // Borrowed from main, and null until the cache has been built, hence the test before its use.
    CIconOverlayCache* overlays = nullptr;
};

// Draws a group band and a grid of cells into the view's frame buffer. The layout, the cells and
// the caption are borrowed from main and must live as long as the view draws.
class CShowcaseView : public CScrollBaseView
{
public:
    CShowcaseView(CThumbLayout* layout, std::vector<std::unique_ptr<CThumbCell>>* cells, CCaptionEntry* group)
        : CScrollBaseView(0xFFFFFF, false), m_layout(layout), m_cells(cells), m_header(group)
    {
    }
    // Composes the page from back to front: background, band, then cells, so the order of the
    // calls decides what covers what. Without a frame buffer it returns and draws nothing.
    void Redraw() override
    {
        CSurfaceImage* frame = FrameBuffer();
        if (!frame)
            return;
        frame->Blit(BackgroundBuffer(), nullptr, nullptr);
        RECT client{};
        GetClientRect(&client);
        m_header.SetRect(RECT{0, 0, client.right, 36});
        m_header.Draw(Display(), frame, 1, 1);
        // At least one column, since the loop divides by this number and a client narrower than
        // one cell would give 0.
        const int columns = std::max(1, static_cast<int>(client.right) / m_layout->width);
        for (std::size_t i = 0; i < m_cells->size(); ++i) {
            // Cells fill row by row. With 5 columns, cell 7 lands in column 2 of row 1, at x = 8 +
            // 2 widths and y = 40 + 1 height; the 40 leaves room for the band, which ends at 36.
            const int x = 8 + static_cast<int>(i % columns) * m_layout->width;
            const int y = 40 + static_cast<int>(i / columns) * m_layout->height;
            (*m_cells)[i]->SetRect(x, y, x + m_layout->width, y + m_layout->height);
            (*m_cells)[i]->Draw(Display(), frame, 0, 1);
        }
        // The drawing so far went to the buffer alone; this asks for a repaint, without erasing
        // first.
        Invalidate(FALSE);
    }

private:
    CThumbLayout* m_layout;
    std::vector<std::unique_ptr<CThumbCell>>* m_cells;
    CGroupHeader m_header;
};

} // namespace

int main(int argc, char** argv)
{
    if (!InitUiApplication(argc, argv))
        return 1;
    // atoi yields 0 for text that is not a number, so such an argument runs for one second, not
    // for the default 8.
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const int layoutIndex = argc > 2 ? std::atoi(argv[2]) : 0;

    const std::string program = GetProgramFolder();
    CAppResourceFiles resources;
    resources.uiFolder = program + "/UI0";
    SetAppResources(&resources);

    // A library of its own in a private folder, seeded as the program seeds it.
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("cellshowcase-" + std::to_string(getpid()));
    // The process id in the folder name keeps two runs at the same time apart.
    std::filesystem::create_directories(root / "db");
    std::filesystem::create_directories(root / "config");
    std::filesystem::copy_file(program + "/Config0/layout.cfg", root / "layout.cfg",
                               std::filesystem::copy_options::overwrite_existing);
    // Declared outside the block so that the result outlives it. The block's end closes the
    // library before its folder is removed.
    int exitCode = 0;
    {
        CMediaLibrary library(nullptr, (root / "db").string().c_str(), (root / "config").string().c_str());
        // The default tags have to be in place before Load reads the library.
        CopyFileIfMissing(library.GetTagTable(), (program + "/DefaultTag0.tab").c_str());
        library.Load();
        g_mediaLibrary = &library;

        CShowcaseHost host;
        SetBrowserHost(&host);
        CIconOverlayCache overlays(&library);
        host.overlays = &overlays;
        SetOverlayCache(&overlays);

        // One row per cell. The two colours matter just where picture is true, and a null title
        // leaves the title as CMediaFileInfo set it.
        struct SMedia
        {
            const char* name;
            int kind;
            QColor sky, hill;
            int status;
            bool hidden, selected, picture;
            const char* title;
        } media[] = {
            {"Harbour at dawn.jpg", eMediaPicture, QColor(120, 170, 230), QColor(70, 140, 80), 0, false, false, true, nullptr},
            {"Garden party.jpg", eMediaPicture, QColor(240, 170, 110), QColor(90, 120, 60), 0, false, true, true, nullptr},
            {"Summer holiday.mpg", eMediaVideo, QColor(90, 150, 210), QColor(200, 180, 120), 0, false, false, true, nullptr},
            {"Evening song.mp3", eMediaMusic, QColor(), QColor(), 0, false, false, false, "Evening Song"},
            {"Lost photo.jpg", eMediaPicture, QColor(150, 150, 190), QColor(90, 90, 120), 1, false, false, true, nullptr},
            {"From a disc.jpg", eMediaPicture, QColor(170, 200, 240), QColor(110, 150, 90), 2, false, false, true, nullptr},
            {"Hidden picture.jpg", eMediaPicture, QColor(200, 120, 160), QColor(60, 110, 70), 0, true, false, true, nullptr},
            {"Tagged twice.jpg", eMediaPicture, QColor(100, 190, 200), QColor(160, 130, 70), 0, false, true, true, nullptr},
            {"No thumbnail yet.jpg", eMediaPicture, QColor(), QColor(), 0, false, false, false, nullptr},
            {"Mountain lake.jpg", eMediaPicture, QColor(80, 120, 200), QColor(50, 100, 120), 0, false, false, true, nullptr},
        };
        std::vector<std::unique_ptr<CThumbCell>> cells;
        CThumbLayout layout((root / "layout.cfg").string().c_str(), "thumbnail", layoutIndex);
        // Must come before the cell width and height are used to size the window.
        layout.ReadChecked();
        const int tagFields[2] = {2, 3};
        for (const SMedia& m : media) {
            // No file is created at this path, so the size and dates are filled in by hand. The
            // date, 14 June 2024, fits the band's caption.
            CMediaFileInfo info((root / m.name).string().c_str());
            info.size = 2'400'000;
            SYSTEMTIME t{};
            t.wYear = 2024, t.wMonth = 6, t.wDay = 14, t.wHour = 18;
            SystemTimeToFileTime(&t, &info.dateTaken);
            info.modificationTime = info.creationTime = info.dateTaken;
            if (m.title)
                info.title = m.title;
            const MediaId id = library.GetMediaTable()->AddRecord(nullptr, m.kind, info);
            if (m.picture) {
                // Both sizes are 4:3, so the small and the large picture show the same scene.
                host.pictures[id] = Landscape(160, 120, m.sky, m.hill, QColor(255, 236, 150));
                host.largePictures[id] = Landscape(400, 300, m.sky, m.hill, QColor(255, 236, 150));
            }
            library.SetFileStatus(id, m.status);
            if (m.hidden)
                library.SetHidden(&id, 1, 1);
            // The std::string makes this a comparison of text; two plain char pointers would
            // compare addresses.
            if (m.name == std::string("Tagged twice.jpg") || m.name == std::string("Harbour at dawn.jpg")) {
                for (int i = 0; i < 2; ++i) {
                    // Field 2 gets tag 0 and field 3 gets tag 1. SetValues takes an address, so
                    // the value needs a variable of its own.
                    std::uint16_t tag = static_cast<std::uint16_t>(i);
                    library.GetMediaTable()->SetValues(id, 1, &tagFields[i], &tag);
                }
            }
            // Created after the status, hidden mark and tags are recorded, so those are already in
            // the library when the item is made.
            auto cell = std::make_unique<CThumbCell>(library.CreateMediaItem(id), &layout, 0xFFFFFF, &library);
            cell->SetSelected(m.selected ? 1 : 0);
            cells.push_back(std::move(cell));
        }
        overlays.ShowFieldIcon(tagFields[1], 1, 0);
        overlays.ShowFieldIcon(tagFields[0], 0, 0);
        overlays.ReloadFieldIconOption();
        // Repeated after the reload so that these settings are the last ones applied before
        // drawing.
        overlays.ShowFieldIcon(tagFields[1], 1, 0);
        overlays.ShowFieldIcon(tagFields[0], 0, 0);

        CCaptionEntry group;
        group.text = "June 2024";
        group.count = static_cast<int>(cells.size());
        CShowcaseView view(&layout, &cells, &group);
        const int columns = 5;
        const int width = 16 + columns * layout.width;
        // Rounds the row count up: 10 cells give (10 + 4) / 5 = 2 rows, 11 would give 3. The 48 is
        // the 40 above the first row plus 8 below the last.
        const int height = 48 + ((static_cast<int>(cells.size()) + columns - 1) / columns) * layout.height;
        view.CreateView(WS_VISIBLE, RECT{20, 20, 20 + width, 20 + height}, nullptr, 0);
        view.SetWindowText("Tavelor cells");
        // Needed before Redraw, which draws nothing while there is no frame buffer.
        view.RecreateBackBuffers();
        view.Redraw();
        // Set before the loop starts, because RunMessageLoop does not return until a quit message
        // arrives.
        QTimer::singleShot(seconds * 1000, [] { PostQuitMessage(0); });
        exitCode = RunMessageLoop();
        // The window goes first, then the global pointers are cleared while the objects behind
        // them still exist.
        view.DestroyWindow();
        SetOverlayCache(nullptr);
        SetBrowserHost(nullptr);
        g_mediaLibrary = nullptr;
    }
    std::error_code ignored;
    // The error_code overload keeps a failed clean-up from throwing and changing the exit code.
    std::filesystem::remove_all(root, ignored);
    return exitCode;
}
