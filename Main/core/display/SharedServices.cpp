/*
 * Gives windows and jobs a few independent helpers for texts, file names, one-time copies and
 * screen data, and a painter that draws pictures into a window. The painter looks its window up
 * afresh on each call and draws nothing when there is none. Packed and planar YUV pictures pass
 * through a temporary 32-bit picture on their way to the window.
 */
#include "Main/core/display/SharedServices.h"

#include "Main/core/display/DrawContextOnDC.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ImageDC.h"
#include "Main/core/imageops/YuvConvert.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/CpuInfo.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/Screen.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdio>
#include <cstring>

namespace {

// Longer results are cut to 259 characters and the terminating zero.
constexpr int kTextBuffer = 260;
char g_companyText[kTextBuffer];

} // namespace

// Two results used in one expression both point to the same buffer and show the later text, so
// copy the first before calling again.
const char* FormatWithCompanyName(const char* format)
{
    // The format comes from the program's own texts and holds one "%s".
    std::snprintf(g_companyText, sizeof g_companyText, format ? format : "", "Dravisk");
    return g_companyText;
}

void MakeUniqueFileName(const char* path, std::string& destination, const char* folder)
{
    std::string base = folder ? folder : GetTempFolder();
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    const char* fileName = FindFileName(path ? path : "");
    const char* extension = FindExtension(fileName);
    // The name is split where the extension begins, so that the number can go between the parts.
    // Path and folder have been copied in full before destination is written, so either may point
    // into destination's old text.
    std::string name(fileName, extension ? static_cast<size_t>(extension - fileName) : std::strlen(fileName));
    std::string ext = extension ? extension : "";
    destination = base + name + ext;
    // This only tests for existence and creates nothing; the name is taken once the caller makes
    // the file.
    for (int n = 1; PathExists(destination.c_str()); ++n)
        destination = base + name + "(" + std::to_string(n) + ")" + ext;
}

int CopyFileIfMissing(SCopyOnceRecord* record, const char* source)
{
    if (!source || !record)
        return 1;
    // The source is recorded even when the target exists and no copy follows.
    record->source = source;
    if (PathExists(record->target.c_str()))
        return 1;
    return CopyFileTo(source, record->target.c_str(), false) ? 1 : 0;
}

int GetWindowsVersionCode() { return 0; }

SScreenFormat WindowScreenFormat()
{
    return SScreenFormat{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), GetScreenDepth()};
}

void CWindowImagePainter::PaintImage(CImageBase* picture, int colour)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd)
        return;
    RECT client;
    wnd->GetClientRect(&client);
    CClientDC dc(wnd);
    CDrawContextOnDC context(&dc);
    // The client rectangle starts at (0, 0), so its right and bottom are its width and height.
    PaintImageCentered(picture, &context, client.right, client.bottom, colour);
}

void CWindowImagePainter::PaintImageAt(CImageBase* picture, int x, int y, const RECT* sourceRect)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd || !picture)
        return;
    CClientDC dc(wnd);
    CDrawContextOnDC context(&dc);
    if (!picture->IsYuvImage()) {
        DrawImageToDC(picture, &context, x, y, sourceRect);
        return;
    }
    // The whole picture is converted at its own size, so sourceRect applies to the copy unchanged.
    CRasterImage rgb(picture->width, picture->height, 32);
    if (!rgb.pixels)
        return;
    int converted = 0;
    if (auto* yuv = dynamic_cast<CYUV*>(picture))
        converted = ConvertYuvToRgb(CCpuInfo().level, &rgb, yuv);
    else
        converted = ConvertYuy2ToRgb(picture, &rgb);
    if (converted)
        DrawImageToDC(&rgb, &context, x, y, sourceRect);
}
