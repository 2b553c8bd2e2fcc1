/*
 * Prints whole-page pictures through Qt, either to a system printer or to a PDF file that takes
 * part as one more printer name. Measuring, the setup dialog and the print job all pass their
 * setup through Apply, so paper, orientation and resolution reach Qt alike. A job runs StartDoc,
 * then StartPage, StretchPicture and EndPage for each page, then EndDoc. A step out of that order
 * answers 0, and such an EndDoc also discards the job.
 */
#include "Platform/ui/print/Printer.h"

#include "Platform/ui/windows/Wnd.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <strings.h>

const char* const kPdfPrinterName = "PDF file";

namespace {

// The override is in force as soon as either value is non-empty; setting both empty goes back to
// the system's printers. With names but no default, the PDF printer becomes the default.
std::vector<std::string> g_overrideNames;
std::string g_overrideDefault;

bool IsPdf(const std::string& name) { return strcasecmp(name.c_str(), kPdfPrinterName) == 0; }

// The PDF printer prints at 300 dpi unless asked otherwise, like a photo printer would.
constexpr int kPdfResolution = 300;

// A paper outside Qt's range, such as -1, leaves the printer's own size. A resolution of 0 leaves
// its own dpi, except that PDF gets 300. The copy count starts at one; the setup dialog raises it
// afterwards.
void Apply(const SPrinterSetup& setup, QPrinter* printer)
{
    if (IsPdf(setup.printer)) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setResolution(setup.resolution > 0 ? setup.resolution : kPdfResolution);
    } else {
        printer->setPrinterName(QString::fromStdString(setup.printer));
        if (setup.resolution > 0)
            printer->setResolution(setup.resolution);
    }
    if (setup.paper >= 0 && setup.paper <= QPageSize::LastPageSize)
        printer->setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(setup.paper)));
    printer->setPageOrientation(setup.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer->setCopyCount(1);
}

} // namespace

std::vector<std::string> EnumeratePrinterNames()
{
    std::vector<std::string> names;
    if (!g_overrideNames.empty() || !g_overrideDefault.empty()) {
        names = g_overrideNames;
    } else {
        for (const QString& name : QPrinterInfo::availablePrinterNames())
            names.push_back(name.toStdString());
    }
    // Added only when no listed name equals it, ignoring case; the list is therefore never empty.
    if (std::none_of(names.begin(), names.end(), IsPdf))
        names.push_back(kPdfPrinterName);
    return names;
}

std::string DefaultPrinterName()
{
    if (!g_overrideNames.empty() || !g_overrideDefault.empty())
        return g_overrideDefault.empty() ? kPdfPrinterName : g_overrideDefault;
    const std::string name = QPrinterInfo::defaultPrinterName().toStdString();
    return name.empty() ? kPdfPrinterName : name;
}

void OverridePrinterList(const std::vector<std::string>& names, const std::string& defaultName)
{
    g_overrideNames = names;
    g_overrideDefault = defaultName;
}

