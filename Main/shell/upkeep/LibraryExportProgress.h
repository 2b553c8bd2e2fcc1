#pragma once

// The progress window of exporting or copying the library, with its caption.

#include "Main/ui/dialogs/ProgressWindow.h"

class CLibraryExportProgress : public CProgressWindow
{
public:
    explicit CLibraryExportProgress(HWND owner);
};
