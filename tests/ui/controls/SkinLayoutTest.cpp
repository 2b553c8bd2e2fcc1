#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/skin/DrawHelpers.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/skin/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <functional>

#include <sys/stat.h>

namespace {

struct Placement
{
    const char* name;
    int x, y;
};

struct AnchorCase
{
    const char* what;
    const char* source;
    int width, height;
    std::vector<Placement> expected;
};

const char* const kAnchorSource = R"(
layout A 200 100
group G 0 0 200 100 background=c808080_200x100
  button N 10 10 20 20 normal=c010101_20x20
  button R 10 40 20 20 normal=c010101_20x20 anchor=right
  button B 40 10 20 20 normal=c010101_20x20 anchor=bottom
  button RB 40 40 20 20 normal=c010101_20x20 anchor=right|bottom
  button CX 70 10 20 20 normal=c010101_20x20 anchor=centrex
  button CY 70 40 20 20 normal=c010101_20x20 anchor=centrey
  button RCX 100 10 20 20 normal=c010101_20x20 anchor=right|centrex
  button BCX 100 40 20 20 normal=c010101_20x20 anchor=bottom|centrex
  button CXY 130 10 20 20 normal=c010101_20x20 anchor=centrex|centrey
end
)";

const char* const kOffsetSource = R"(
layout O 400 300
group G 50 20 100 50 background=c808080_100x50
  button R 120 30 20 20 normal=c010101_20x20 anchor=right
  button B 60 40 20 20 normal=c010101_20x20 anchor=bottom
end
)";

const SkinControlDesc kAnchorTable[] = {
    {"G", 3, 0, 0},      {"N", 0, 11, 0},   {"R", 0, 12, 0},   {"B", 0, 13, 0},    {"RB", 0, 14, 0}, {"CX", 0, 15, 0},
    {"CY", 0, 16, 0},    {"RCX", 0, 17, 0}, {"BCX", 0, 18, 0}, {"CXY", 0, 19, 0}, {"", 0, 0, 0},
};

RECT ChildRectOf(CGraphPanel& panel, const char* name)
{
    RECT r{-1, -1, -1, -1};
    auto* element = panel.layout.FindElement(name);
    if (element)
        GetChildRect(CWnd::FromHandle(element->window), &r);
    return r;
}

} // namespace

// Controls move from their layout position by their anchors each time the panel is resized: right
// and bottom by the whole difference, centring by half of it (rounded down), centring winning over
// the edge on its axis.
TEST(SkinLayout, AnchorsPlaceControlsForEachWindowSize)
{
    const AnchorCase cases[] = {
        {"layout size", kAnchorSource, 200, 100,
         {{"N", 10, 10}, {"R", 10, 40}, {"B", 40, 10}, {"RB", 40, 40}, {"CX", 70, 10}, {"CY", 70, 40},
          {"RCX", 100, 10}, {"BCX", 100, 40}, {"CXY", 130, 10}}},
        {"larger", kAnchorSource, 300, 160,
         {{"N", 10, 10}, {"R", 110, 40}, {"B", 40, 70}, {"RB", 140, 100}, {"CX", 120, 10}, {"CY", 70, 70},
          {"RCX", 150, 10}, {"BCX", 150, 40}, {"CXY", 180, 40}}},
        {"smaller, odd difference", kAnchorSource, 151, 75,
         {{"N", 10, 10}, {"R", -39, 40}, {"B", 40, -15}, {"RB", -9, 15}, {"CX", 45, 10}, {"CY", 70, 27},
          {"RCX", 75, 10}, {"BCX", 75, 40}, {"CXY", 105, -3}}},
        {"origin moved to the group", kOffsetSource, 150, 60, {{"R", 120, 10}, {"B", 10, 30}}},
    };
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    for (const AnchorCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto file = LoadTestSkin(c.source);
        CGraphPanel panel(file.get(), kAnchorTable);
        // A first size that is not the final one: placements must not accumulate.
        ASSERT_TRUE(panel.CreateAt(&host, WS_CHILD | WS_VISIBLE, 0, 0, 333, 222));
        panel.MoveWindow(0, 0, c.width, c.height);
        for (const Placement& p : c.expected) {
            RECT r = ChildRectOf(panel, p.name);
            EXPECT_EQ(r.left, p.x) << p.name;
            EXPECT_EQ(r.top, p.y) << p.name;
            EXPECT_EQ(r.right - r.left, 20) << p.name;
        }
    }
}

