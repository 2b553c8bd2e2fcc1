#pragma once

// The EXIF text of a picture in a plain dialog with one read-only, scrolled text box (template
// 1113 of the language module). The text is shown whole, however long.

#include "Platform/ui/dialogs/Dialog.h"

#include <string>

constexpr UINT IDD_EXIF_INFO = 1113;
constexpr UINT kExifInfoTextId = 1328;

class CExifInfoDlg : public CDialog
{
public:
    explicit CExifInfoDlg(CWnd* parent);
    // Keeps the text and runs the dialog modally.
    int ShowText(std::string text);
    const std::string& Text() const { return m_text; }

protected:
    BOOL OnInitDialog() override;

private:
    std::string m_text;
};

// The EXIF text of the picture file: one line per entry, each value cut at 256 bytes; empty when
// the file has no EXIF block or cannot be read.
std::string MakeExifText(const char* path);
