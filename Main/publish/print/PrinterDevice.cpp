/*
 * Holds the chosen printer's setup and the measures of its page. Changes to printer, orientation
 * or paper are written to the setup and then measured, so GetPageInfo answers from stored values
 * without asking the printer. CreateDC starts a job from the same setup. The printer list is read
 * once at construction, and the selected index is found in it by name.
 */
#include "Main/publish/print/PrinterDevice.h"

#include "Main/core/text/CaseBlindCompare.h"

#include <algorithm>

CPrinterDevice::CPrinterDevice()
{
    m_setup.printer = DefaultPrinterName();
    // Without a default printer nothing is measured or listed, and CreateDC and ShowPrintDialog
    // refuse.
    if (m_setup.printer.empty())
        return;
    Measure();
    EnumeratePrinters();
}

CPrinterDevice::~CPrinterDevice() = default;

std::unique_ptr<CPrintJob> CPrinterDevice::CreateDC() const
{
    if (m_setup.printer.empty())
        return nullptr;
    return std::make_unique<CPrintJob>(m_setup);
}

void CPrinterDevice::Measure()
{
    SPrinterPage page;
    // A failed measurement keeps the former page values.
    if (!MeasurePrinterPage(m_setup, &page))
        return;
    UpdatePageInfo(page);
}

void CPrinterDevice::UpdatePageInfo(const SPrinterPage& measured)
{
    const int printableW = measured.printableWidth, printableH = measured.printableHeight;
    int physicalW = measured.physicalWidth, physicalH = measured.physicalHeight;
    // When no physical size is reported, the printable area stands in for the paper.
    if (physicalW <= 0 || physicalH <= 0)
        physicalW = printableW, physicalH = printableH;
    m_page[0] = std::max(physicalW, 1);
    m_page[1] = std::max(physicalH, 1);
    m_page[2] = printableW;
    m_page[3] = printableH;
    m_page[4] = measured.offsetX;
    m_page[5] = measured.offsetY;
    // Kept at 1 or more because the settings pane divides by these values.
    m_page[6] = measured.dpiX < 2 ? 1 : measured.dpiX;
    m_page[7] = measured.dpiY < 2 ? 1 : measured.dpiY;
}

void CPrinterDevice::GetPageInfo(int info[8]) const { std::copy(m_page, m_page + 8, info); }

int CPrinterDevice::GetPrinters(std::vector<std::string>* names) const
{
    *names = m_printers;
    return static_cast<int>(m_printers.size());
}

void CPrinterDevice::EnumeratePrinters()
{
    m_printers = EnumeratePrinterNames();
    FindSelectedPrinter();
}

void CPrinterDevice::FindSelectedPrinter()
{
    // Stays -1 when the chosen printer is not in the list.
    m_index = -1;
    for (std::size_t i = 0; i < m_printers.size(); ++i)
        if (CaseBlindCompare(m_printers[i].c_str(), m_setup.printer.c_str()) == 0)
            m_index = static_cast<int>(i);
}

int CPrinterDevice::SelectPrinter(const char* name)
{
    if (!name)
        return 0;
    for (std::size_t i = 0; i < m_printers.size(); ++i) {
        if (CaseBlindCompare(m_printers[i].c_str(), name) != 0)
            continue;
        m_index = static_cast<int>(i);
        // Takes the spelling from the list, as the given name may differ in case.
        m_setup.printer = m_printers[i];
        Measure();
        return 1;
    }
    return 0;
}

void CPrinterDevice::SetOrientation(int portrait)
{
    m_setup.landscape = portrait ? 0 : 1;
    Measure();
}

void CPrinterDevice::SetCopies(int n)
{
    // Other counts are ignored and the former one stays.
    if (n >= 1 && n <= 99)
        m_setup.copies = n;
}

void CPrinterDevice::SetPaper(int paperId, int dpi)
{
    m_setup.paper = paperId;
    m_setup.resolution = dpi;
    Measure();
}

int CPrinterDevice::IsFilePrinter() const { return CaseBlindCompare(m_setup.printer.c_str(), kPdfPrinterName) == 0 ? 1 : 0; }

int CPrinterDevice::ShowPrintDialog(HWND owner)
{
    if (m_setup.printer.empty())
        return 0;
    if (!ShowPrintSetupDialog(owner, &m_setup))
        return 0;
    // The dialog writes to the setup directly, so the index and page values have to be brought up
    // to date.
    FindSelectedPrinter();
    Measure();
    return 1;
}
