// entryshowcase: the preview file dialog finding a moved picture, or the name entry dialogs, over the
// English language module, for screenshots of the toolkit.
//   entryshowcase [seconds before it closes, 8 by default] [file|names]

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/resources/AppResourceFiles.h"
#include "Main/ui/dialogs/EFileDialog.h"
#include "Main/ui/dialogs/NameInputDlg.h"
#include "Main/ui/dialogs/NameTemplateDlg.h"
#include "Main/ui/dialogs/RenameDlg.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

const char* const kSkinFolder = TAVELOR_TEST_SKIN;
// The two literals are joined at compile time, so the macro has to expand to a string literal.
const char* const kEnglishModule = TAVELOR_DATA "/Resource0.lang";

struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};

// Knows where the missing file went: it finds it from every folder above that place.
class CShowcaseSearch : public IMissingFileSearch
{
public:
    // The caller fills in missing and movedTo; found starts empty and is set by SearchFolder or
    // SetFoundPath.
    std::string missing, movedTo, found;
    const char* MissingPath() const override { return missing.c_str(); }
    // The pointer is good only until found changes, that is, until the next successful search or
    // SetFoundPath.
    const char* FoundPath() const override { return found.c_str(); }
    // A null path is stored as an empty one, since a std::string cannot be assigned from null.
    void SetFoundPath(const char* path) override { found = path ? path : ""; }
    // Compares text only and does not touch the disk. Returns 0 and sets found when movedTo lies
    // below the folder, or -1 with found left as it was.
    int SearchFolder(const char* folder) override
    {
        // The added slash makes the match end at a folder name; without it "/a/Pict" would pass
        // for a parent of "/a/Pictures/x.jpg".
        const std::string above = std::string(folder) + "/";
        if (movedTo.compare(0, above.size(), above) != 0)
            return -1;
        found = movedTo;
        return 0;
    }
};

// Ends the modal dialog after the given time.
class CTimedFileDialog : public CEFileDialog
{
public:
    using CEFileDialog::CEFileDialog;
    int seconds = 8;

protected:
    // The timer starts after the base class has set the dialog up, and its result is passed on
    // unchanged.
    BOOL OnInitDialog() override
    {
        const BOOL result = CEFileDialog::OnInitDialog();
        SetTimer(1, static_cast<UINT>(seconds * 1000));
        return result;
    }
    void OnTimer(UINT_PTR) override
    {
        KillTimer(1);
        EndDialog(IDCANCEL);
    }
};

// The numbered rename dialog, closed by a timer and moved to a fixed place beside the other two.
class CTimedTemplateDlg : public CNameTemplateDlg
{
public:
    using CNameTemplateDlg::CNameTemplateDlg;
    int seconds = 8;

protected:
    BOOL OnInitDialog() override
    {
        const BOOL result = CNameTemplateDlg::OnInitDialog();
        RECT r;
        GetWindowRect(&r);
        // Keeps the size and changes only the position; x 400 leaves room for the dialogs that
        // ShowNameDialogs puts at x 16.
        MoveWindow(400, 150, r.right - r.left, r.bottom - r.top);
        SetTimer(1, static_cast<UINT>(seconds * 1000));
        return result;
    }
    void OnTimer(UINT_PTR) override { EndDialog(IDCANCEL); }
};

// Builds a small picture library in the temporary folder, shows the dialog over it and removes the
// library once the dialog has closed.
int ShowFileDialog(int seconds)
{
    // A picture library whose "Holiday" folder moved from an old disk.
    const std::string root = GetTempFolder() + "/entryshowcase";
    std::error_code ignored;
    // Clears what an interrupted run may have left behind. copy_file without options refuses to
    // replace an existing file, so old copies would make it fail.
    std::filesystem::remove_all(root, ignored);
    const std::string beach = root + "/Pictures/Holiday 2004/Beach";
    // This overload throws when a folder cannot be made, whereas a failed copy below is ignored
    // and the dialog still opens.
    std::filesystem::create_directories(beach);
    std::filesystem::create_directories(root + "/Pictures/Family");
    std::filesystem::create_directories(root + "/Pictures/Garden");
    const std::string photo = std::string(kSkinFolder) + "/photo.jp";
    std::filesystem::copy_file(photo, beach + "/harbour.jpg", ignored);
    std::filesystem::copy_file(photo, root + "/Pictures/Family/birthday.jpg", ignored);

    CShowcaseSearch search;
    search.missing = "/media/old disk/Holiday 2004/Beach/harbour.jpg";
    // The new place shares the tail "Holiday 2004/Beach/harbour.jpg" with the missing path, so
    // only the beginning has changed.
    search.movedTo = beach + "/harbour.jpg";
    CTimedFileDialog dialog(nullptr, 1, nullptr, (root + "/Pictures").c_str(), "*.*");
    dialog.seconds = seconds;
    // The dialog holds a pointer to search, which is declared before it and so outlives it.
    dialog.SetMissingFileSearch(&search);
    auto* font = new CFont;
    // The size is in tenths of a point, so 80 means 8 points.
    font->CreatePointFont(80, "Tahoma");
    dialog.SetLabelFont(font);
    // release() gives up this function's ownership and hands the dialog a bare pointer.
    dialog.ShowMissingPicture(LoadImageFile(photo.c_str(), 92, 92, 0, 24, 1).release());
    dialog.DoModal();
    std::filesystem::remove_all(root, ignored);
    return 0;
}

// Two modeless dialogs stand beside a modal one. The message loop of the modal dialog keeps all
// three painted, and they leave the screen together when it ends and the locals go.
int ShowNameDialogs(int seconds)
{
    // The single rename and the tag name stand beside the numbered rename.
    CRenameDlg rename(nullptr, "Harbour at dawn");
    CNameInputDlg tag(nullptr);
    tag.mode = CNameInputDlg::modeRename;
    tag.currentName = "Summer holiday";
    // A dialog that cannot be created is left out, and the others are still shown.
    if (rename.Create(IDD_RENAME, nullptr)) {
        RECT r;
        rename.GetWindowRect(&r);
        rename.MoveWindow(16, 30, r.right - r.left, r.bottom - r.top);
        rename.ShowWindow(SW_SHOW);
    }
    if (tag.Create(IDD_NAME_INPUT, nullptr)) {
        RECT r;
        tag.GetWindowRect(&r);
        tag.MoveWindow(16, 210, r.right - r.left, r.bottom - r.top);
        tag.ShowWindow(SW_SHOW);
    }
    CTimedTemplateDlg numbered(nullptr, "Holiday", 0);
    numbered.seconds = seconds;
    numbered.DoModal();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (!InitUiApplication(argc, argv))
        return 1;
    std::string error;
    std::unique_ptr<LanguageModule, ModuleDeleter> module(LoadLanguageModule(kEnglishModule, &error));
    if (!module) {
        std::fprintf(stderr, "entryshowcase: %s\n", error.c_str());
        return 1;
    }
    CAppResourceFiles resources;
    resources.languageModule = module.get();
    // The global keeps a pointer to a local object, so it is reset to null below, before resources
    // goes out of scope.
    SetAppResources(&resources);
    CResourceHandleScope scope(module.get());
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
    const std::string mode = argc > 2 ? argv[2] : "file";
    // Any word other than "names" shows the file dialog.
    const int result = mode == "names" ? ShowNameDialogs(seconds) : ShowFileDialog(seconds);
    SetAppResources(nullptr);
    return result;
}
