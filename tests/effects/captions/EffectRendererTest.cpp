/*
 * Checks the caption renderer, its handle and BlendImage by reading back slot texts, settings and
 * pixels. The usual path is SetEffect, then SetText, then Apply with a picture, a time and a
 * duration; the order matters because SetEffect and appending both rewrite the font style and text
 * direction. The mask tests skip Apply and call RenderText directly, reading coverage from the
 * blue byte. Expected pixels are counts, sizes or comparisons with pictures made in the same test,
 * so no stored images are needed.
 */
#include "CaptionPictures.h"

#include "Main/core/display/DDrawDisplay.h"
#include "Main/core/util/CpuInfo.h"
#include "Main/effects/captions/CaptionBlend.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/captions/EffectRenderer.h"
#include "Platform/ui/windows/Screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace captiontest;

namespace {

// The box is half-open: x1 and y1 lie just outside it, so a mask's width and height cover it
// whole. With the default threshold a pixel counts from about half coverage, 128 of 255.
int CountBlue(CImageBase* mask, int x0, int y0, int x1, int y1, int threshold = 128)
{
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += (GetPixelColor(mask, x, y) & 0xFF) >= static_cast<std::uint32_t>(threshold) ? 1 : 0;
    return n;
}

// Takes ownership of the raw picture RenderText returns. A null result becomes an empty pointer,
// so callers assert on it before reading sizes or pixels.
std::unique_ptr<CImageBase> Render(const char* text, int style, int flags = kFormatNoFitBlackBox, float size = 30.0f)
{
    CFontFamily family("Arial");
    SStringFormat format;
    format.flags = flags;
    format.alignment = kAlignCenter;
    return std::unique_ptr<CImageBase>(CEffectRenderer::RenderText(text, &family, size, style, nullptr, &format));
}

} // namespace

TEST(CaptionRenderer, SlotsAreBoundedAndEmptyingTheLastLowersTheCountByOne)
{
    CEffectRenderer r;
    EXPECT_FALSE(r.SetText(nullptr, 0));
    EXPECT_FALSE(r.SetText("x", 101));
    EXPECT_TRUE(r.SetText("a", 0));
    // Slot 1 is skipped on purpose: the count is the highest filled index plus one, here 3, and
    // not the number of texts.
    EXPECT_TRUE(r.SetText("c", 2));
    EXPECT_EQ(r.GetSlotCount(), 3);
    EXPECT_EQ(r.GetText(1), nullptr);
    EXPECT_TRUE(r.SetText("", 2));
    EXPECT_EQ(r.GetSlotCount(), 2); // the empty slot 1 stays counted
    // Slot 0 is not the last counted slot, so emptying it clears its text and leaves the count at
    // 2.
    EXPECT_TRUE(r.SetText("", 0));
    EXPECT_EQ(r.GetSlotCount(), 2);
    EXPECT_EQ(r.GetText(0), nullptr);

    CEffectRenderer full;
    full.SetEffect(30);
    // Slot -1 appends after the last counted slot. The loop fills every slot, so the next append
    // has to be refused without changing the count.
    for (int i = 0; i < kCaptionSlotCount; ++i)
        ASSERT_TRUE(full.SetText("line", -1));
    EXPECT_EQ(full.GetSlotCount(), kCaptionSlotCount);
    EXPECT_FALSE(full.SetText("one too many", -1));
    EXPECT_EQ(full.GetSlotCount(), kCaptionSlotCount);
}

TEST(CaptionRenderer, TextsAreCutToTheirSlotsBuffer)
{
    const std::string longText(2000, 'x');
    // The limit depends on both effect and slot: slot 1 keeps 1023 bytes under effect 25 but 259
    // under effect 26. The 2000 letters exceed either limit.
    struct Case { int effect, slot; std::size_t kept; } cases[] = {
        {25, 1, 1023}, {26, 1, 259}, {26, 0, 1023}, {3, 2, 259},
    };
    for (const Case& c : cases) {
        CEffectRenderer r;
        r.SetEffect(c.effect);
        ASSERT_TRUE(r.SetText(longText.c_str(), c.slot));
        EXPECT_EQ(std::strlen(r.GetText(c.slot)), c.kept) << c.effect << "/" << c.slot;
    }
    // A cut never splits a character.
    std::string accents;
    // Each character here takes two bytes, 400 in all. A limit of 259 bytes has room for 129 whole
    // characters, 258 bytes, and the odd byte left over must stay unused.
    for (int i = 0; i < 200; ++i)
        accents += "\xC3\xA9";
    CEffectRenderer r;
    r.SetEffect(30);
    ASSERT_TRUE(r.SetText(accents.c_str(), 5));
    EXPECT_EQ(std::strlen(r.GetText(5)), 258u);
}

