#include "Main/publish/web/WebAlbumProgress.h"

CWebAlbumProgress::CWebAlbumProgress(HWND owner) : CProgressWindow(owner)
{
    SetTextId(14043, 0);
}