TEST(SkinLayout, CreateAtCompletesTheRectangleFromTheLayout)
{
    auto file = LoadTestSkin(kOffsetSource);
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    struct
    {
        int l, t, r, b;
        RECT expected;
    } cases[] = {
        {10, 20, 0, 0, {10, 20, 110, 70}},
        {-1, -1, 0, 0, {50, 20, 150, 70}},
        {-1, -1, 300, 200, {200, 150, 300, 200}},
    };
    for (auto& c : cases) {
        CGraphPanel panel(file.get(), kAnchorTable);
        ASSERT_TRUE(panel.CreateAt(&host, WS_CHILD | WS_VISIBLE, c.l, c.t, c.r, c.b));
        RECT r;
        GetChildRect(&panel, &r);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// Lookups: rectangles first, then each group and its children; names without case; entries the
// table does not list, and controls outside groups, are not there.
TEST(SkinLayout, LookupsFollowTheTableAndTheSearchOrder)
{
    const char* source = R"(
layout L 300 200
rect Dup 1 2 3 4 extra=7
group Left 0 0 100 200 background=c112233_100x200
  rect Dup 9 9 9 9 extra=8
  rect ListRect 10 20 30 40 extra=0x336699
  rect Hidden 0 0 5 5
  button Go 5 5 10 10 normal=c010101_10x10
end
rect Unlisted 0 0 300 200
rect TopLevel 0 0 10 10
)";
    auto bytes = CompileTestSkin(source);
    // A control entry at the top level is skipped even when the table lists it.
    const std::size_t at = std::search(bytes.begin(), bytes.end(), "TopLevel", "TopLevel" + 8) - bytes.begin() - 4;
    bytes[at + 36] = 0;
    CSkinLayoutFile file("L");
    ASSERT_EQ(file.LoadFromMemory(bytes.data(), bytes.size()), 1);
    const SkinControlDesc table[] = {{"Dup", 4, 0, 0}, {"Left", 3, 0, 0}, {"ListRect", 4, 0, 0},
                                     {"Go", 0, 31, 0}, {"TopLevel", 0, 0, 0}, {"", 0, 0, 0}};
    CSkinLayout layout(&file, table);
    EXPECT_EQ(layout.groups.size(), 1u);
    ASSERT_EQ(layout.rects.size(), 1u); // "Dup"; "Unlisted" and the top-level control are absent

    RECT r;
    std::uint32_t extra = 0;
    ASSERT_TRUE(layout.GetRect("dup", &r, &extra));
    EXPECT_EQ(extra, 7u);
    EXPECT_EQ(r.right, 4);
    ASSERT_TRUE(layout.GetRect("listrect", &r, &extra));
    EXPECT_EQ(extra, 0x336699u);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.bottom, 60);
    ASSERT_TRUE(layout.GetRect("LEFT", &r, &extra));
    EXPECT_EQ(extra, 0u);
    EXPECT_FALSE(layout.GetRect("Hidden", &r));
    EXPECT_FALSE(layout.GetRect("Unlisted", &r));
    EXPECT_EQ(layout.FindControl("go"), layout.FindControlById(31));
    ASSERT_NE(layout.FindControl("go"), nullptr);
    EXPECT_EQ(layout.FindControl("ListRect"), nullptr); // a rectangle is not a button
    EXPECT_NE(layout.FindGroup("left"), nullptr);

    // Creating the controls makes a window for the button only.
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 300, 200}, nullptr));
    layout.CreateControls(&host);
    EXPECT_NE(layout.FindElement("Go")->window, nullptr);
    EXPECT_EQ(layout.FindElement("ListRect")->window, nullptr);
}