TEST(CaptionRenderer, EffectsSetTheTextDirection)
{
    CEffectRenderer r;
    // Bold is set before the effect to show that effect 1 adds underline to the current style,
    // whereas effect 5 below resets the style to 0.
    r.SetFontStyle(kFontStyleBold);
    r.SetEffect(1);
    EXPECT_EQ(r.GetStringFormat().flags, kFormatRightToLeft | kFormatVertical);
    EXPECT_EQ(r.GetStringFormat().alignment, kAlignNear);
    EXPECT_EQ(r.GetFontStyle(), kFontStyleBold | kFontStyleUnderline);
    EXPECT_EQ(r.GetAlignment(), kAlignCenter); // the field keeps the user's alignment
    // 37 and -1 lie just outside the accepted range and are ignored, so effect 1 stays; 36 is
    // accepted further down.
    r.SetEffect(37);
    r.SetEffect(-1);
    EXPECT_EQ(r.GetEffect(), 1);
    r.SetEffect(5);
    EXPECT_EQ(r.GetStringFormat().flags, kFormatNoFitBlackBox);
    EXPECT_EQ(r.GetFontStyle(), 0);
    r.SetEffect(36);
    EXPECT_EQ(r.GetEffect(), 36);
    // Appending re-applies the direction with the appending style.
    r.SetEffect(2);
    r.SetFontStyle(kFontStyleItalic);
    // The append replaces the style instead of adding to it: italic is gone afterwards and
    // underline alone remains.
    ASSERT_TRUE(r.SetText("x", -1));
    EXPECT_EQ(r.GetFontStyle(), kFontStyleUnderline);
}

