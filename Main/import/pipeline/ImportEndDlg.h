#pragma once

// The summary after an import that could not take every file (template 1121 of the language
// module): how many media came in and how many files failed, with a check box that stops the
// summary from showing again. OK writes the answer to option.cfg [ImportEnd] "DlgAgainShow" and to
// the program's flag; Esc leaves both as they were. UI thread only.

#include "Main/ui/dialogs/BaseDialog.h"

#include <string>

constexpr UINT IDD_IMPORT_END = 1121;
constexpr UINT kImportEndTextId = 1410;
constexpr UINT kImportEndNoShowId = 3200;
// "%d media ... %d files ...": the summary's format, added first.
constexpr UINT kImportEndFormatText = 18100;

// The format with its first "%d" replaced by added and its second by failed; any other "%" stays
// as it is (the text comes from a language module).
std::string FormatImportSummary(const std::string& format, int added, int failed);

class CImportEndDlg : public CBaseDialog
{
public:
    // format is text 18100 of the language module. showAgain is the program's flag (1 shown, 0
    // not), read for the box and written on OK; it outlives the dialog.
    CImportEndDlg(int added, int failed, CWnd* parent, std::string format, std::string optionPath, int& showAgain);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    int m_added;
    int m_failed;
    std::string m_format;
    std::string m_optionPath;
    int& m_showAgain;
};
