/*
 * Writes a configuration of twelve templates with four print variants beside it, then checks the
 * loaded counts, the variant chosen for each page shape and the loading of single templates by
 * number.
 */
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Platform/base/Profile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The set's counts from its Default section, the print variant of each page shape, and templates
// read afresh by number.
TEST(AlbumTemplateSet, CountsAndPrintVariants)
{
    CTempFolder dir;
    std::string body = "[Default]\nTemplateNumber=12\nCurrentTemplate=1\n";
    for (int i = 0; i < 12; ++i)
        body += "[Template" + std::to_string(i) + "]\nName=Main" + std::to_string(i) + "\nWidth=800\nHeight=600\n";
    const std::string file = dir.Put("VuzaRud.cfg", body);
    // Each variant holds only Template1, the current template, under a name of its own, so the
    // name returned tells which file was used.
    dir.Put("VuzaRud_Prn.cfg", "[Template1]\nName=Tall\n");
    dir.Put("VuzaRud_Prn2.cfg", "[Template1]\nName=VeryTall\n");
    dir.Put("VuzaRud_PrnR.cfg", "[Template1]\nName=Wide\n");
    dir.Put("VuzaRud_Prn2R.cfg", "[Template1]\nName=VeryWide\n");
    // The files were put there directly, so cached profile data is dropped before the set reads
    // them.
    FlushProfileCache();
    CAlbumTemplateSet set(file.c_str());
    set.Load();
    EXPECT_EQ(set.templateNumber, 12);
    EXPECT_EQ(set.userDefineStart, 12) << "absent means no user templates";
    EXPECT_EQ(set.GetCount(), 12);
    // Twice the shorter side is still Tall or Wide; one pixel more takes the second variant, and a
    // square page keeps the main template.
    const struct
    {
        int w, h;
        const char* name;
    } shapes[] = {{400, 800, "Tall"}, {400, 801, "VeryTall"}, {600, 600, "Main1"}, {800, 400, "Wide"}, {801, 400, "VeryWide"}};
    for (const auto& s : shapes) {
        auto t = set.GetPrintTemplate(s.w, s.h);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->name, s.name) << s.w << "x" << s.h;
    }
    // Numbers run from 0 to 11, so 12 is the first one refused.
    EXPECT_EQ(LoadAlbumTemplate(&set, 12), nullptr);
    EXPECT_EQ(LoadAlbumTemplate(nullptr, 0), nullptr);
    ASSERT_NE(LoadAlbumTemplate(&set, 11), nullptr);
    EXPECT_EQ(LoadAlbumTemplate(&set, 11)->name, "Main11");
}

} // namespace
