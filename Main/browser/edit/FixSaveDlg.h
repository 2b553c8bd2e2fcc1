#pragma once

// How a fixed picture is saved (template 3102 of the language module): as a new file named
// "_fixed", over the file itself (JPEG files only), or under a name the user chooses. The dialog
// saves through the canvas and remembers the choice; a failed save keeps it open. UI thread only.

#include "Main/ui/dialogs/BaseDialog.h"

#include <memory>
#include <string>

class CFileDialog;
class CImageCanvas;

constexpr UINT IDD_FIX_SAVE = 3102;
constexpr UINT kFixSaveDontAsk = 3200;
constexpr UINT kFixSaveOverwrite = 3202;
constexpr UINT kFixSaveAs = 3203;
constexpr UINT kFixSaveNew = 3204;
constexpr UINT kFixSaveBrowse = 3205;
constexpr UINT kFixSavePath = 3210;

// The desktop's save dialog for the fixed picture as a JPEG file: its title, filter and flags, the
// path offered (a name chosen before, else "Untitled").
std::unique_ptr<CFileDialog> MakeSaveAsDialog(CWnd* owner, const std::string& offered);
// Runs that dialog offering `path`; the chosen path in `path`, a name of another type than JPEG or
// PNG given ".jpg" (a file of that name replaced only after a Yes). False when cancelled.
bool RunSaveAsDialog(CWnd* owner, std::string* path);

class CFixSaveDlg : public CBaseDialog
{
public:
    CFixSaveDlg(CImageCanvas* canvas, const char* path, int fixType);
    const std::string& NewPath() const { return m_newPath; }
    int InitialChoice() const { return m_choice; }
    bool IsJpeg() const { return m_isJpeg; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

private:
    void OnRadio(UINT id);
    void ShowPath(const std::string& path);

    CImageCanvas* m_canvas;
    std::string m_path;
    std::string m_newPath;
    std::string m_chosenPath;
    bool m_isJpeg;
    int m_choice;
};
