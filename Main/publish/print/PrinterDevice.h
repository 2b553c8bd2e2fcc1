#pragma once

// The printer chosen for printing album and picture pages: its setup (printer, orientation,
// copies, paper, the PDF printer's file), the printers found, and the measured page (printable
// size, paper size, printing offset, resolution, in printer pixels). The print settings panel owns
// one and asks it for print jobs. UI thread only.

#include "Platform/ui/print/Printer.h"

#include <memory>
#include <string>
#include <vector>

class CPrinterDevice
{
public:
    // The default printer, measured, and the printers listed.
    CPrinterDevice();
    virtual ~CPrinterDevice();

    // A job on the chosen printer; null without a printer.
    std::unique_ptr<CPrintJob> CreateDC() const;
    // Takes the page a device measured: pixels per inch below 2 read as 1, a paper size the device
    // does not give is the printable size, and the paper is at least 1 x 1.
    void UpdatePageInfo(const SPrinterPage& measured);
    // Physical width and height, printable width and height, offset x and y, dpi x and y.
    void GetPageInfo(int info[8]) const;
    int GetPrinters(std::vector<std::string>* names) const;
    void EnumeratePrinters();
    // A listed printer becomes the chosen one (names compared without case) and the page is
    // measured again; other names change nothing. 1 when chosen.
    int SelectPrinter(const char* name);
    void SetOrientation(int portrait);
    // Only 1-99 are taken.
    void SetCopies(int n);
    int ShowPrintDialog(HWND owner);

    int HasPrinter() const { return m_setup.printer.empty() ? 0 : 1; }
    int GetCopies() const { return m_setup.copies; }
    int IsPortrait() const { return m_setup.landscape ? 0 : 1; }
    int GetPrinterIndex() const { return m_index; }
    const std::string& PrinterName() const { return m_setup.printer; }
    // The file the PDF printer writes.
    void SetOutputFile(const std::string& path) { m_setup.outputFile = path; }
    const std::string& OutputFile() const { return m_setup.outputFile; }
    int IsFilePrinter() const;
    // Paper id (-1 the printer's own) and resolution (0 the printer's own), measured again.
    void SetPaper(int paperId, int dpi);

private:
    void Measure();
    void FindSelectedPrinter();

    SPrinterSetup m_setup;
    int m_page[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<std::string> m_printers;
    int m_index = -1;
};
