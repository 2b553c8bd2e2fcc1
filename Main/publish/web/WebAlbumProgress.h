#pragma once

// The progress window of making a web album, with its caption.

#include "Main/ui/dialogs/ProgressWindow.h"

class CWebAlbumProgress : public CProgressWindow
{
public:
    explicit CWebAlbumProgress(HWND owner);
};
