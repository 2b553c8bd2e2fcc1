// The codes UM_IMPORT_FROM_PATH carries are fixed by those who post it (the command line's -i, the
// camera plug-in watcher, an import that offers the device that arrived meanwhile): each maps to
// its source kind and back, any other code to none. The transfer reports carry the source kinds'
// own numbers.

#include "Main/core/util/AppMessages.h"
#include "Main/import/acquire/WindowDeviceEvents.h"

#include <gtest/gtest.h>

using Acquisition::eSourceKind;

TEST(ImportSourceCodes, MapToSourceKindsAndBack)
{
    const struct
    {
        LPARAM code;
        eSourceKind kind;
    } cases[] = {
        {2, eSourceKind::Camera}, {4, eSourceKind::FlashDisk}, {0, eSourceKind::None},
        {1, eSourceKind::None},   {3, eSourceKind::None},      {-4, eSourceKind::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(SourceKindOfImportCode(c.code), c.kind);
        if (c.kind != eSourceKind::None) {
            EXPECT_EQ(ImportCodeOf(c.kind), c.code);
        }
    }
    EXPECT_EQ(kImportFromRemovableDrive, 4) << "the command line's -i";
    EXPECT_EQ(ImportCodeOf(eSourceKind::Scanner), 0) << "a scanner never arrives by itself";
    // UM_ACQUIRE_ITEM and UM_ACQUIRE_DONE.
    EXPECT_EQ(SourceBit(eSourceKind::Camera), 1);
    EXPECT_EQ(SourceBit(eSourceKind::Scanner), 2);
    EXPECT_EQ(SourceBit(eSourceKind::FlashDisk), 4);
}
