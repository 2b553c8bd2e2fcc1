#include "Main/core/display/FileDialogs.h"

#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

const char kExtensions[][kExtensionEntry] = {"jpg", "bmp", ""};
const char kDescriptions[][kDescriptionEntry] = {"JPEG pictures", "Bitmaps"};

// The list up to and including its closing double NUL, with each NUL shown as '|'.
std::string Flatten(const char* list)
{
    std::size_t size = 0;
    while (list[size] || list[size + 1])
        ++size;
    std::string out(list, size + 2);
    for (char& c : out)
        if (c == '\0')
            c = '|';
    return out;
}

OpenFileRequest g_seen;
std::string g_seenFilter;
const char* g_answer = nullptr;
std::size_t g_answerSize = 0;

BOOL FakeDialog(OpenFileRequest* request)
{
    g_seen = *request;
    g_seenFilter = request->filter ? Flatten(request->filter) : "";
    if (!g_answer)
        return FALSE;
    std::memcpy(request->file, g_answer, g_answerSize);
    return TRUE;
}

} // namespace

// The filter list: the title's combined entry, then a pair per extension; a list too long is refused.
TEST(FileDialogs, BuildFileFilter)
{
    char out[kFileFilterBytes];
    ASSERT_TRUE(BuildFileFilter("Pictures", kExtensions, nullptr, out));
    EXPECT_EQ(Flatten(out), "Pictures|*.jpg;*.bmp;|*.jpg|*.jpg|*.bmp|*.bmp||");
    ASSERT_TRUE(BuildFileFilter(nullptr, kExtensions, kDescriptions, out));
    EXPECT_EQ(Flatten(out), "JPEG pictures|*.jpg|Bitmaps|*.bmp||");
    char small[16];
    EXPECT_FALSE(BuildFileFilter("Pictures", kExtensions, nullptr, small, sizeof small));
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], '\0');
}

// A dialog result is one full path, or a folder and names; every form gives full paths.
TEST(FileDialogs, ParseMultiSelectResult)
{
    struct Case {
        const char* name;
        std::string result;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {"one path", std::string("/p/a.jpg\0\0", 10), {"/p/a.jpg"}},
        {"folder and names", std::string("/p\0a.jpg\0b c.bmp\0\0", 19), {"/p/a.jpg", "/p/b c.bmp"}},
        {"folder with slash", std::string("/\0a\0\0", 5), {"/a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto files = ParseMultiSelectResult(c.result.data(), c.result.size());
        ASSERT_NE(files, nullptr);
        std::vector<std::string> got;
        for (int i = 0; i < files->usedCount; ++i)
            if (files->At(i))
                got.emplace_back(files->At(i));
        EXPECT_EQ(got, c.paths);
    }
    EXPECT_EQ(ParseMultiSelectResult("\0\0", 2), nullptr);
    // A result without its final NULs ends at the buffer, not beyond it.
    const char unterminated[] = {'/', 'p', '\0', 'a', 'b'};
    auto files = ParseMultiSelectResult(unterminated, sizeof unterminated);
    ASSERT_NE(files, nullptr);
    EXPECT_STREQ(files->At(0), "/p/ab");
}

// The choosers hand the dialog their filter and flags and read back what it chose.
TEST(FileDialogs, ChoosersThroughTheDialog)
{
    OpenFileDialogHook before = SetOpenFileDialogHook(&FakeDialog);
    const char two[] = "/pics\0x.jpg\0y.jpg\0";
    g_answer = two;
    g_answerSize = sizeof two;
    auto files = ChooseOpenFiles(nullptr, "/pics", "Pictures", kExtensions, 10);
    ASSERT_NE(files, nullptr);
    EXPECT_EQ(files->liveCount, 2);
    EXPECT_TRUE(g_seen.flags & OFN_ALLOWMULTISELECT);
    EXPECT_STREQ(g_seen.initialFolder, "/pics");
    EXPECT_EQ(g_seenFilter, "Pictures|*.jpg;*.bmp;|*.jpg|*.jpg|*.bmp|*.bmp||");

    const char one[] = "/pics/x.jpg\0";
    g_answer = one;
    g_answerSize = sizeof one;
    std::string path;
    EXPECT_TRUE(ChooseOpenFile(nullptr, nullptr, &path, nullptr, kExtensions));
    EXPECT_EQ(path, "/pics/x.jpg");
    EXPECT_FALSE(g_seen.flags & OFN_ALLOWMULTISELECT);

    g_answer = nullptr;
    EXPECT_FALSE(ChooseOpenFile(nullptr, nullptr, &path, nullptr, kExtensions));
    EXPECT_TRUE(path.empty());
    EXPECT_EQ(ChooseOpenFiles(nullptr, nullptr, nullptr, kExtensions, 3), nullptr);
    SetOpenFileDialogHook(before);
}

// The real dialog: a person picks two files in a folder; the result comes back in the system's form.
TEST(FileDialogs, RealDialogMultiSelect)
{
    CTempFolder dir;
    const std::filesystem::path folder = dir.Path();
    for (const char* name : {"a.jpg", "b.jpg", "c.txt"})
        std::ofstream(folder / name) << "x";
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->selectFile("\"a.jpg\" \"b.jpg\"");
        QMetaObject::invokeMethod(dialog, "accept");
    });
    auto files = ChooseOpenFiles(nullptr, folder.c_str(), "Pictures", kExtensions, 5);
    ASSERT_NE(files, nullptr);
    ASSERT_EQ(files->liveCount, 2);
    std::vector<std::string> got{files->At(0), files->At(1)};
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got[0], (folder / "a.jpg").string());
    EXPECT_EQ(got[1], (folder / "b.jpg").string());
}