TEST(SkinLayout, EmptyLayoutAndOriginNormalising)
{
    auto empty = LoadTestSkin("layout E 10 10\n");
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"Far", 4, 0, 0}, {"", 0, 0, 0}};
    CSkinLayout none(empty.get(), table);
    EXPECT_TRUE(none.groups.empty());
    EXPECT_TRUE(none.rects.empty());

    auto file = LoadTestSkin(R"(
layout N 3000 3000
group G 10 10 50 50 background=c000000_50x50
  rect Far 5 2500 5 5
end
)");
    CSkinLayout layout(file.get(), table);
    RECT bounds;
    layout.NormaliseOrigin(&bounds);
    EXPECT_EQ(bounds.left, 10);
    EXPECT_EQ(bounds.top, 10);
    EXPECT_EQ(layout.width, 50);
    EXPECT_EQ(layout.height, 50);
    RECT r;
    ASSERT_TRUE(layout.GetRect("G", &r));
    EXPECT_EQ(r.left, 0);
    // Left of the box wraps round and lands at 0; beyond 2000 is put at 0 too.
    ASSERT_TRUE(layout.GetRect("Far", &r));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
}

namespace {

// Column (or row) index of each pixel of the first row (column) of the painted area.
std::vector<int> PaintedSlices(const char* source, int clientWidth, int clientHeight, bool rows)
{
    auto file = LoadTestSkin(source);
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"", 0, 0, 0}};
    CSkinLayout layout(file.get(), table);
    RECT bounds;
    layout.NormaliseOrigin(&bounds);
    CMemoryDC dc(clientWidth, clientHeight);
    dc.FillSolidRect(RECT{0, 0, clientWidth, clientHeight}, RGB(0, 0, 0));
    layout.Paint(&dc, clientWidth, clientHeight);
    std::vector<int> out;
    const int n = rows ? clientHeight : clientWidth;
    for (int i = 0; i < n; ++i) {
        const auto* p = static_cast<const std::uint8_t*>(dc.Pixels()) + (rows ? i * dc.Pitch() : 4 * i);
        out.push_back(p[0] == 0x80 ? p[2] / 20 : -1);
    }
    return out;
}

} // namespace

