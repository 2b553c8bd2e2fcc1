#pragma once

// The output workspace (skin layout "output"), which the main frame opens over its client area to
// print the selection or make a web album of it: the bar "Upper" with the way back ("Close", 101)
// and "Make" (102); the print or web album settings on the left; the pages the media are laid out
// on, to edit, on the right. "Close" asks the frame to return (UM_CLOSE_MODE); so does a layout
// without any printer. Make prints, or writes the web album on a worker and opens its start page.
// Batch output (kind 2) and e-mail (kind 3) show their picture sizes on the left and pages of
// 800 x 640, with Make doing nothing.
// UI thread only.

#include "Main/publish/print/PagePrinting.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CAlbumPageCanvas;
class COutputLayoutPane;
class COutputLeftPane;
class CPrintSettingsPane;
class CPrinterDevice;
class CProgressWindow;
class CSizeSettingsPane;
class CWebAlbumWriter;
class CWebSettingsPane;

struct CPageOverlay;

class COutputSetupPane : public CGraphPanel
{
public:
    COutputSetupPane();
    ~COutputSetupPane() override;

    // 0 print, 1 web album, 2 batch output, 3 e-mail.
    void SetOutputKind(int kind) { m_kind = kind; }
    int GetOutputKind() const { return m_kind; }
    void SetOutputOption(int option) { m_option = option; }
    int GetOutputOption() const { return m_option; }
    // A print command while open: the print settings switch to its layout (2, 1, 0).
    void SetPrintSizeKey(int key);
    int GetPrintSizeKey() const { return m_printSizeKey; }
    // The media a fresh layout takes (the storyboard's, or the browser's selection).
    std::function<std::vector<std::int32_t>()> mediaSource;
    // Lays the media out (source 1 fresh, 0 those on the pages) with the option as layout mode;
    // without a printer, text 15067 and the workspace asks to close. The layout's result.
    int LayoutMedia(int source, int option);
    // 800 x 640, or the print settings' page for printing.
    int GetPageSize(int* w, int* h) const;
    // Prints the pages with the printer of the settings: 1 done, 0 failed or cancelled.
    int Print();
    // Starts writing the web album of the pages: 1 when the worker runs.
    int MakeWebAlbum();
    // The worker's result (UM_WEB_ALBUM_DONE): the start page opens, or the user hears why not.
    void OnWebAlbumDone(int result);
    CWebAlbumWriter* WebAlbumWriter() const { return m_writer.get(); }
    CWebSettingsPane* WebSettings() const { return m_web.get(); }
    // The batch or e-mail settings (kinds 2 and 3).
    CSizeSettingsPane* SizeSettings() const { return m_sizes.get(); }

    CPrintSettingsPane* Settings() const { return m_settings.get(); }
    COutputLayoutPane* LayoutPane() const { return m_layoutPane.get(); }
    CAlbumPageCanvas* GetPageCanvas() const;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnTimer(UINT_PTR id) override;
    void OnDestroy() override;

private:
    class CMakeReports;

    int GetPrintGeometry(SPrintGeometry* geometry) const;
    int CheckPrinter();
    // The PDF printer's file, named in its Save As dialog (offered the next free name of the last
    // one's series) until it lies in a folder that is there: false when the user cancels.
    bool ChoosePdfFile(CPrinterDevice* device);
    // Tells the user the folder of the file is not there.
    void SayNoPdfFolder(const std::string& file);
    // The web album's pages take the caption fields chosen (or CheckedFields, when it names any),
    // the settings' caption and title colours and the title, and are drawn again.
    void ApplyWebCaptions(const std::vector<int>* chosen = nullptr);
    // The current theme's back and next buttons as page overlays.
    std::vector<CPageOverlay> WebThemeButtons() const;

    // The left column and the settings panel in it (print or web album).
    std::unique_ptr<COutputLeftPane> m_left;
    std::unique_ptr<CPrintSettingsPane> m_settings;
    std::unique_ptr<COutputLayoutPane> m_layoutPane;
    std::unique_ptr<CWebSettingsPane> m_web;
    std::unique_ptr<CSizeSettingsPane> m_sizes;
    // The writer of the running make (the worker stops with it), where its worker reports the end
    // (declared first: it outlives the writer), and its progress popup.
    std::unique_ptr<CMakeReports> m_makeReports;
    std::unique_ptr<CWebAlbumWriter> m_writer;
    std::unique_ptr<CProgressWindow> m_progress;
    WPARAM m_makeSerial = 0;
    int m_progressStage = -1;
    int m_kind = 0;
    int m_option = 0;
    int m_printSizeKey = -1;
    int m_contentTop = 44;
    int m_leftWidth = 0;
};
