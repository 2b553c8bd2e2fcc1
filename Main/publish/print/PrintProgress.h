#pragma once

// The progress window of printing album pages, with its caption.

#include "Main/ui/dialogs/ProgressWindow.h"

class CPrintProgress : public CProgressWindow
{
public:
    explicit CPrintProgress(HWND owner);
};
