#include "Platform/ui/windows/DragDrop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

DROPFILES HeaderOf(const std::string& block)
{
    DROPFILES header{};
    std::memcpy(&header, block.data(), sizeof header);
    return header;
}

} // namespace

// A file list travels as the 20-byte header, the UTF-8 paths each with its NUL, and a final NUL;
// reading it gives the same paths and drop point back.
TEST(DropFiles, BlockRoundTrip)
{
    const std::vector<std::string> paths = {"/home/a/Pictures/beach.jpg", "/home/a/Müsik/song.mp3", "/x"};
    const std::string block = MakeDropFilesBlock(paths, POINT{12, 34});
    EXPECT_EQ(block.size(), 20 + paths[0].size() + paths[1].size() + paths[2].size() + 3 + 1);
    EXPECT_EQ(HeaderOf(block).pFiles, 20u);
    EXPECT_EQ(HeaderOf(block).fWide, 0);
    std::vector<std::string> read;
    POINT point{};
    ASSERT_TRUE(ReadDropFilesBlock(block, &read, &point));
    EXPECT_EQ(read, paths);
    EXPECT_EQ(point.x, 12);
    EXPECT_EQ(point.y, 34);
    ASSERT_TRUE(ReadDropFilesBlock(MakeDropFilesBlock({}), &read));
    EXPECT_TRUE(read.empty());
}

// A block that does not hold what its header says is refused, never read past its end.
TEST(DropFiles, BadBlocksAreRefused)
{
    const std::string good = MakeDropFilesBlock({"/a.jpg", "/b.jpg"});
    auto withHeader = [&](DWORD offset, BOOL wide) {
        std::string b = good;
        DROPFILES h = HeaderOf(b);
        h.pFiles = offset;
        h.fWide = wide;
        std::memcpy(b.data(), &h, sizeof h);
        return b;
    };
    struct Case
    {
        const char* name;
        std::string block;
    };
    const Case cases[] = {
        {"empty", std::string()},
        {"header cut", good.substr(0, 19)},
        {"no names", good.substr(0, 20)},
        {"offset inside the header", withHeader(4, 0)},
        {"offset past the end", withHeader(static_cast<DWORD>(good.size()), 0)},
        {"offset far past the end", withHeader(0xFFFFFFF0u, 0)},
        {"wide names", withHeader(20, 1)},
        {"no final NUL", good.substr(0, good.size() - 1)},
        {"a name without its NUL", good.substr(0, 20 + 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> read{"left over"};
        EXPECT_FALSE(ReadDropFilesBlock(c.block, &read));
        EXPECT_TRUE(read.empty());
        EXPECT_EQ(DragHandleFromBlock(c.block), nullptr);
    }
}

// DragQueryFile answers the count, each path's length, and the path cut to the buffer.
TEST(DropFiles, QueryingADrop)
{
    HDROP drop = DragHandleFromBlock(MakeDropFilesBlock({"/pictures/one.jpg", "/two.png"}, POINT{5, 6}));
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0), 2u);
    EXPECT_EQ(DragQueryFile(drop, 0, nullptr, 0), 17u);
    char buffer[8];
    EXPECT_EQ(DragQueryFile(drop, 0, buffer, sizeof buffer), 7u);
    EXPECT_STREQ(buffer, "/pictur");
    char whole[260];
    EXPECT_EQ(DragQueryFile(drop, 1, whole, sizeof whole), 8u);
    EXPECT_STREQ(whole, "/two.png");
    EXPECT_EQ(DragQueryFile(drop, 2, whole, sizeof whole), 0u);
    POINT at{};
    EXPECT_TRUE(DragQueryPoint(drop, &at));
    EXPECT_EQ(at.x, 5);
    DragFinish(drop);
    EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFFu, nullptr, 0), 0u);
}

// A format name gives one number for the whole run, whatever its letter case; the numbers of
// different names differ and lie above the system's own formats.
TEST(DropFiles, RegisteredFormats)
{
    const UINT album = RegisterClipboardFormat("TavelorAlbum");
    const UINT story = RegisterClipboardFormat("TavelorStory");
    EXPECT_GE(album, 0xC000u);
    EXPECT_NE(album, story);
    EXPECT_EQ(RegisterClipboardFormat("tavelorALBUM"), album);
    EXPECT_EQ(GetClipboardFormatName(album), "TavelorAlbum");
    EXPECT_EQ(GetClipboardFormatName(CF_HDROP), "");
    EXPECT_EQ(RegisterClipboardFormat(""), 0u);
    EXPECT_EQ(RegisterClipboardFormat(nullptr), 0u);
}
