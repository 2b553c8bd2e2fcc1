/*
 * Gives the base progress window its caption at construction.
 */
#include "Main/shell/upkeep/LibraryExportProgress.h"

CLibraryExportProgress::CLibraryExportProgress(HWND owner) : CProgressWindow(owner)
{
    SetTextId(15074, 0);
}
