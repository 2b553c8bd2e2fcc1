#pragma once

// The prompt, after a caption was edited, whether the file should also take the caption as its
// name, with a check box that stops the prompt from appearing again (template 106 of the language
// module). The answers are program options: the options store hands them in through
// ICaptionRenameOptions, which this floor cannot reach otherwise.

#include "Main/ui/dialogs/BaseDialog.h"

constexpr UINT IDD_CAPTION_TO_FILE_NAME = 106;
constexpr UINT kCaptionRenameId = 2302;
constexpr UINT kCaptionNoAskId = 2303;
constexpr UINT kCaptionKeepNameId = 2305;

// The two options of Main.cfg [CaptionToFileName]: FileNameChange and ShowAgain.
struct SCaptionRenameChoice
{
    int fileNameChange = 0;
    int showAgain = 1;
};

class ICaptionRenameOptions
{
public:
    virtual SCaptionRenameChoice CaptionRenameChoice() const = 0;
    // Takes both values into the program options and writes them to Main.cfg.
    virtual void SaveCaptionRenameChoice(const SCaptionRenameChoice& choice) = 0;

protected:
    ~ICaptionRenameOptions() = default;
};

// The program options the prompt reads and writes; null (the start) reads the defaults and stores
// nothing. UI thread only.
void SetCaptionRenameOptions(ICaptionRenameOptions* options);
// The options as they stand (the defaults without an options store).
SCaptionRenameChoice GetCaptionRenameChoice();

class CCaptionToFileNameDlg : public CBaseDialog
{
public:
    explicit CCaptionToFileNameDlg(CWnd* parent);
    // 1: rename the file to the caption; 0: keep its name.
    int RenameChoice() const { return m_renameChoice; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    int m_renameChoice;
};
