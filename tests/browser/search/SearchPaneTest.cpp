/*
 * Tests the search pane's two ways of searching against a library freshly loaded for each test.
 * One test generates pictures with shell commands, adds them and asks for those resembling the
 * first one's thumbnail. The other types into a pane and reads back the library's visible list.
 * Neither search is handed a library, so the fixture publishes its own through g_mediaLibrary
 * before the test body runs.
 */
#include "Main/browser/search/SearchPane.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;

// True only when the command exits with status 0, so a missing convert program stops the test at
// its ASSERT_TRUE.
bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

class SearchPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
    }
    // Runs before the members are destroyed, so the global never points at a freed library.
    void TearDown() override { g_mediaLibrary = nullptr; }
    MediaId Add(const std::string& path)
    {
        return library->AddMedia(path.c_str(), nullptr, 1, 1, 0, 0, 0, nullptr);
    }

    CFakeTexts texts{{}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    // Declared after folders and therefore destroyed before them.
    std::unique_ptr<CMediaLibrary> library;
};

TEST_F(SearchPaneTest, ADroppedPictureFindsItselfAndItsCopiesBeforeOthers)
{
    const std::string original = folders.root.Path("original.jpg");
    // A picture of three colour fields (each colour in the middle of its histogram bins), its resized and re-encoded copies, and unlike pictures.
    ASSERT_TRUE(Shell("convert -size 300x200 xc:'#e02020' -fill '#20a020' -draw 'rectangle 100,0 199,199' "
                    "-fill '#2060e0' -draw 'rectangle 200,0 299,199' '" + original + "'"));
    ASSERT_TRUE(Shell("convert '" + original + "' -resize 150x100 '" + folders.root.Path("small.jpg") + "'"));
    ASSERT_TRUE(Shell("convert '" + original + "' -quality 40 '" + folders.root.Path("again.jpg") + "'"));
    std::vector<MediaId> copies;
    const MediaId query = Add(original);
    ASSERT_GE(query, 0);
    copies.push_back(query);
    copies.push_back(Add(folders.root.Path("small.jpg")));
    copies.push_back(Add(folders.root.Path("again.jpg")));
    const char* others[] = {"xc:'#f0f0f0'", "xc:'#101010'", "gradient:yellow-purple", "plasma:fractal"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = folders.root.Path("other" + std::to_string(i) + ".jpg");
        // The fixed seed makes the random plasma picture the same on every run.
        ASSERT_TRUE(Shell("convert -seed 3 -size 300x200 " + std::string(others[i]) + " '" + path + "'"));
        ASSERT_GE(Add(path), 0);
    }
    std::unique_ptr<CMediaItem> item = library->CreateMediaItem(query);
    ASSERT_TRUE(item);
    library->UpdateMedia(item.get(), 0);
    ASSERT_TRUE(item->thumbnail);
    const std::vector<MediaId> found = CSearchPane::FindByPicture(item->thumbnail.get());
    ASSERT_GE(found.size(), 3u);
    EXPECT_LE(found.size(), 40u);
    EXPECT_EQ(found.front(), query);
    // The query must come first, but its two copies may follow in either order. Both lists are
    // sorted before comparing, so ids 0, 2, 1 found would match 0, 1, 2 added.
    std::vector<MediaId> firstThree(found.begin(), found.begin() + 3);
    std::sort(firstThree.begin(), firstThree.end());
    std::sort(copies.begin(), copies.end());
    EXPECT_EQ(firstThree, copies);
}

TEST_F(SearchPaneTest, TextSearchGoesThroughTheLibraryAndAnEmptyTextOnlyBeeps)
{
    const int event = 8;
    const int beach = library->AddTag(event, 0xFFFF, -1, "Beach Days");
    const MediaId a = AddRecord(*library, folders.root.Path("a.jpg"));
    AddRecord(*library, folders.root.Path("b.jpg"));
    SetValue(*library, a, event, beach);
    RebuildTreeFlat(*library);
    library->SetViewMode(0);
    CWnd owner;
    ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 220, 120}, nullptr));
    {
        // The inner block ends the pane's life before its owner window is destroyed.
        CSearchPane pane(0, nullptr);
        ASSERT_TRUE(pane.Create(&owner, RECT{0, 0, 220, 96}));
        // The hint is no text: nothing is searched.
        EXPECT_EQ(pane.Search(), 0);
        EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewTreeNode);
        // Capitals and only the first word of "Beach Days": the search ignores case and accepts
        // part of a tag's name. The untagged b.jpg must stay out of the result.
        pane.TextBox()->SetText("BEACH");
        EXPECT_EQ(pane.Search(), 1);
        std::vector<MediaId> shown;
        library->GetVisibleList(&shown, 0, 0);
        EXPECT_EQ(shown, std::vector<MediaId>{a});
        // Closing the search returns to the node.
        pane.ReturnToNode();
        EXPECT_EQ(library->GetViewMode(), CMediaLibrary::eViewTreeNode);
        pane.DestroyWindow();
    }
    owner.DestroyWindow();
}

} // namespace
