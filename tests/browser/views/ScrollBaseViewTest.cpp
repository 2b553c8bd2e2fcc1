#include "Main/browser/views/ScrollBaseView.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Platform/base/WinMessages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A view that records what the base asks of it and the scroll steps it is sent.
class CRecordingView : public CScrollBaseView
{
public:
    CRecordingView() : CScrollBaseView(0x336699, false) {}
    void Redraw() override
    {
        ++redraws;
        // What a derived view draws: the frame picture filled with its content colour.
        if (FrameBuffer())
            FillImageRect(FrameBuffer(), 0, 0, FrameBuffer()->width, FrameBuffer()->height, 0xABCDEF);
    }
    void StopPreview() override { ++previewStops; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_VSCROLL)
            steps += LOWORD(wParam) == SB_LINEDOWN ? 'D' : 'U';
        return CScrollBaseView::WindowProc(message, wParam, lParam);
    }
    int redraws = 0;
    int previewStops = 0;
    std::string steps;
};

class ScrollBaseViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(view.CreateView(WS_VISIBLE, RECT{0, 0, 500, 400}, nullptr, 0));
        view.RecreateBackBuffers();
        ASSERT_NE(view.FrameBuffer(), nullptr);
    }
    void TearDown() override { view.DestroyWindow(); }
    void Resize(int w, int h)
    {
        view.MoveWindow(0, 0, w, h);
        RECT client{};
        view.GetClientRect(&client);
        ASSERT_EQ(client.right, w);
        ASSERT_EQ(client.bottom, h);
    }

    CRecordingView view;
};

TEST_F(ScrollBaseViewTest, PicturesSurviveSmallResizesAndAreRebuiltOnLargeOnes)
{
    struct SCase
    {
        int fromW, fromH, toW, toH;
        bool kept;
    } cases[] = {
        {500, 400, 560, 460, true},  {500, 400, 564, 400, false}, {500, 400, 436, 336, true},
        {500, 400, 435, 400, false}, {500, 400, 500, 464, false}, {500, 400, 563, 463, true},
    };
    for (const SCase& c : cases) {
        Resize(c.fromW, c.fromH);
        // A fresh pair for the starting size.
        view.ReleaseBackBuffers();
        view.RecreateBackBuffers();
        ASSERT_NE(view.FrameBuffer(), nullptr);
        EXPECT_EQ(view.FrameBuffer()->width, c.fromW + 64);
        // A mark in the old picture: it is still there when the picture was kept, a new one shows
        // the background colour. (Addresses prove nothing: a freed block is often handed back.)
        FillImageRect(view.FrameBuffer(), 0, 0, 1, 1, 0x010203);
        const int stops = view.previewStops;
        Resize(c.toW, c.toH);
        EXPECT_EQ(GetPixelColor(view.FrameBuffer(), 0, 0), c.kept ? 0x010203u : 0x336699u) << c.toW << "x" << c.toH;
        EXPECT_EQ(view.previewStops > stops, !c.kept) << "a rebuild stops the preview first";
        EXPECT_EQ(view.FrameBuffer()->width, c.kept ? c.fromW + 64 : c.toW + 64);
        EXPECT_EQ(view.BackgroundBuffer()->height, view.FrameBuffer()->height);
    }
}

TEST_F(ScrollBaseViewTest, NewPicturesShowTheBackgroundColour)
{
    EXPECT_EQ(GetPixelColor(view.BackgroundBuffer(), 10, 10), 0x336699u);
    EXPECT_EQ(GetPixelColor(view.FrameBuffer(), 563, 463), 0x336699u);
    EXPECT_EQ(view.IsBackgroundDirty(), 0);
}

TEST_F(ScrollBaseViewTest, WheelScrollsWholeNotchesUnlessTheButtonIsHeld)
{
    struct SCase
    {
        int delta;
        WPARAM keys;
        const char* steps;
    } cases[] = {{-360, 0, "DDD"}, {240, 0, "UU"}, {100, 0, ""}, {-119, 0, ""}, {-360, MK_LBUTTON, ""}, {-250, 0, "DD"}};
    for (const SCase& c : cases) {
        view.steps.clear();
        view.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(c.keys, static_cast<WORD>(static_cast<short>(c.delta))), 0);
        EXPECT_EQ(view.steps, c.steps) << c.delta;
    }
}

TEST_F(ScrollBaseViewTest, LostPicturesAreRebuiltAndRedrawnAtTheNextPaint)
{
    // What the lost pictures held is not what either picture shows after the paint.
    FillImageRect(view.FrameBuffer(), 0, 0, view.FrameBuffer()->width, view.FrameBuffer()->height, 0x010203);
    FillImageRect(view.BackgroundBuffer(), 0, 0, view.BackgroundBuffer()->width, view.BackgroundBuffer()->height,
                  0x010203);
    view.FrameBuffer()->MarkLost();
    view.BackgroundBuffer()->MarkLost();
    view.SendMessage(WM_PAINT);
    ASSERT_NE(view.FrameBuffer(), nullptr);
    ASSERT_NE(view.BackgroundBuffer(), nullptr);
    EXPECT_FALSE(view.FrameBuffer()->IsLost());
    EXPECT_FALSE(view.BackgroundBuffer()->IsLost());
    EXPECT_EQ(view.redraws, 1);
    EXPECT_EQ(GetPixelColor(view.FrameBuffer(), 5, 5), 0xABCDEFu) << "the view drew into the new picture";
    EXPECT_EQ(GetPixelColor(view.BackgroundBuffer(), 5, 5), 0x336699u) << "the background was made again";

    // A paint with pictures in order redraws nothing.
    view.SendMessage(WM_PAINT);
    EXPECT_EQ(view.redraws, 1);
}

TEST_F(ScrollBaseViewTest, DefaultOperations)
{
    view.SetOption(1);
    EXPECT_EQ(view.GetOption(), 1);
    EXPECT_EQ(view.GetFirstSelected(), -1);
    EXPECT_EQ(view.GetSelectedIds(), nullptr);
    EXPECT_EQ(view.ResetView(), 1);
    view.ReleaseBackBuffers();
    EXPECT_EQ(view.FrameBuffer(), nullptr);
    view.SendMessage(WM_PAINT); // no pictures: nothing drawn, nothing made
    EXPECT_EQ(view.FrameBuffer(), nullptr);
}

} // namespace