// Stretching a background repeats the column (row) at each split point; a narrower window draws the
// part after the split shifted back over the part before it.
TEST(SkinLayout, GroupBackgroundsStretchAtTheirSplitPoints)
{
    const char* one = "layout S 10 4\ngroup G 0 0 10 4 background=cols_10x4 split=4 axis=horizontal\nend\n";
    EXPECT_EQ(PaintedSlices(one, 14, 4, false), (std::vector<int>{0, 1, 2, 3, 4, 4, 4, 4, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(PaintedSlices(one, 7, 4, false), (std::vector<int>{0, 4, 5, 6, 7, 8, 9}));
    const char* two = "layout S 10 4\ngroup G 0 0 10 4 background=cols_10x4 split=3 split2=6 axis=horizontal\nend\n";
    EXPECT_EQ(PaintedSlices(two, 15, 4, false),
              (std::vector<int>{0, 1, 2, 3, 3, 3, 4, 5, 6, 6, 6, 6, 7, 8, 9}));
    const char* down = "layout S 4 6\ngroup G 0 0 4 6 background=rows_4x6 split=2 axis=vertical\nend\n";
    EXPECT_EQ(PaintedSlices(down, 4, 8, true), (std::vector<int>{0, 1, 2, 2, 2, 3, 4, 5}));
    // Split points past the picture stretch nothing there (the largest ones used to overflow).
    const char* far = "layout S 10 4\ngroup G 0 0 10 4 background=cols_10x4 split=2147483647 axis=horizontal\nend\n";
    EXPECT_EQ(PaintedSlices(far, 12, 4, false), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1, -1}));
    const char* farSecond =
        "layout S 10 4\ngroup G 0 0 10 4 background=cols_10x4 split=4 split2=2147483647 axis=horizontal\nend\n";
    EXPECT_EQ(PaintedSlices(farSecond, 14, 4, false),
              (std::vector<int>{0, 1, 2, 3, 4, 4, 4, 5, 6, 7, 8, 9, -1, -1}));
    const char* plain = "layout S 4 4\ngroup G 0 0 4 4 background=cols_4x4\nend\n";
    EXPECT_EQ(PaintedSlices(plain, 6, 4, false), (std::vector<int>{0, 1, 2, 3, -1, -1}));
    // An empty client area paints nothing.
    EXPECT_EQ(PaintedSlices(plain, 4, 0, true), std::vector<int>{});
}

// Every size word is checked against the file: a bad file is refused, never read past its end.
TEST(SkinLayout, MalformedFilesAreRefused)
{
    const char* source = R"(
layout M 100 50
group G 0 0 100 50 background=c102030_4x2
  button B 1 1 4 2 normal=c405060_4x2
end
)";
    const std::vector<std::uint8_t> good = CompileTestSkin(source);
    // Offsets: group entry at 38, its background blob at 102 (40 bytes), child count at 142, the
    // child entry at 146 and its first blob at 202.
    auto put32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    struct Case
    {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"wrong magic", [](auto& b) { b[5] = 'x'; }},
        {"header cut short", [](auto& b) { b.resize(30); }},
        {"entry size 0", [&](auto& b) { put32(b, 38, 0); }},
        {"entry past the end", [&](auto& b) { put32(b, 38, static_cast<std::uint32_t>(b.size())); }},
        {"file cut inside an entry", [](auto& b) { b.resize(b.size() - 10); }},
        {"header fragment after the entries", [](auto& b) { b.insert(b.end(), 20, 0); }},
        {"child count past the entry", [&](auto& b) { put32(b, 142, 1000); }},
        {"negative child count", [&](auto& b) { put32(b, 142, 0xFFFFFFFF); }},
        {"child size 0", [&](auto& b) { put32(b, 146, 0); }},
        {"child past its group", [&](auto& b) { put32(b, 146, 100000); }},
        {"background blob past the entry", [&](auto& b) { put32(b, 102, 1u << 30); }},
        {"pixels longer than the blob", [&](auto& b) { put32(b, 106, 1000); }},
        {"unsupported depth", [&](auto& b) { put32(b, 114, 8); }},
        {"blob header cut short", [&](auto& b) { put32(b, 202, 10); }},
        {"group without a background", [&](auto& b) { put32(b, 102, 4); }},
    };
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"B", 0, 1, 0}, {"", 0, 0, 0}};
    {
        CSkinLayoutFile file("M");
        ASSERT_EQ(file.LoadFromMemory(good.data(), good.size()), 1);
        CSkinLayout layout(&file, table);
        ASSERT_NE(layout.FindControl("B"), nullptr);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_THROW(
            {
                CSkinLayoutFile file("M");
                file.LoadFromMemory(bytes.data(), bytes.size());
                CSkinLayout layout(&file, table);
            },
            EMyUIError);
    }
}

// Any single damaged byte of a file with every element kind either reads or is refused, never
// read out of bounds.
TEST(SkinLayout, EveryDamagedByteReadsOrIsRefused)
{
    const std::vector<std::uint8_t> good = CompileTestSkin(R"(
layout D 40 20
group G 0 0 40 20 background=c102030_2x2 split=1
  button B 1 1 2 2 normal=c405060_2x2 checked=c708090_2x2
  scroll S 4 1 2 2 track0=c111111_2x2 thumb3=c222222_2x2
  rect R 6 1 2 2 extra=5
end
rect Top 0 0 40 20 extra=1
)");
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"B", 0, 1, 0}, {"S", 2, 2, 0},
                                     {"R", 4, 0, 0}, {"Top", 4, 0, 0}, {"", 0, 0, 0}};
    int refused = 0;
    for (std::size_t at = 0; at < good.size(); ++at)
        for (std::uint8_t value : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7F}}) {
            std::vector<std::uint8_t> bytes = good;
            bytes[at] = value;
            try {
                CSkinLayoutFile file("D");
                file.LoadFromMemory(bytes.data(), bytes.size());
                CSkinLayout layout(&file, table);
                RECT bounds;
                layout.NormaliseOrigin(&bounds);
                CMemoryDC dc(8, 8);
                layout.Paint(&dc, 8, 8);
            } catch (const EMyUIError&) {
                ++refused;
            }
        }
    EXPECT_GT(refused, 0);
}

