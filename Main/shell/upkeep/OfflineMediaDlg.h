#pragma once

// Asked when media are imported from a disc: whether the library keeps reduced copies of the
// disc's pictures (to show them while the disc is out), at which size, and under which disc label.
// UI thread only.

#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/dialogs/Dialog.h"

#include <string>

constexpr UINT IDD_OFFLINE_MEDIA = 2111;
constexpr UINT kCopySizeText = 11072;
constexpr int kOfflineMediaHelpTopic = 4389;

class COfflineMediaDlg : public CDialog
{
public:
    // The copy widths offered; each copy is 4:3.
    static constexpr int kWidths[7] = {200, 320, 400, 640, 800, 1024, 1280};

    COfflineMediaDlg(CWnd* parent, const char* discLabel);

    // After OK.
    const std::string& DiscLabel() const { return m_label; }
    int CopyWidth() const { return m_width; }
    int MakeCopies() const { return m_makeCopies; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void EnableChoices();

    CComboBox m_sizes;
    std::string m_label;
    int m_width = 640;
    int m_makeCopies = 1;
};

// The question before a disc import (PrepareDiscImport): 1 with the copy width (0 for no copies)
// and the label when the import goes on, 0 when the user cancelled it.
int AskOfflineCopies(CWnd* frame, const char* discLabel, int* copyWidth, std::string* label);