TEST(CaptionRenderer, HandleCategoriesColoursAndSettings)
{
    // The pairs 17/18 and 25/26 sit on the category borders; -1 checks that an id below the range
    // lands in category 2.
    struct Case { int id, category; } cases[] = {{0, 0}, {17, 0}, {18, 1}, {25, 1}, {26, 2}, {35, 2}, {36, 2}, {-1, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(CEffectHandle::GetEffectCategory(c.id), c.category) << c.id;

    // The handle speaks COLORREF, with red in the low byte, while the renderer keeps red in the
    // high one. The default back colour RGB(255, 0, 0) is therefore 0x0000FF here and 0xFF0000 in
    // the renderer.
    CEffectHandle handle(7);
    EXPECT_EQ(handle.GetTextColor(), RGB(255, 255, 255));
    EXPECT_EQ(handle.GetBackColor(), RGB(255, 0, 0));
    EXPECT_EQ(handle.GetRenderer()->GetBackColor(), 0xFF0000u);
    // The top byte is dropped, giving 0x123456, and the renderer receives it with red and blue
    // swapped: 0x563412.
    handle.SetTextColor(0xFF123456);
    COLORREF out = 0;
    EXPECT_EQ(handle.GetTextColor(&out), 0x123456u);
    EXPECT_EQ(out, 0x123456u);
    EXPECT_EQ(handle.GetRenderer()->GetTextColor(), 0x563412u);
    int bad = 5, far = kAlignFar;
    EXPECT_EQ(handle.SetAlignment(&bad), kTextInvalidParameter);
    EXPECT_EQ(handle.GetRenderer()->GetStringFormat().lastStatus, kTextInvalidParameter);
    EXPECT_EQ(handle.SetAlignment(&far), kTextOk);
    EXPECT_EQ(handle.GetAlignment(), kAlignFar);
    // A family built without a name is refused. The error is recorded on the family passed in, and
    // the handle goes on using Arial.
    CFontFamily unusable;
    handle.SetFontFamily(&unusable);
    EXPECT_EQ(unusable.lastStatus, kTextInvalidParameter);
    EXPECT_EQ(handle.GetFontFamily()->name, "Arial");
    // After Destroy the getters must still be callable, returning 0 and null.
    handle.Destroy();
    EXPECT_EQ(handle.GetTextColor(), 0u);
    EXPECT_EQ(handle.GetText(0), nullptr);
}

TEST(CaptionRenderer, CopyFromTakesTextsAndSettingsButNotPictures)
{
    CEffectRenderer a;
    a.SetEffect(30);
    a.SetText("first", 0);
    a.SetText("third", 2);
    a.SetTextColor(0x112233);
    a.SetBackColor(0x445566);
    a.SetFontSize(12.5f);
    int near = kAlignNear;
    a.SetAlignment(&near);
    auto picture = MakePicture(320, 240);
    // Drawing before the copy takes the source renderer through Apply, so the null text image
    // checked on the copy is not merely that of two renderers that never drew.
    ASSERT_TRUE(a.Apply(picture.get(), 100, 6000));
    CEffectRenderer b;
    b.SetEffect(30);
    b.CopyFrom(a);
    EXPECT_EQ(b.GetSlotCount(), 3);
    EXPECT_STREQ(b.GetText(0), "first");
    EXPECT_EQ(b.GetText(1), nullptr);
    EXPECT_STREQ(b.GetText(2), "third");
    EXPECT_EQ(b.GetTextColor(), 0x112233u);
    EXPECT_EQ(b.GetBackColor(), 0x445566u);
    EXPECT_EQ(b.GetFontSize(), 12.5f);
    EXPECT_EQ(b.GetStringFormat().alignment, kAlignNear);
    EXPECT_EQ(b.GetTextImage(0), nullptr);
}

TEST(CaptionRenderer, TextMasksAreBlueCoverage)
{
    auto plain = Render("Hello", 0);
    ASSERT_TRUE(plain);
    EXPECT_GT(CountBlue(plain.get(), 0, 0, plain->width, plain->height), 20);
    // Only the blue byte carries coverage; the rest is black.
    for (int y = 0; y < plain->height; ++y)
        for (int x = 0; x < plain->width; ++x)
            ASSERT_EQ(GetPixelColor(plain.get(), x, y) & 0xFFFF00, 0u);
    // Antialiased: some edge pixels are partly covered.
    int partial = 0;
    for (int y = 0; y < plain->height; ++y)
        for (int x = 0; x < plain->width; ++x) {
            // Strictly between 0 and 255: full and empty pixels would also appear in a mask
            // without smoothing.
            const auto b = GetPixelColor(plain.get(), x, y) & 0xFF;
            partial += b > 0 && b < 255 ? 1 : 0;
        }
    EXPECT_GT(partial, 0);

    auto bold = Render("Hello", kFontStyleBold);
    ASSERT_TRUE(bold);
    EXPECT_GT(CountBlue(bold.get(), 0, 0, bold->width, bold->height),
              CountBlue(plain.get(), 0, 0, plain->width, plain->height));
    auto italic = Render("Hello", kFontStyleItalic);
    ASSERT_TRUE(italic);
    EXPECT_NE(CountBlue(italic.get(), 0, 0, italic->width, italic->height),
              CountBlue(plain.get(), 0, 0, plain->width, plain->height));
    // Underline adds a line below the letters, strike-out one through their middle.
    auto under = Render("Hello", kFontStyleUnderline);
    auto strike = Render("Hello", kFontStyleStrikeout);
    ASSERT_TRUE(under && strike);
    // The plain mask's size sets the boxes for all three masks, so equal areas are compared. The
    // underline must add over w / 3 pixels in the bottom quarter, the strike-out over w / 4 in the
    // middle third.
    const int h = plain->height, w = plain->width;
    EXPECT_GT(CountBlue(under.get(), 0, 3 * h / 4, w, h), CountBlue(plain.get(), 0, 3 * h / 4, w, h) + w / 3);
    EXPECT_GT(CountBlue(strike.get(), 0, h / 3, w, 2 * h / 3), CountBlue(plain.get(), 0, h / 3, w, 2 * h / 3) + w / 4);

    EXPECT_EQ(Render("", 0), nullptr);
    // Lines break at line feeds; a longer text is cut to 259 characters.
    auto twoLines = Render("One\nTwo", 0);
    ASSERT_TRUE(twoLines);
    EXPECT_GT(twoLines->height, h * 3 / 2);
    // With one repeated letter the width depends only on how many are drawn, so equal widths show
    // that 400 letters were cut to 259.
    auto huge = Render(std::string(400, 'i').c_str(), 0, kFormatNoFitBlackBox, 10.0f);
    auto cut = Render(std::string(259, 'i').c_str(), 0, kFormatNoFitBlackBox, 10.0f);
    ASSERT_TRUE(huge && cut);
    EXPECT_EQ(huge->width, cut->width);
}

TEST(CaptionRenderer, VerticalTextIsAColumnTwoPixelsTaller)
{
    auto across = Render("Vertical", 0);
    auto down = Render("Vertical", 0, kFormatRightToLeft | kFormatVertical);
    ASSERT_TRUE(across && down);
    // Measured across: width w + 2 by height h; down: h + 2 by w + 2.
    EXPECT_EQ(down->width, across->height + 2);
    EXPECT_EQ(down->height, across->width);
    EXPECT_GT(down->height, down->width);
    EXPECT_GT(CountBlue(down.get(), 0, 0, down->width, down->height), 20);
    // Read top to bottom: the letters' tops face right, so the first letter is at the top.
    EXPECT_GT(CountBlue(down.get(), 0, 0, down->width, down->height / 8), 0);
}

TEST(CaptionRenderer, FontSizeFollowsThePictureWidth)
{
    CEffectRenderer r;
    r.SetEffect(7);
    r.SetText("size", 0);
    auto small = MakePicture(320, 240);
    ASSERT_TRUE(r.Apply(small.get(), 0, 1000));
    EXPECT_EQ(r.GetScaledFontSize(), 30.0f);
    auto large = MakePicture(640, 480);
    ASSERT_TRUE(r.Apply(large.get(), 0, 1000));
    // A picture of exactly the screen's size may be scaled differently, so the doubled size, 30 *
    // 640 / 320 = 60, is checked only on other screens.
    if (GetSystemMetrics(SM_CXSCREEN) != 640 || GetSystemMetrics(SM_CYSCREEN) != 480) {
        EXPECT_EQ(r.GetScaledFontSize(), 60.0f);
    }
    // 100 pixels wide gives 9.375. The height is still 240, so the width alone accounts for the
    // change.
    auto odd = MakePicture(100, 240);
    ASSERT_TRUE(r.Apply(odd.get(), 0, 1000));
    EXPECT_FLOAT_EQ(r.GetScaledFontSize(), 30.0f * 100 / 320);
}

TEST(CaptionRenderer, BlendImageWeightsAndKernels)
{
    for (int level : {eCpuPlain, eCpuSse2}) {
        OverrideCpuLevel(level);
        for (int bpp : {24, 32}) {
            auto d = MakePicture(8, 3, 0x000000, bpp);
            auto s = MakePicture(8, 3, 0xFF80C8, bpp);
            BlendImage(d.get(), s.get(), 0);
            EXPECT_EQ(GetPixelColor(d.get(), 7, 2), 0u);
            // The weight is a 16-bit fraction, and 0x8000 is one half. Over black, FF 80 C8
            // becomes about 7F 40 64, with 1 allowed for rounding.
            BlendImage(d.get(), s.get(), 0x8000);
            EXPECT_TRUE(Near(GetPixelColor(d.get(), 7, 2), 0x7F4064, 1)) << level << " " << bpp << std::hex << " "
                                                                         << GetPixelColor(d.get(), 7, 2);
            // The largest weight must give the source exactly, not 65535/65536 of it.
            BlendImage(d.get(), s.get(), 0xFFFF);
            EXPECT_EQ(GetPixelColor(d.get(), 3, 1), 0xFF80C8u);
            // Pictures that do not match are left alone.
            auto other = MakePicture(4, 3, 0x123456, bpp);
            BlendImage(d.get(), other.get(), 0x8000);
            EXPECT_EQ(GetPixelColor(d.get(), 0, 0), 0xFF80C8u);
        }
    }
    // The forced level is shared by the whole process and would carry over to later tests. The
    // checks above are all EXPECTs, which do not return early, so a mismatch still reaches this
    // line.
    OverrideCpuLevel(-1);
    BlendImage(nullptr, nullptr, 0x8000);
}

TEST(CaptionRenderer, HandleShowsTheEndStateOnTheLastFrame)
{
    auto source = MakePicture(160, 120);
    auto atEnd = MakePicture(160, 120, 0);
    auto lastFrame = MakePicture(160, 120, 0);
    CEffectHandle handle(17);
    handle.SetText("Fade", 0);
    handle.SetTiming(3000, 40);
    EXPECT_EQ(handle.Apply(nullptr, atEnd.get(), 0), 0);
    EXPECT_EQ(handle.Apply(source.get(), nullptr, 0), 0);
    EXPECT_EQ(handle.Apply(source.get(), atEnd.get(), 3000), 1);
    // 2960 plus the 40 ms interval reaches 3000, so no later frame would fall inside the duration.
    // This one must already equal the picture drawn at 3000.
    EXPECT_EQ(handle.Apply(source.get(), lastFrame.get(), 2960), 1);
    EXPECT_TRUE(Changed(lastFrame.get(), atEnd.get()).Empty());
    EXPECT_TRUE(Changed(lastFrame.get(), source.get()).Empty()); // faded out
    // A time so large that adding the interval would wrap still means the end.
    EXPECT_EQ(handle.Apply(source.get(), lastFrame.get(), 0xFFFFFFF0u), 1);
    // In 32 bits 0xFFFFFFF0 + 40 wraps to 24, which would look like the start of the caption.
    EXPECT_TRUE(Changed(lastFrame.get(), source.get()).Empty());
    // A 24-bit destination receives the caption converted.
    auto frame24 = MakePicture(160, 120, 0, 24);
    // Halfway through the fade the caption is visible, and white is the handle's default text
    // colour.
    EXPECT_EQ(handle.Apply(source.get(), frame24.get(), 1500), 1);
    EXPECT_GT(CountColour(frame24.get(), 0xFFFFFF, 8), 0);
}

TEST(CaptionRenderer, OnlyTheLinesOnShowKeepPictures)
{
    CEffectRenderer r;
    r.SetEffect(27);
    for (const char* line : {"zero", "one", "two", "three", "four"})
        ASSERT_TRUE(r.SetText(line, -1));
    auto picture = MakePicture(160, 120);
    // Five slots make three segments of 2000 ms: slot 0, then slots 1 and 2, then 3 and 4.
    struct Case { int t; bool kept[5]; } cases[] = {
        {1000, {true, false, false, false, false}},
        {3000, {false, true, true, false, false}},
        {5000, {false, false, false, true, true}},
    };
    // One renderer serves all three times, each in the middle of a segment, so pictures kept at
    // 1000 must have been released by 3000.
    for (const Case& c : cases) {
        ASSERT_TRUE(r.Apply(picture.get(), c.t, 6000));
        for (int slot = 0; slot < 5; ++slot)
            EXPECT_EQ(r.GetTextImage(slot) != nullptr, c.kept[slot]) << c.t << " slot " << slot;
    }
    r.ReleaseTextImages();
    for (int slot = 0; slot < 5; ++slot)
        EXPECT_EQ(r.GetTextImage(slot), nullptr);

    // Credits of twelve lines half-way: pages 1 and 2 (slots 3 to 10) are on show.
    CEffectRenderer credits;
    credits.SetEffect(30);
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(credits.SetText(("line " + std::to_string(i)).c_str(), -1));
    // Slots 0 to 2 and slot 11 must have no picture.
    ASSERT_TRUE(credits.Apply(picture.get(), 5000, 10000));
    for (int slot = 0; slot < 12; ++slot)
        EXPECT_EQ(credits.GetTextImage(slot) != nullptr, slot >= 3 && slot <= 10) << "slot " << slot;
}