TEST(SkinLayout, FilesAreFoundInTheLayoutFolderWithoutRegardToCase)
{
    SetSkinLayoutFolder(TAVELOR_TEST_SKIN);
    const SkinControlDesc table[] = {{"Toolbar", 3, 0, 0}, {"Body", 4, 0, 0}, {"Play", 0, 7, 0}, {"", 0, 0, 0}};
    CSkinLayout layout("testpane", table);
    EXPECT_EQ(layout.groups.size(), 1u);
    EXPECT_NE(layout.FindControl("Play"), nullptr);
    EXPECT_THROW(CSkinLayout("NoSuchLayout", table), EMyUIError);
    // The message names the file, missing or damaged.
    try {
        CSkinLayout layout("NoSuchLayout", table);
    } catch (const EMyUIError& error) {
        ASSERT_NE(error.Text(), nullptr);
        EXPECT_NE(std::string(error.Text()).find(std::string(TAVELOR_TEST_SKIN) + "/NoSuchLayout.WUI"), std::string::npos)
            << error.Text();
    }

    CSkinLayoutFile missing("NoSuchLayout");
    EXPECT_EQ(missing.Load(), 0);

    // The panel keeps its lookups after freeing the file; panels on a shared file leave it alone.
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 600, 400}, nullptr));
    CGraphPanel panel("TestPane", table);
    ASSERT_TRUE(panel.Create(&host, WS_CHILD | WS_VISIBLE));
    {
        CGraphPanel first(panel.layout.File(), table);
        ASSERT_TRUE(first.Create(&host, WS_CHILD));
    }
    CGraphPanel second(panel.layout.File(), table);
    EXPECT_NE(second.layout.FindControl("Play"), nullptr);
    panel.layout.FreeFile();
    RECT r;
    EXPECT_TRUE(panel.layout.GetRect("Body", &r));
    EXPECT_EQ(r.top, 44);
    SetSkinLayoutFolder(nullptr);
}

namespace {

class CRefusingPanel : public CGraphPanel
{
public:
    using CGraphPanel::CGraphPanel;

protected:
    int OnCreate() override { return -1; }
};

} // namespace

// A panel whose window could not be made says so.
TEST(SkinLayout, PanelCreationFailuresAreReported)
{
    auto file = LoadTestSkin(kOffsetSource);
    CWnd host;
    ASSERT_TRUE(host.Create("host", WS_VISIBLE, RECT{0, 0, 400, 300}, nullptr));
    CRefusingPanel panel(file.get(), kAnchorTable);
    EXPECT_FALSE(panel.Create(&host, WS_CHILD | WS_VISIBLE));
    EXPECT_FALSE(panel.CreateAt(&host, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0));
    EXPECT_EQ(panel.GetSafeHwnd(), nullptr);
}

// A damaged skin file (a cut copy) ends the start with a message that names it.
TEST(SkinLayout, ADamagedFileIsNamed)
{
    const std::vector<std::uint8_t> good = CompileTestSkin(R"(
layout Main 40 20
group G 0 0 40 20 background=c102030_2x2 split=1
  button B 1 1 2 2 normal=c405060_2x2 checked=c708090_2x2
end
)");
    CTempFolder folder;
    const std::string path = folder.Path("Main.WUI");
    {
        std::vector<std::uint8_t> damaged = good;
        std::fill(damaged.begin() + static_cast<std::ptrdiff_t>(damaged.size() / 2), damaged.end(), 0xFF);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
    }
    const std::string skins = folder.Path("");
    SetSkinLayoutFolder(skins.c_str());
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"B", 0, 1, 0}, {"", 0, 0, 0}};
    std::string told;
    try {
        CSkinLayout layout("Main", table);
    } catch (const EMyUIError& error) {
        told = error.Text() ? error.Text() : "";
    }
    SetSkinLayoutFolder(nullptr);
    EXPECT_NE(told.find("Main.WUI"), std::string::npos) << told;
    EXPECT_NE(told.find(skins), std::string::npos) << told;
}

