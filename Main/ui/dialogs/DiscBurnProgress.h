#pragma once

// The progress popup of a disc being burnt or erased, as the disc recorder reports to it: the bar
// follows the written sectors, and Escape asks the question before the burn is stopped.

#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/burn/DiscRecorder.h"

#include <memory>

class CDiscBurnProgress : public IBurnProgress
{
public:
    // The popup over the owner with the caption and the cancel question (UI text numbers); without
    // a display the burn runs without one and cannot be stopped.
    CDiscBurnProgress(HWND owner, int captionId, int questionId);
    ~CDiscBurnProgress() override;

    bool SetPos(std::uint32_t done, std::uint32_t total) override;
    void SetText(const std::string& text) override;
    // The overburn question, Yes/No over the popup.
    bool AllowOverburn() override;

private:
    std::unique_ptr<CProgressWindow> m_window;
};
