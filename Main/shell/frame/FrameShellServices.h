#pragma once

// What the media file operations (picture saves, rotations, status checks) ask of the program's
// window: the changed media's cell drawn again from its record, the active view redrawn, and the
// folder watcher resting while a file is rewritten.

#include "Main/mediafiles/ShellServices.h"

class CFrameShellServices final : public IShellFrame
{
public:
    void UpdateMediaItem(CMediaItem* item) override;
    void RefreshActiveView() override;
    bool IsWatching() override;
    void StopWatching() override;
    void StartWatching() override;
};
