#pragma once

// Pictures and layouts made in memory for the toolkit's tests.

#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/Wnd.h"
#include "Tools/skin/SkinCompiler.h"

#include <QImage>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <string>

// Picture names the loader understands: "c<RRGGBB>_<w>x<h>" a solid colour; "cols_<w>x<h>" columns
// of colours (column i: red i x 20) and "rows_<w>x<h>" the same by rows.
inline std::unique_ptr<CRasterImage> MakeTestPicture(const std::string& name)
{
    unsigned colour = 0;
    int w = 0, h = 0;
    int mode = 0;
    if (std::sscanf(name.c_str(), "c%6x_%dx%d", &colour, &w, &h) == 3)
        mode = 0;
    else if (std::sscanf(name.c_str(), "cols_%dx%d", &w, &h) == 2)
        mode = 1;
    else if (std::sscanf(name.c_str(), "rows_%dx%d", &w, &h) == 2)
        mode = 2;
    else
        return nullptr;
    auto picture = std::make_unique<CRasterImage>(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = picture->pixels + static_cast<std::size_t>(y) * picture->pitch + 3 * x;
            unsigned c = mode == 0 ? colour : 0x000080u | (static_cast<unsigned>((mode == 1 ? x : y) * 20 % 256) << 16);
            p[0] = static_cast<std::uint8_t>(c);
            p[1] = static_cast<std::uint8_t>(c >> 8);
            p[2] = static_cast<std::uint8_t>(c >> 16);
        }
    return picture;
}

inline std::vector<std::uint8_t> CompileTestSkin(const std::string& source)
{
    return CompileSkinSource(source, [](const std::string& name) { return MakeTestPicture(name); });
}

inline std::unique_ptr<CSkinLayoutFile> LoadTestSkin(const std::string& source)
{
    auto file = std::make_unique<CSkinLayoutFile>("test");
    auto bytes = CompileTestSkin(source);
    file->LoadFromMemory(bytes.data(), bytes.size());
    return file;
}

// 0xRRGGBB of a window's pixel, read from what the window shows.
inline unsigned WindowPixel(CWnd& wnd, int x, int y)
{
    QImage image = wnd.Widget()->grab().toImage();
    return image.pixel(x, y) & 0xFFFFFF;
}

inline void Pump(int ms = 30)
{
    PumpMessagesUntil([] { return false; }, ms);
}

// A top-level window that records the messages its children send or post to it.
class CRecordingParent : public CWnd
{
public:
    struct Message
    {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> received;
    int Count(UINT message, int code = -1) const
    {
        int n = 0;
        for (const Message& m : received)
            if (m.message == message && (code < 0 || HIWORD(m.wParam) == code))
                ++n;
        return n;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_COMMAND || message >= WM_USER)
            received.push_back({message, wParam, lParam});
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
