#pragma once

// Printers and print jobs on Qt print support: the printers CUPS knows and its default, plus the
// PDF file printer every machine has; the page of a printer as a device measures it (printable
// area, paper, offset, resolution, in device pixels); a job that puts pictures on pages; and the
// print setup dialog. A PDF job writes beside its file and puts the file in place only when the
// job ends, so an aborted job leaves nothing behind. UI thread only.


#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct HWND__;
using HWND = HWND__*;

// Paper ids (Qt's page size ids).
constexpr int kPaperLetter = 0;
constexpr int kPaperA4 = 7;

// The name of the PDF file printer in the printer list.
extern const char* const kPdfPrinterName;

// What the job asks of the printer (the printer's mode record).
struct SPrinterSetup
{
    std::string printer;    // a CUPS printer, or kPdfPrinterName
    int landscape = 0;
    int copies = 1;         // asked of the printer; the program repeats pages itself instead
    int paper = -1;         // -1 the printer's default, else a paper id (below)
    int resolution = 0;     // dots per inch; 0 the printer's default (300 for the PDF printer)
    std::string outputFile; // the PDF printer's file
};

// The page as a device context reports it; zeros where the device says nothing.
struct SPrinterPage
{
    int physicalWidth = 0, physicalHeight = 0;
    int printableWidth = 0, printableHeight = 0;
    int offsetX = 0, offsetY = 0;
    int dpiX = 0, dpiY = 0;
};

// The printers in list order (CUPS printers, then the PDF printer) and the default one (the PDF
// printer when CUPS has none).
std::vector<std::string> EnumeratePrinterNames();
std::string DefaultPrinterName();
// Replaces what CUPS answers (tests); an empty list with an empty default puts CUPS back.
void OverridePrinterList(const std::vector<std::string>& names, const std::string& defaultName);
// 1 when the printer is known (a listed printer or the PDF printer).
int IsKnownPrinter(const std::string& name);

// Measures the printer's page for the setup; 0 when the printer cannot be opened.
int MeasurePrinterPage(const SPrinterSetup& setup, SPrinterPage* page);

// The layer's print setup dialog over the owner: printer, paper, orientation, copies, file. 1 on OK
// with the setup changed.
int ShowPrintSetupDialog(HWND owner, SPrinterSetup* setup);

class CPrintJob
{
public:
    explicit CPrintJob(const SPrinterSetup& setup);
    ~CPrintJob();
    CPrintJob(const CPrintJob&) = delete;
    CPrintJob& operator=(const CPrintJob&) = delete;

    // 1 when the document could be begun (the PDF printer needs a file).
    int StartDoc(const char* documentName);
    int StartPage();
    // Stretches a 32-bit BGRX picture over the printable area of the page.
    int StretchPicture(const std::uint8_t* pixels, int width, int height, int stride);
    int EndPage();
    // 1 when the document is complete (and, for a file, in place).
    int EndDoc();
    // Ends the job without a document.
    void AbortDoc();
    int PagesPrinted() const { return m_pages; }

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_pages = 0;
};
