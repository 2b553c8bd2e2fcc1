/*
 * Gives the general progress window text 14044 as it is constructed.
 */
#include "Main/publish/print/PrintProgress.h"

CPrintProgress::CPrintProgress(HWND owner) : CProgressWindow(owner)
{
    SetTextId(14044, 0);
}
