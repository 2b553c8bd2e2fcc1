// Caption wrapping at the column's exact width: what fills the column to the last pixel stays on
// one line, one pixel less sends the last word (or character) on.
#include "Main/core/display/TextDrawing.h"
#include "Main/publish/album/PageTextDrawing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int Width(const std::string& text, const LOGFONT& font)
{
    RECT r{};
    MeasureTextGdi(&r, text.c_str(), &font);
    return r.right - r.left;
}

TEST(CaptionWrap, ALineThatFillsTheColumnExactlyStaysWhole)
{
    // Protects the comparison with the column's width on both sides of it, for whole words and
    // for a word broken at characters.
    LOGFONT font{};
    InitLogFont(&font, -12, 0, 0, 0, 0, 6, 0, nullptr);
    const struct {
        const char* name;
        std::string text;
        std::string firstLine;  // fills the column exactly
        std::string narrowerFirstLine;  // the first line one pixel narrower
    } cases[] = {
        {"two words", "Goldfish caf\xC3\xA9", "Goldfish caf\xC3\xA9", "Goldfish"},
        {"two of three words", "Harbour at dusk", "Harbour at", "Harbour"},
        {"one word", "Harbour", "Harbour", "Harbou"},
        {"part of a long word", "Goldfisch\xC3\xA9", "Goldfisch", "Goldfisc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int column = Width(c.firstLine, font);
        ASSERT_GT(column, 0);
        const std::vector<std::string> lines = WrapText(c.text, font, column);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], c.firstLine);
        if (c.firstLine == c.text) {
            EXPECT_EQ(lines.size(), 1u);
        }
        const std::vector<std::string> narrower = WrapText(c.text, font, column - 1);
        ASSERT_GE(narrower.size(), 2u);
        EXPECT_EQ(narrower[0], c.narrowerFirstLine);
        for (const std::string& line : narrower)
            EXPECT_LE(Width(line, font), column - 1) << line;
        // Nothing lost or doubled: the lines hold the text's characters, blanks aside.
        auto withoutBlanks = [](const std::string& text) {
            std::string kept;
            for (char ch : text)
                if (ch != ' ')
                    kept += ch;
            return kept;
        };
        std::string joined;
        for (const std::string& line : narrower)
            joined += line;
        EXPECT_EQ(withoutBlanks(joined), withoutBlanks(c.text));
    }
}

} // namespace
