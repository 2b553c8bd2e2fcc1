#pragma once

// The open-file dialog, in the shape of the system's call: a double-NUL list of (description,
// patterns) pairs in, the chosen file in a caller's buffer out. With OFN_ALLOWMULTISELECT the buffer
// receives either one full path followed by a second NUL, or the folder followed by each chosen
// name and its NUL, and a final NUL.

#include "Platform/base/WinTypes.h"
#include "Platform/ui/dialogs/Dialog.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct HWND__;

constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
constexpr DWORD OFN_ALLOWMULTISELECT = 0x00000200;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;

struct OpenFileRequest
{
    HWND__* owner = nullptr;
    const char* filter = nullptr; // "description\0*.a;*.b\0...\0\0", or null for all files
    char* file = nullptr;         // receives the result; cleared first
    std::size_t fileSize = 0;     // bytes of `file`
    const char* initialFolder = nullptr;
    DWORD flags = 0;
};

// The filter of one entry, "description\0*.a;*.b...\0\0", for every file name suffix the desktop's
// MIME database knows for the types under `topType` ("audio" for audio/*), sorted and each once;
// "description\0*\0\0" when it knows none.
std::string MimeTypeFilter(const char* description, const char* topType);

// Shows the dialog on the UI thread. FALSE when cancelled, when the result does not fit the buffer,
// or when no dialog can be shown.
BOOL GetOpenFileName(OpenFileRequest* request);

// For runs without anyone to answer (tests): the hook stands for the dialog and answers as it would.
using OpenFileDialogHook = BOOL (*)(OpenFileRequest* request);
OpenFileDialogHook SetOpenFileDialogHook(OpenFileDialogHook hook);

// ---- The framework's file dialog, for dialogs that extend it

// For runs without anyone to answer (tests): stands for every save dialog of CFileDialog. It gets
// the path offered (the initial folder and file name as the dialog would show them) and the flags,
// and answers as the dialog would: TRUE with the path chosen, FALSE when cancelled.
using SaveFileDialogHook = BOOL (*)(const std::string& offered, DWORD flags, std::string* chosen);
SaveFileDialogHook SetSaveFileDialogHook(SaveFileDialogHook hook);

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
// The file name box of the dialog, for SetControlText.
constexpr UINT kFileDialogNameBox = 1152;

// The desktop's open or save dialog with notifications for a derived dialog. With
// OFN_ENABLETEMPLATE the derived dialog adds an area of its own beside the file list: a child
// template (m_ofn.templateId) of the language module that is the resource handle, made when the
// dialog opens. The dialog object's own window is that area: it receives WM_INITDIALOG, and WM_SIZE
// whenever the dialog's height changes (its width stays the template's). UI thread only.
class CFileDialog : public CDialog
{
public:
    struct SOpenFileName
    {
        DWORD Flags = 0;
        std::string initialDir;
        UINT templateId = 0;
        std::string title; // the window's caption; the desktop's own when empty
    };

    // A filter in the framework's form: "Pictures (*.jpg)|*.jpg;*.png|All files|*.*||"; null for
    // all files.
    CFileDialog(BOOL open, const char* defaultExt = nullptr, const char* fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
                CWnd* parent = nullptr);
    ~CFileDialog() override;

    // IDOK with a file chosen, IDCANCEL, or -1 when no dialog could be shown (the template is
    // missing or there is no display).
    int DoModal() override;
    // While the dialog is open: the folder shown, the text of the name box (or the selected
    // file's name), and both combined. After IDOK: the chosen file's folder, name and path.
    std::string GetFolderPath() const;
    std::string GetFileName() const;
    std::string GetPathName() const;
    // Ends the open dialog at once with IDOK (taking the file named now) or IDCANCEL.
    void EndDialog(int result);
    // Puts the text into one of the dialog's own controls (kFileDialogNameBox); FALSE for others.
    BOOL SetControlText(UINT id, const char* text);
    // Gives the first entry of the file list whose name starts with the text (ignoring case) the
    // keyboard focus, without selecting it, and scrolls it into view. FALSE when the list has no
    // such entry now; while the folder is still being read the entry is looked for once it is read.
    BOOL FocusListEntry(const char* prefix);

    // With OFN_ALLOWMULTISELECT the file list selects files and folders together, and every change
    // of its selection is an OnFileNameChange. The selected entries in list order, while the dialog
    // is open: an entry of the folder shown by its name, another (a full path typed in the name
    // box selects it) by its full path.
    struct SListEntry
    {
        std::string name;
        bool folder = false;
    };
    std::vector<SListEntry> GetSelectedEntries() const;
    // The dialog's own Open button; false while the dialog is not open.
    void EnableOpenButton(bool enable);
    bool IsOpenButtonEnabled() const;
    // Selects the list entries of these names (the others not), as a user would: how many were
    // found in the list (the folder is read in the background). For runs without anyone to click.
    int SelectEntries(const std::vector<std::string>& names);
    // Shows another folder, as if the user went there; FALSE when the dialog is not open.
    BOOL SetFolder(const char* folder);
    // The height of the file list in pixels (0 while the dialog is not open).
    int FileListHeight() const;

    SOpenFileName m_ofn;

protected:
    // The user pressed Open (or Save) with a file: non-zero keeps the dialog open.
    virtual BOOL OnFileNameOK();
    // The file selected in the list changed.
    virtual void OnFileNameChange();
    // The dialog shows another folder (also once when it opens).
    virtual void OnFolderChange();

private:
    friend class CFileDialogWidget;
    struct Files;
    std::unique_ptr<Files> m_files;
};
