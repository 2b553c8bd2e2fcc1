/*
 * Runs the file dialog that helps to find a moved file, on a real folder tree and with a fake
 * search behind it. The fixture builds an "old" folder without the missing file and a "new" one
 * with a matching picture two levels down, then points the search at the missing path. Each test
 * attaches the search before opening the dialog and acts from a timer callback inside the modal
 * loop. The dialog reports back through the search object, so the tests read the folders it
 * searched and the path it accepted there. Refusals are read from the message list that
 * CEnglishDialogScope records.
 */
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/ui/dialogs/EFileDialog.h"
#include "Platform/ui/drawing/Dc.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// Bound once to the list that each CEnglishDialogScope empties when it is made, so a test sees
// only its own messages.
std::vector<std::string>& g_messages = CEnglishDialogScope::Messages();

// Makes a plain grey 24-bit picture. Filling all three bytes of a pixel with one value gives grey
// whatever the channel order, and going row by row through `pitch` leaves any padding at a row's
// end alone.
std::unique_ptr<CRasterImage> Picture(int w, int h, std::uint8_t grey)
{
    auto picture = std::make_unique<CRasterImage>(w, h, 24);
    for (int y = 0; y < h; ++y)
        std::memset(picture->pixels + static_cast<std::size_t>(y) * picture->pitch, grey, static_cast<std::size_t>(w) * 3);
    return picture;
}

// A search that finds the missing file's name anywhere below the folder it is given.
class CFakeSearch : public IMissingFileSearch
{
public:
    std::string missing, found;
    std::vector<std::string> searched;
    const char* MissingPath() const override { return missing.c_str(); }
    const char* FoundPath() const override { return found.c_str(); }
    void SetFoundPath(const char* path) override { found = path ? path : ""; }
    int SearchFolder(const char* folder) override
    {
        // Logged before the search starts, so a folder without a match is recorded too. The tests
        // wait on this list to know that the dialog has reacted.
        searched.push_back(folder);
        const std::string name = std::filesystem::path(missing).filename().string();
        // With an error code the iterator does not throw: a folder that cannot be opened skips the
        // loop and ends in -1.
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().filename() == name) {
                // Only a match writes `found`; a failed search leaves the earlier path in place.
                // The name comparison is exact, so "pic.jpg" does not match "Pic2.JPG".
                found = it->path().string();
                return 0;
            }
        return -1;
    }
};

// `english` is declared first and so destroyed last, which keeps the language module and the
// message hook alive while the other members go.
struct PreviewDialogFixture : ::testing::Test
{
    CEnglishDialogScope english;
    CTempFolder root;
    CFakeSearch search;

    void SetUp() override
    {
        std::filesystem::create_directories(root.Path("old"));
        std::filesystem::create_directories(root.Path("new/sub/sub2"));
        // This one is a real JPEG because the preview has to decode it. The two files below hold
        // plain text and matter only for their names.
        auto picture = Picture(120, 80, 90);
        ASSERT_EQ(SaveJpeg(picture.get(), root.Path("new/sub/sub2/pic.jpg").c_str(), 90), 1);
        root.Put("new/other.png", "not looked at");
        root.Put("new/Pic2.JPG", "x");
        search.missing = root.Path("old/pic.jpg");
    }
};

// The dialog's own widget sits inside Qt's file dialog, so the top-level window above it is the
// one with the list and the Open action.
QFileDialog* Desktop(CEFileDialog& dialog) { return qobject_cast<QFileDialog*>(dialog.Widget()->window()); }

// The Open button, as a click on it answers.
void Open(QFileDialog* desktop) { QMetaObject::invokeMethod(desktop, "accept", Qt::DirectConnection); }

// The timer fires once DoModal's event loop runs; `act` has to accept or reject the dialog, or the
// call does not return.
int RunModal(CEFileDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

} // namespace

// The part of a found path below its folder, also at the root: no character is lost after "/".
TEST(PreviewFileDialog, PathBelowFolder)
{
    EXPECT_EQ(PathBelowFolder("/x/sub/sub2/a.jpg", "/x"), "sub/sub2/a.jpg");
    EXPECT_EQ(PathBelowFolder("/a.jpg", "/"), "a.jpg");
    EXPECT_EQ(PathBelowFolder("/x/a.jpg", "/x/"), "a.jpg");
    // "/x/sub" is a prefix of the text but not a parent folder of the file, so the path comes back
    // whole rather than as "way/a.jpg".
    EXPECT_EQ(PathBelowFolder("/x/subway/a.jpg", "/x/sub"), "/x/subway/a.jpg");
    EXPECT_EQ(PathBelowFolder("/y/a.jpg", "/x"), "/y/a.jpg");
}

