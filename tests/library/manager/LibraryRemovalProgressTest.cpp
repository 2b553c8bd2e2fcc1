// Removing many media from the library behind the progress window, which the user cancels.

#include "tests/library/LibraryFixture.h"
#include "tests/library/items/CancellingProgress.h"
#include "tests/support/MediaTreeCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace library_fixture;

// Cancelled after ten of a list of sixty media (of seventy): the last ten of the list are gone, the
// others stay, the tree keeps its invariants and the library is saved as it stands.
TEST(LibraryRemoval, CancelledRemovalKeepsTheRestAndSaves)
{
    CTestSkin skin;
    CLibraryFolders folders;
    std::vector<MediaId> ids;
    {
        auto library = folders.MakeLoaded();
        for (int i = 0; i < 70; ++i)
            ids.push_back(AddRecord(*library, "/photos/" + std::to_string(i) + ".jpg"));
        RebuildTreeFlat(*library);
        {
            // The window opens with a report, then reports once a media.
            CCancellingProgress progress(11);
            library->RemoveMediaList(ids.data(), 60, 0, &progress);
        }
        EXPECT_FALSE(library->IsDirty());
        EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
    }
    auto library = folders.MakeLoaded();
    ASSERT_EQ(library->GetMediaTable()->GetRecordCount(), 60);
    for (std::size_t i = 0; i < ids.size(); ++i)
        EXPECT_EQ(library->GetMediaTable()->GetRecord(ids[i]) != nullptr, i < 50 || i >= 60) << i;
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
}
