// A contact sheet printed as Make prints it, without the window: the photos in a library of their
// own, laid out four to a page as 3.5 x 5 inch pictures on the PDF printer's letter page at 300 dpi,
// each page rendered and written into the PDF file.
//
//     bench_print_montage <output.pdf> <photo> ...

#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/items/MediaItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/publish/print/PagePrinting.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/print/Printer.h"

#include <QGuiApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: bench_print_montage <output.pdf> <photo> ...\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    const std::filesystem::path root = std::filesystem::temp_directory_path() / ("bench-print-" + std::to_string(getpid()));
    std::filesystem::create_directories(root);
    int status = 1;
    {
        CMediaLibrary library(nullptr, root.string().c_str(), root.string().c_str());
        CopyFileIfMissing(library.GetTagTable(), (GetProgramFolder() + "/DefaultTag0.tab").c_str());
        library.Load();
        // Pictures are read through the program's library, as in the program.
        g_mediaLibrary = &library;
        CPageMediaIds ids;
        for (int i = 2; i < argc; ++i)
            ids.push_back(library.GetMediaTable()->AddRecord(nullptr, eMediaPicture, CMediaFileInfo(argv[i])));

        SPrinterSetup setup;
        setup.printer = kPdfPrinterName;
        setup.paper = kPaperLetter;
        setup.resolution = 300;
        setup.outputFile = argv[1];
        SPrinterPage page;
        if (MeasurePrinterPage(setup, &page)) {
            SPrintGeometry geometry{page.printableWidth, page.printableHeight, page.physicalWidth, page.physicalHeight,
                                    page.offsetX, page.offsetY, page.dpiX * 35 / 10, page.dpiY * 5};
            // The canvas' view of the page; the printed pages do not depend on it.
            const SPaperFit fit = FitPaper(geometry, SPageRect{0, 0, 800, 1000});
            std::unique_ptr<CAlbumTemplate> grid = BuildPrintGrid(1, geometry, fit);
            CAlbumPageList pages;
            if (grid && pages.Fill(ids, grid.get(), 1)) {
                CPrintJob job(setup);
                const ePrintResult result = PrintPageList(pages, &job, "Tavelor pages", page.printableWidth, page.printableHeight, 1,
                                                          0, 1, 0, &library, {});
                status = result == ePrintDone ? 0 : 1;
            }
        }
        g_mediaLibrary = nullptr;
    }
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
    return status;
}
