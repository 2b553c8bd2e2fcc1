// The copied selection against a file manager's view of the clipboard on a real X display: xclip
// reads the file list as URLs and in the GNOME form, and offers the lists file managers copy. Run
// under its own Xvfb (run-under-xvfb.sh).

#include "Main/browser/items/MediaItemList.h"
#include "Platform/ui/windows/Clipboard.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/library/LibraryFixture.h"

#include <QProcess>
#include <QStringList>
#include <QThread>

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace library_fixture;

// xclip's output for the target while this process serves the clipboard it owns.
std::string XclipOut(const char* target)
{
    QProcess xclip;
    xclip.start("xclip", QStringList{"-selection", "clipboard", "-t", target, "-o"});
    if (!xclip.waitForStarted(5000)) {
        ADD_FAILURE() << "xclip did not start";
        return {};
    }
    std::string output;
    PumpMessagesUntil(
        [&] {
            output += xclip.readAllStandardOutput().toStdString();
            return xclip.state() == QProcess::NotRunning;
        },
        15000);
    output += xclip.readAllStandardOutput().toStdString();
    EXPECT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    return output;
}

TEST(MediaItemListXClipboard, AFileManagerReadsTheCopiedMedia)
{
    ASSERT_NE(qgetenv("QT_QPA_PLATFORM"), "offscreen") << "needs a real X display";
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library = folders.MakeLoaded();
    const std::string folder = folders.root.Path("");
    const std::vector<std::string> names{"a.jpg", "Fähre über den Fluss.jpg", "c d.mpg", "unselected.jpg"};
    std::vector<MediaId> ids;
    for (const std::string& name : names)
        ids.push_back(AddRecord(*library, folder + name));
    CMediaItemList list(nullptr, library.get());
    list.SetIds(ids, nullptr, nullptr);
    list.ClearSelection();
    list.SelectRange(0, 2);

    COleDataSource source;
    list.CopySelectionToClipboard(&source, 0, 0);
    const std::string uris = XclipOut("text/uri-list");
    const std::string base = "file://" + folder;
    EXPECT_EQ(uris, base + "a.jpg\r\n" + base + "F%C3%A4hre%20%C3%BCber%20den%20Fluss.jpg\r\n" + base + "c%20d.mpg\r\n");
    const std::string gnome = XclipOut("x-special/gnome-copied-files");
    EXPECT_EQ(gnome, "copy\n" + base + "a.jpg\n" + base + "F%C3%A4hre%20%C3%BCber%20den%20Fluss.jpg\n" + base + "c%20d.mpg");
}

// xclip offers the bytes on the clipboard as the target, serving them in the background until the
// next owner takes it.
void XclipIn(const char* target, const std::string& bytes)
{
    QProcess xclip;
    xclip.start("xclip", QStringList{"-selection", "clipboard", "-t", target, "-i"});
    ASSERT_TRUE(xclip.waitForStarted(5000)) << "xclip did not start";
    xclip.write(bytes.data(), static_cast<qint64>(bytes.size()));
    xclip.closeWriteChannel();
    ASSERT_TRUE(xclip.waitForFinished(15000));
    ASSERT_EQ(xclip.exitCode(), 0) << xclip.readAllStandardError().toStdString();
    // xclip takes the selection in the child it leaves behind, which may not have done so yet when
    // the parent ends: wait until the clipboard serves these very bytes.
    for (int attempt = 0; attempt < 500; ++attempt) {
        QProcess reader;
        reader.start("xclip", QStringList{"-selection", "clipboard", "-t", target, "-o"});
        if (reader.waitForFinished(5000) && reader.exitCode() == 0 &&
            reader.readAllStandardOutput().toStdString() == bytes)
            return;
        QThread::msleep(10);
    }
    FAIL() << "the clipboard never served what xclip was given";
}

// The paths a paste reads from the clipboard's file list; none when it offers no file.
std::vector<std::string> PastedPaths()
{
    COleDataObject clipboard;
    EXPECT_TRUE(clipboard.AttachClipboard());
    std::vector<std::string> paths;
    std::string block;
    if (clipboard.IsDataAvailable(CF_HDROP)) {
        EXPECT_TRUE(clipboard.GetData(CF_HDROP, &block));
        EXPECT_TRUE(ReadDropFilesBlock(block, &paths));
    }
    clipboard.Release();
    return paths;
}

// What file managers and other programs copy: percent-encoded names, a comment, the host form of
// a local file (file://localhost/...), and what names no local file at all (another machine's
// file, a web address, a relative name), which a paste leaves out; a list of none offers nothing.
TEST(MediaItemListXClipboard, APasteReadsOnlyTheLocalFilesOfACopiedList)
{
    ASSERT_NE(qgetenv("QT_QPA_PLATFORM"), "offscreen") << "needs a real X display";
    const std::string odd = "# copied\r\n"
                            "file:///home/u/F%C3%A4hre%20%C3%BCber%20den%20Fluss.jpg\r\n"
                            "file://localhost/home/u/a%23b.jpg\r\n"
                            "file://otherhost/home/u/c.jpg\r\n"
                            "https://example.org/d.jpg\r\n"
                            "file:e.jpg\r\n";
    const std::vector<std::string> local{"/home/u/Fähre über den Fluss.jpg", "/home/u/a#b.jpg"};
    XclipIn("text/uri-list", odd);
    EXPECT_EQ(PastedPaths(), local);

    XclipIn("x-special/gnome-copied-files", "cut\nfile:///home/u/F%C3%A4hre%20%C3%BCber%20den%20Fluss.jpg\n"
                                           "file://localhost/home/u/a%23b.jpg\nfile://otherhost/home/u/c.jpg");
    EXPECT_EQ(PastedPaths(), local);

    XclipIn("x-special/gnome-copied-files", "copy\n");
    EXPECT_TRUE(PastedPaths().empty());
    XclipIn("text/uri-list", "https://example.org/d.jpg\r\n");
    EXPECT_TRUE(PastedPaths().empty());
}

} // namespace
