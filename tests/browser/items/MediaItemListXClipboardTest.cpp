// The copied selection against a file manager's view of the clipboard on a real X display: xclip
// reads the file list as URLs and in the GNOME form. Run under its own Xvfb (run-under-xvfb.sh).

#include "Main/browser/items/MediaItemList.h"
#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/library/LibraryFixture.h"

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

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

} // namespace
