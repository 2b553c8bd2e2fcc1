#include "Main/core/imageops/ImageOps.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/SkinLayout.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

bool SamePixels(CRasterImage* a, const std::string& name)
{
    auto b = MakeTestPicture(name);
    if (!a || !b || a->width != b->width || a->height != b->height)
        return false;
    for (int y = 0; y < a->height; ++y)
        if (std::memcmp(a->pixels + y * a->pitch, b->pixels + y * b->pitch, static_cast<std::size_t>(a->width) * 3))
            return false;
    return true;
}

} // namespace

// Everything the source says comes back from the layout file the program reads.
TEST(SkinCompiler, RoundTripsEveryElementKind)
{
    const char* source = R"(# all kinds
layout RoundTrip 640 480
group Bar 10 20 300 40 background=cols_300x40 split=120 split2=200 axis=horizontal anchor=right
  button Go 15 25 20 20 normal=c010203_20x20 hover=c040506_20x20 checkeddisabled=rows_20x20 anchor=right|centrey split=3
  scroll Volume 40 25 100 10 axis=-1 track0=c111111_100x10 thumb0=c222222_8x10 track7=c333333_100x10 anchor=8
  rect Inner 150 25 50 10 extra=0x123456
end
group Side 0 0 8 400 background=rows_8x400 axis=vertical anchor=bottom
end
rect ListRect 10 60 300 200 extra=4294967295
)";
    std::vector<std::string> asked;
    auto bytes = CompileSkinSource(source, [&](const std::string& name) {
        asked.push_back(name);
        return name.rfind("ignored", 0) == 0 ? nullptr : MakeTestPicture(name);
    });
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + 22), "Solvarin WUI File 1.01");
    CSkinLayoutFile file("RoundTrip");
    ASSERT_EQ(file.LoadFromMemory(bytes.data(), bytes.size()), 1);
    EXPECT_EQ(file.width, 640u);
    EXPECT_EQ(file.height, 480u);
    EXPECT_EQ(file.reserved1, 0u);

    const SkinControlDesc table[] = {{"Bar", 3, 0, 0},   {"Go", 0, 5, 9},         {"Volume", 2, 6, 0},
                                     {"Inner", 4, 0, 0}, {"Side", 3, 0, 0},       {"ListRect", 4, 0, 0},
                                     {"", 0, 0, 0}};
    CSkinLayout layout(&file, table);
    ASSERT_EQ(layout.groups.size(), 2u);
    ASSERT_EQ(layout.rects.size(), 1u);
    EXPECT_EQ(layout.width, 640);

    CLayoutGroup& bar = *layout.groups[0];
    EXPECT_STREQ(bar.name, "Bar");
    EXPECT_EQ(bar.kind, eLayoutGroup);
    EXPECT_EQ(bar.x, 10);
    EXPECT_EQ(bar.y, 20);
    EXPECT_EQ(bar.width, 300);
    EXPECT_EQ(bar.height, 40);
    EXPECT_EQ(bar.splitPoint, 120);
    EXPECT_EQ(bar.splitPoint2, 200);
    EXPECT_EQ(bar.stretchAxis, 1);
    EXPECT_EQ(bar.anchorFlags, kAnchorRight);
    EXPECT_TRUE(SamePixels(bar.background.get(), "cols_300x40"));
    ASSERT_EQ(bar.children.size(), 3u);

    auto* go = dynamic_cast<CGraphButton*>(bar.children[0].get());
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->controlId, 5);
    EXPECT_EQ(go->anchorFlags, kAnchorRight | kAnchorCentreY);
    EXPECT_EQ(go->splitPoint, 3);
    EXPECT_EQ(go->owningGroup, &bar);
    EXPECT_TRUE(SamePixels(go->pictures[0].get(), "c010203_20x20"));
    EXPECT_TRUE(SamePixels(go->pictures[1].get(), "c040506_20x20"));
    for (int i = 2; i < 7; ++i)
        EXPECT_EQ(go->pictures[i], nullptr) << i;
    EXPECT_TRUE(SamePixels(go->pictures[7].get(), "rows_20x20"));

    auto* volume = dynamic_cast<CLayoutScrollElement*>(bar.children[1].get());
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->controlId, 6);
    EXPECT_EQ(volume->axis, 1); // -1: horizontal, being wider than high
    EXPECT_EQ(volume->anchorFlags, kAnchorCentreY);
    EXPECT_EQ(volume->loadedWidth, 100);
    EXPECT_TRUE(SamePixels(volume->tracks[0].get(), "c111111_100x10"));
    EXPECT_TRUE(SamePixels(volume->thumbs[0].get(), "c222222_8x10"));
    EXPECT_TRUE(SamePixels(volume->tracks[7].get(), "c333333_100x10"));
    EXPECT_EQ(volume->thumbs[7], nullptr);

    RECT r;
    std::uint32_t extra = 0;
    ASSERT_TRUE(layout.GetRect("Inner", &r, &extra));
    EXPECT_EQ(extra, 0x123456u);
    EXPECT_EQ(r.right, 200);
    ASSERT_TRUE(layout.GetRect("ListRect", &r, &extra));
    EXPECT_EQ(extra, 0xFFFFFFFFu);
    EXPECT_EQ(layout.groups[1]->stretchAxis, 0);
    EXPECT_EQ(layout.groups[1]->anchorFlags, kAnchorBottom);
    EXPECT_EQ(layout.groups[1]->splitPoint, -1);
    EXPECT_TRUE(SamePixels(layout.groups[1]->background.get(), "rows_8x400"));
}

