#pragma once

// The progress window of saving a video, with its caption and its cancel question.

#include "Main/ui/dialogs/ProgressWindow.h"

class CVideoSaveProgress : public CProgressWindow
{
public:
    explicit CVideoSaveProgress(HWND owner);
};