namespace {

// A file dialog with an area of its own from a child template, recording what it is told.
class CAreaDialog : public CFileDialog
{
public:
    explicit CAreaDialog(const char* folder)
        : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_ENABLETEMPLATE, "Texts (*.txt)|*.txt|All|*.*||")
    {
        m_ofn.templateId = 901;
        m_ofn.initialDir = folder;
    }
    std::vector<std::string> folders;
    int inits = 0, sizes = 0, refusals = 1;
    SIZE lastSize{};

protected:
    BOOL OnInitDialog() override
    {
        ++inits;
        return CFileDialog::OnInitDialog();
    }
    void OnSize(UINT, int cx, int cy) override
    {
        ++sizes;
        lastSize = SIZE{cx, cy};
    }
    void OnFolderChange() override { folders.push_back(GetFolderPath()); }
    BOOL OnFileNameOK() override { return refusals-- > 0; }
};

struct ModuleDeleter
{
    void operator()(LanguageModule* m) const { FreeLanguageModule(m); }
};

} // namespace

// The derived dialog's area is made from its child template inside the desktop's dialog, hears of
// the folders shown (the first one too), and may keep the dialog open when Open is pressed; the
// chosen file is answered after IDOK. A name put into the name box is what the dialog opens.
TEST(FileDialogs, DerivedDialogWithAnArea)
{
    std::unique_ptr<LanguageModule, ModuleDeleter> module(LoadLanguageModuleFromText(
        "[Dialog 901]\nsize = 80, 120\nfont = 8, MS Shell Dlg\nstyle = child\ntext = 902, 4, 4, 70, 10, \"Area\"\n",
        "area"));
    ASSERT_NE(module, nullptr);
    CResourceHandleScope scope(module.get());
    CTempFolder dir;
    const std::string& folder = dir.Path();
    std::filesystem::create_directories(folder + "/inner");
    std::ofstream(folder + "/inner/b.txt") << "b";
    CAreaDialog dialog(folder.c_str());
    QTimer::singleShot(0, [&] {
        ASSERT_TRUE(PumpMessagesUntil([&] { return !dialog.folders.empty(); }, 10000));
        EXPECT_EQ(dialog.folders, std::vector<std::string>{folder});
        EXPECT_EQ(dialog.inits, 1);
        EXPECT_NE(dialog.GetDlgItem(902), nullptr);
        RECT area;
        dialog.GetClientRect(&area);
        EXPECT_GT(area.right, 100);
        EXPECT_GE(dialog.lastSize.cy, area.bottom - 1);
        EXPECT_GT(dialog.sizes, 0);
        auto* desktop = qobject_cast<QFileDialog*>(dialog.Widget()->window());
        ASSERT_NE(desktop, nullptr);
        // A description showing its patterns is not followed by them a second time.
        EXPECT_EQ(desktop->nameFilters(), (QStringList{"Texts (*.txt)", "All (*.*)"}));
        EXPECT_TRUE(dialog.SetControlText(kFileDialogNameBox, "inner/b.txt"));
        EXPECT_FALSE(dialog.SetControlText(1148, "x"));
        EXPECT_EQ(dialog.GetFileName(), "inner/b.txt");
        EXPECT_EQ(dialog.GetPathName(), folder + "/inner/b.txt");
        QMetaObject::invokeMethod(desktop, "accept", Qt::DirectConnection);
        EXPECT_TRUE(desktop->isVisible()) << "the first Open was refused";
        QMetaObject::invokeMethod(desktop, "accept", Qt::DirectConnection);
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.GetPathName(), folder + "/inner/b.txt");
    EXPECT_EQ(dialog.GetFileName(), "b.txt");
    EXPECT_EQ(dialog.GetFolderPath(), folder + "/inner");
    EXPECT_EQ(dialog.GetSafeHwnd(), nullptr);

    // Without its template no dialog is shown.
    CResourceHandleScope none(nullptr);
    CAreaDialog missing(folder.c_str());
    EXPECT_EQ(missing.DoModal(), -1);
}
