// Shows a picture file with a caption drawn on it in a real window: a check of the window layer,
// the picture loaders and the text drawing working together on a display.
//
//   showpicture PICTURE "CAPTION" [SECONDS]
//
// The window closes by itself after SECONDS (default: stays until closed).

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/display/TextDrawing.h"
#include "Main/core/display/WindowImagePainter.h"
#include "Main/core/image/RasterImage.h"

#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WindowDc.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr UINT_PTR kCloseTimer = 1;

class CPictureWnd : public CWnd
{
public:
    std::unique_ptr<CImageBase> picture;

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override
    {
        CPaintDC dc(this);
        CWindowImagePainter(GetSafeHwnd()).PaintImage(picture.get(), 0x202020);
    }
    void OnTimer(UINT_PTR id) override
    {
        if (id == kCloseTimer)
            DestroyWindow();
    }
    void PostNcDestroy() override { PostQuitMessage(0); }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: showpicture PICTURE \"CAPTION\" [SECONDS]\n");
        return 2;
    }
    if (!InitUiApplication(argc, argv)) {
        std::fprintf(stderr, "showpicture: no display\n");
        return 1;
    }
    CPictureWnd wnd;
    wnd.picture = LoadImageFile(argv[1], kWidth, kHeight, 0, 32, 1);
    if (!wnd.picture) {
        std::fprintf(stderr, "showpicture: cannot read %s\n", argv[1]);
        return 1;
    }
    LOGFONT font;
    InitLogFont(&font, -48, 700, 0, 0, 0, 0, 0, "Tahoma");
    RECT size = MeasureTextGdi(nullptr, argv[2], &font);
    int x = (wnd.picture->width - (size.right - size.left) * 3 / 4) / 2;
    DrawTextOnImage(wnd.picture.get(), x, wnd.picture->height - 80, argv[2], &font, 0xFFFFFF, nullptr);

    if (!wnd.Create("Tavelor", WS_VISIBLE | WS_CAPTION, RECT{0, 0, kWidth, kHeight}, nullptr))
        return 1;
    if (argc > 3)
        wnd.SetTimer(kCloseTimer, static_cast<UINT>(std::atoi(argv[3]) * 1000));
    return RunMessageLoop();
}