// A skin file that is empty, cut short, beyond the size limit or no file at all stops the window
// with a message that names the file and what is wrong with it; a file of exactly the limit is
// read. Before, all but a damaged entry said only "UI Component error".
TEST(SkinLayout, FilesRefusedBeforeTheirEntriesAreNamedWithTheirFault)
{
    const std::vector<std::uint8_t> good = CompileTestSkin(R"(
layout Main 40 20
group G 0 0 40 20 background=c102030_2x2
  button B 1 1 2 2 normal=c405060_2x2
end
)");
    // The good layout and one entry the table does not name that runs to the end of the file.
    const auto padded = [&good](std::int64_t size) {
        std::vector<std::uint8_t> bytes = good;
        const std::uint32_t entry = static_cast<std::uint32_t>(size - static_cast<std::int64_t>(good.size()));
        std::uint8_t header[kSkinEntryHeaderSize] = {};
        for (int i = 0; i < 4; ++i)
            header[i] = static_cast<std::uint8_t>(entry >> (8 * i));
        std::memcpy(header + 4, "Padding", 7);
        header[36] = eLayoutRect;
        bytes.insert(bytes.end(), header, header + sizeof header);
        return bytes;
    };
    CTempFolder folder;
    const std::string path = folder.Path("Main.WUI");
    const std::string skins = folder.Path("");
    SetSkinLayoutFolder(skins.c_str());
    const SkinControlDesc table[] = {{"G", 3, 0, 0}, {"B", 0, 1, 0}, {"", 0, 0, 0}};
    const struct
    {
        const char* what;
        std::function<void()> make;
        const char* fault; // null: the layout is read
    } cases[] = {
        {"empty", [&] { folder.Put("Main.WUI", ""); }, "is empty"},
        {"cut inside the header", [&] { folder.Put("Main.WUI", std::string(good.begin(), good.begin() + 30)); },
         "is cut short"},
        {"cut inside an entry", [&] { folder.Put("Main.WUI", std::string(good.begin(), good.end() - 10)); },
         "is cut short"},
        {"not a layout file", [&] { folder.Put("Main.WUI", "GIF89a and so on, and on, and on"); },
         "is not a skin layout file"},
        {"a folder", [&] { std::filesystem::create_directory(path); }, "is not a regular file"},
        {"a named pipe no one writes", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "is not a regular file"},
        {"exactly the limit",
         [&] {
             const std::vector<std::uint8_t> bytes = padded(kSkinLayoutMaxFileSize);
             folder.Put("Main.WUI", std::string(bytes.begin(), bytes.end()));
             std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kSkinLayoutMaxFileSize));
         },
         nullptr},
        {"one byte over the limit",
         [&] {
             const std::vector<std::uint8_t> bytes = padded(kSkinLayoutMaxFileSize + 1);
             folder.Put("Main.WUI", std::string(bytes.begin(), bytes.end()));
             std::filesystem::resize_file(path, static_cast<std::uintmax_t>(kSkinLayoutMaxFileSize + 1));
         },
         "is larger than 64 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path);
        c.make();
        std::string told;
        try {
            CSkinLayout layout("Main", table);
            EXPECT_NE(layout.FindControl("B"), nullptr);
        } catch (const EMyUIError& error) {
            told = error.Text() ? error.Text() : "";
        }
        if (!c.fault) {
            EXPECT_EQ(told, "");
            continue;
        }
        EXPECT_EQ(told, "UI Component error: the skin file " + path + " " + c.fault + ".");
    }
    std::filesystem::remove_all(path);
    SetSkinLayoutFolder(nullptr);
}
