/*
 * Gives the general progress window its video-saving texts at construction.
 */
#include "Main/sequence/export/VideoSaveProgress.h"

CVideoSaveProgress::CVideoSaveProgress(HWND owner) : CProgressWindow(owner)
{
    SetTextId(14173, 0);
    SetQuestionId(14131);
}