TEST(SkinCompiler, ReportsTheLineOfEachMistake)
{
    struct Case
    {
        const char* source;
        const char* message;
    };
    const Case cases[] = {
        {"group G 0 0 1 1 background=c000000_1x1\nend\n", "line 1:"},
        {"layout A 1 1\nwidget W 0 0 1 1\n", "line 2: unknown element kind"},
        {"layout A 1 1\ngroup G 0 0 1 1\nend\n", "line 2: a group needs background"},
        {"layout A 1 1\nbutton B 0 0 1 1 normal=c000000_1x1\n", "line 2: controls live inside a group"},
        {"layout A 1 1\ngroup G 0 0 1 1 background=c000000_1x1\ngroup H 0 0 1 1 background=c000000_1x1\n",
         "line 3: groups do not nest"},
        {"layout A 1 1\ngroup G 0 0 1 1 background=c000000_1x1\n", "has no 'end'"},
        {"layout A 1 1\nrect R 0 0 1 1 anchor=left\n", "line 2: unknown anchor"},
        {"layout A 1 1\nrect R 0 0 1 1 colour=3\n", "line 2: unknown option colour"},
        {"layout A 1 1\nrect R 0 0 1 x\n", "line 2: not a number"},
        {"layout A 1 1\nrect R 0 0 1 70000\n", "line 2: coordinate out of range"},
        {"layout A 1 1\nrect AVeryLongNameThatDoesNotFitTheField 0 0 1 1\n", "longer than 31"},
        {"layout A 1 1\ngroup G 0 0 1 1 background=missing\nend\n", "line 2: no picture missing"},
        {"layout A 1 1\ngroup G 0 0 1 1 background=c000000_1x1\n  button B 0 0 1 1 pictures=none\nend\n",
         "line 3: no picture none_normal"},
        {"layout A 1 1\nend\n", "line 2: 'end' without a group"},
        {"", "no 'layout' line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            CompileTestSkin(c.source);
            ADD_FAILURE() << "compiled";
        } catch (const CSkinSourceError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

// The test skin was drawn and compiled by the build: its pictures are ours and its layout reads.
TEST(SkinCompiler, TheBuiltTestSkinReads)
{
    SetSkinLayoutFolder(TAVELOR_TEST_SKIN);
    const SkinControlDesc table[] = {{"Toolbar", 3, 0, 0}, {"Play", 0, 1, 0},   {"Loop", 0, 2, 0},
                                     {"Status", 3, 0, 0},  {"Volume", 2, 3, 0}, {"Body", 4, 0, 0},
                                     {"", 0, 0, 0}};
    CSkinLayout layout("TestPane", table);
    ASSERT_EQ(layout.groups.size(), 2u);
    CGraphButton* play = layout.FindControl("Play");
    ASSERT_NE(play, nullptr);
    EXPECT_EQ(play->width, 28);
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(play->pictures[i], nullptr);
    EXPECT_EQ(play->pictures[4], nullptr);
    EXPECT_NE(layout.FindControl("Loop")->pictures[7], nullptr);
    EXPECT_NE(dynamic_cast<CLayoutScrollElement*>(layout.FindElement("Volume")), nullptr);
    EXPECT_EQ(layout.FindGroup("Status")->splitPoint2, 420);
    SetSkinLayoutFolder(nullptr);
}