// The column shows the missing picture and names; opening another folder searches it, previews the
// find, puts its path below the folder into the name box and focuses the list entry on the way;
// Open hands the full path to the search.
TEST_F(PreviewDialogFixture, FindsAndAcceptsAMovedFile)
{
    CEFileDialog dialog(nullptr, 1, nullptr, root.Path("old").c_str(), "*.*");
    dialog.SetMissingFileSearch(&search);
    auto* font = new CFont;
    font->CreatePointFont(90, "Tahoma");
    dialog.SetLabelFont(font);
    dialog.ShowMissingPicture(Picture(96, 96, 200).release());
    const int result = RunModal(dialog, [&] {
        // The search for the starting folder comes out of the event loop, so it is waited for
        // before anything is checked. "old" has no match, which leaves the preview for the next
        // folder.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !search.searched.empty(); }));
        EXPECT_EQ(search.searched, std::vector<std::string>{root.Path("old")}) << "the folder it opens in";
        EXPECT_EQ(dialog.MissingTitle()->GetWindowText(), "Missing file:");
        EXPECT_EQ(dialog.PreviewTitle()->GetWindowText(), "Preview:");
        EXPECT_EQ(dialog.MissingName()->GetWindowText(), "pic.jpg");
        EXPECT_EQ(dialog.MissingTitle()->GetFont(), font);
        ASSERT_NE(dialog.MissingFrame()->Picture(), nullptr);
        EXPECT_TRUE(dialog.PreviewFrame()->IsWindowVisible());
        RECT frame;
        dialog.PreviewFrame()->GetWindowRect(&frame);
        // GetWindowRect answers in screen coordinates; the expected 15 and 150 are relative to the
        // dialog.
        dialog.ScreenToClient(&frame);
        EXPECT_EQ(frame.left, 15);
        EXPECT_EQ(frame.top, 150);

        Desktop(dialog)->setDirectory(QString::fromStdString(root.Path("new")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return search.searched.size() == 2; }));
        EXPECT_EQ(search.found, root.Path("new/sub/sub2/pic.jpg"));
        EXPECT_EQ(dialog.PreviewName()->GetWindowText(), "pic.jpg");
        EXPECT_EQ(dialog.GetFileName(), "sub/sub2/pic.jpg");
        // Forces a paint now, so that the picture check does not depend on when a pending paint
        // would arrive.
        dialog.PreviewFrame()->Invalidate();
        dialog.PreviewFrame()->UpdateWindow();
        ASSERT_NE(dialog.PreviewFrame()->Picture(), nullptr) << "the find is previewed";
        // The file is 120 pixels wide, so a width of 92 or less shows that the preview was scaled
        // down.
        EXPECT_LE(dialog.PreviewFrame()->Picture()->width, 92);
        auto* list = Desktop(dialog)->findChild<QListView*>(QStringLiteral("listView"));
        // "sub" is the first step of "sub/sub2/pic.jpg" and the only part of it listed directly in
        // "new". The list fills asynchronously, hence the wait.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->currentIndex().data().toString() == "sub"; }));
        EXPECT_FALSE(list->selectionModel()->isSelected(list->currentIndex())) << "focused, not selected";
        // Wipes the automatic find, so the path checked after the dialog closes can only have been
        // written by Open.
        search.found.clear();
        Open(Desktop(dialog));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(search.found, root.Path("new/sub/sub2/pic.jpg"));
    EXPECT_TRUE(g_messages.empty());
}

// A file of another type is refused with its message and the dialog stays open; the extension
// compares without case. Choosing a file in the list previews it.
TEST_F(PreviewDialogFixture, OnlyTheMissingFilesType)
{
    CEFileDialog dialog(nullptr, 1, nullptr, root.Path("new").c_str(), "*.*");
    dialog.SetMissingFileSearch(&search);
    // No file has this name, so the search on opening finds nothing, while its .jpg ending still
    // sets the type that Open accepts.
    search.missing = root.Path("old/none.jpg");
    const int result = RunModal(dialog, [&] {
        EXPECT_EQ(dialog.MissingTitle()->GetFont(), nullptr) << "the system font without one";
        QFileDialog* desktop = Desktop(dialog);
        desktop->selectFile(QString::fromStdString(root.Path("new/other.png")));
        Open(desktop);
        EXPECT_EQ(g_messages.size(), 1u);
        EXPECT_TRUE(desktop->isVisible());
        desktop->selectFile(QString::fromStdString(root.Path("new/Pic2.JPG")));
        Open(desktop);
    });
    EXPECT_EQ(result, IDOK);
    // Still one message: the .png raised it and the .JPG added none.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], CEnglishDialogScope::Text(kWrongExtensionTextId));
    EXPECT_EQ(search.found, root.Path("new/Pic2.JPG"));
}

// The lower half of the column is hidden for good once the column is too short for it.
TEST_F(PreviewDialogFixture, TooShortAColumn)
{
    CEFileDialog dialog(nullptr, 1, nullptr, root.Path("old").c_str(), "*.*");
    dialog.SetMissingFileSearch(&search);
    RunModal(dialog, [&] {
        EXPECT_TRUE(dialog.PreviewTitle()->IsWindowVisible());
        // The height passed is 112 + 192 = 304, too short for the lower half; the upper frame has
        // to stay visible.
        dialog.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(150, 112 + 192));
        EXPECT_FALSE(dialog.PreviewTitle()->IsWindowVisible());
        EXPECT_FALSE(dialog.PreviewFrame()->IsWindowVisible());
        EXPECT_FALSE(dialog.MissingName()->IsWindowVisible());
        EXPECT_TRUE(dialog.MissingFrame()->IsWindowVisible());
        // 600 would be high enough again, but the hidden half must not return.
        dialog.SendMessage(WM_SIZE, SIZE_RESTORED, MAKELPARAM(150, 600));
        EXPECT_FALSE(dialog.PreviewName()->IsWindowVisible());
        Desktop(dialog)->reject();
    });
}
