#pragma once

// Small services that windows and jobs share: the company word in texts, unique file names,
// one-time file copies, the system's version code, the screen's depth and format, and a painter
// that draws pictures into a window. (UI texts and skin pictures are the application's resources,
// Main/core/util/AppResources.h.)

#include "Main/core/util/ScreenFormat.h"
#include "Platform/base/WinTypes.h"

#include <string>

struct HWND__;
class CImageBase;

// Formats the company word "Dravisk" into a text with one "%s"; the result lives in a shared
// buffer until the next call.
const char* FormatWithCompanyName(const char* format);

// The first free name "<folder><name><ext>", then "<folder><name>(1)<ext>", (2) ...: folder is the
// given one (ending in '/') or the temporary folder.
void MakeUniqueFileName(const char* path, std::string& destination, const char* folder);

// A target path and the source it is copied from once.
struct SCopyOnceRecord
{
    std::string target;
    std::string source;
};
// Copies the source to the record's target when no file stands there yet; 1 also for a null source
// and an existing target; 0 when the copy fails.
int CopyFileIfMissing(SCopyOnceRecord* record, const char* source);

// The version code of the disc staging code: 0 on this platform, as for every later system.
int GetWindowsVersionCode();
// The primary screen's size and depth, for SetScreenFormatSource: the program registers it at
// start-up so that the rooms below the window layer make their pictures for the screen.
SScreenFormat WindowScreenFormat();

// Draws pictures into a window's client area. UI thread only.
class CWindowImagePainter
{
public:
    explicit CWindowImagePainter(HWND__* window) : window(window) {}
    virtual ~CWindowImagePainter() = default;
    // The picture centred in the client area, the margins in the colour (0x00RRGGBB, -1 for none).
    void PaintImage(CImageBase* picture, int colour);
    // The picture (or its rectangle) with its top-left at (x, y); planar and YUV surface pictures
    // are converted to 32 bits first.
    virtual void PaintImageAt(CImageBase* picture, int x, int y, const RECT* sourceRect);

    HWND__* window;
};
