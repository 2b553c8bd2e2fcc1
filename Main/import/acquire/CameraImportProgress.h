#pragma once

// The progress window of copying pictures from a camera, with its caption.

#include "Main/ui/dialogs/ProgressWindow.h"

class CCameraImportProgress : public CProgressWindow
{
public:
    explicit CCameraImportProgress(HWND owner);
};