int IsKnownPrinter(const std::string& name)
{
    const auto names = EnumeratePrinterNames();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

int MeasurePrinterPage(const SPrinterSetup& setup, SPrinterPage* page)
{
    *page = SPrinterPage{};
    if (setup.printer.empty())
        return 0;
    // Names stood in by a test have no CUPS queue behind them: they measure as the PDF printer.
    SPrinterSetup measured = setup;
    if (IsPdf(setup.printer) || QPrinterInfo::printerInfo(QString::fromStdString(setup.printer)).isNull())
        measured.printer = kPdfPrinterName;
    QPrinter printer(QPrinter::HighResolution);
    Apply(measured, &printer);
    const int dpi = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    // Both rectangles are in device pixels: an 8 x 10 inch page at 300 dpi measures 2400 x 3000,
    // and a half-inch left margin gives offsetX 150.
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    page->physicalWidth = full.width(), page->physicalHeight = full.height();
    page->printableWidth = paint.width(), page->printableHeight = paint.height();
    page->offsetX = paint.left(), page->offsetY = paint.top();
    page->dpiX = page->dpiY = dpi;
    return 1;
}

int ShowPrintSetupDialog(HWND owner, SPrinterSetup* setup)
{
    QPrinter printer(QPrinter::HighResolution);
    Apply(*setup, &printer);
    if (IsPdf(setup->printer))
        printer.setOutputFileName(QString::fromStdString(setup->outputFile));
    printer.setCopyCount(std::clamp(setup->copies, 1, 99));
    CWnd* window = CWnd::FromHandle(owner);
    QPrintDialog dialog(&printer, window ? window->Widget() : nullptr);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (RunModalDialog(dialog) != QDialog::Accepted)
        return 0;
    // The format is asked of the printer again because the user may have switched between a
    // printer and a file in the dialog.
    if (printer.outputFormat() == QPrinter::PdfFormat) {
        setup->printer = kPdfPrinterName;
        setup->outputFile = printer.outputFileName().toStdString();
    } else {
        setup->printer = printer.printerName().toStdString();
    }
    setup->landscape = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    setup->copies = std::clamp(printer.copyCount(), 1, 99);
    setup->paper = printer.pageLayout().pageSize().id();
    return 1;
}

struct CPrintJob::Impl
{
    // Declared before the painter, and so destroyed after it: the painter must not outlive the
    // device it paints on.
    QPrinter printer{QPrinter::HighResolution};
    QPainter painter;
    std::string file;
    std::string partFile;
    int begun = 0;
    int pageOpen = 0;
};

CPrintJob::CPrintJob(const SPrinterSetup& setup) : m_impl(std::make_unique<Impl>())
{
    Apply(setup, &m_impl->printer);
    if (IsPdf(setup.printer))
        m_impl->file = setup.outputFile;
}

CPrintJob::~CPrintJob()
{
    if (m_impl->begun)
        AbortDoc();
}

int CPrintJob::StartDoc(const char* documentName)
{
    if (m_impl->begun)
        return 0;
    Impl& d = *m_impl;
    if (d.printer.outputFormat() == QPrinter::PdfFormat) {
        if (d.file.empty())
            return 0;
        // Pages go to a neighbouring .part file, so an earlier file of the final name stays intact
        // until EndDoc renames over it.
        d.partFile = d.file + ".part";
        d.printer.setOutputFileName(QString::fromStdString(d.partFile));
    }
    d.printer.setDocName(QString::fromUtf8(documentName ? documentName : ""));
    // Puts the painter's origin at the corner of the printable area, which StretchPicture relies
    // on when it draws at (0, 0).
    d.printer.setFullPage(false);
    if (!d.painter.begin(&d.printer)) {
        if (!d.partFile.empty())
            std::remove(d.partFile.c_str());
        return 0;
    }
    d.begun = 1;
    m_pages = 0;
    return 1;
}

int CPrintJob::StartPage()
{
    Impl& d = *m_impl;
    if (!d.begun || d.pageOpen)
        return 0;
    // Beginning the painter has already opened the first page, so a new one is asked for only
    // after a page has ended.
    if (m_pages > 0 && !d.printer.newPage())
        return 0;
    d.pageOpen = 1;
    return 1;
}

int CPrintJob::StretchPicture(const std::uint8_t* pixels, int width, int height, int stride)
{
    Impl& d = *m_impl;
    if (!d.pageOpen || !pixels || width <= 0 || height <= 0)
        return 0;
    // Wraps the caller's pixels without copying. The picture fills the whole printable area, so
    // its proportions change unless they match the page's.
    const QImage picture(pixels, width, height, stride, QImage::Format_RGB32);
    const QRect area = d.printer.pageLayout().paintRectPixels(d.printer.resolution());
    d.painter.drawImage(QRect(0, 0, area.width(), area.height()), picture);
    return 1;
}

int CPrintJob::EndPage()
{
    Impl& d = *m_impl;
    if (!d.pageOpen)
        return 0;
    d.pageOpen = 0;
    ++m_pages;
    return 1;
}

int CPrintJob::EndDoc()
{
    Impl& d = *m_impl;
    if (!d.begun || d.pageOpen || m_pages == 0) {
        AbortDoc();
        return 0;
    }
    // Ending the painter finishes the output, so it has to come before the rename.
    const bool ended = d.painter.end();
    d.begun = 0;
    if (d.partFile.empty())
        return ended ? 1 : 0;
    std::error_code error;
    if (ended)
        std::filesystem::rename(d.partFile, d.file, error);
    if (!ended || error) {
        std::filesystem::remove(d.partFile, error);
        return 0;
    }
    return 1;
}

// Can be called in any state: without a begun job only a leftover part file is removed, and a
// failed removal is ignored.
void CPrintJob::AbortDoc()
{
    Impl& d = *m_impl;
    if (d.begun) {
        d.printer.abort();
        if (d.painter.isActive())
            d.painter.end();
    }
    d.begun = d.pageOpen = 0;
    if (!d.partFile.empty()) {
        std::error_code error;
        std::filesystem::remove(d.partFile, error);
    }
}
