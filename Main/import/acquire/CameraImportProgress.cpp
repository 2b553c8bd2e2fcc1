/*
 * Sets only the caption text on the common progress window.
 */
#include "Main/import/acquire/CameraImportProgress.h"

CCameraImportProgress::CCameraImportProgress(HWND owner) : CProgressWindow(owner)
{
    SetTextId(14042, 0);
}
