#include "Main/ui/dialogs/DiscBurnProgress.h"

#include "Main/core/util/MyError.h"

CDiscBurnProgress::CDiscBurnProgress(HWND owner, int captionId, int questionId)
{
    try {
        m_window = std::make_unique<CProgressWindow>(owner);
        m_window->SetTextId(captionId, 0);
        m_window->SetQuestionId(questionId);
        m_window->SetPos(0, 100);
    } catch (const EMyError&) {
        m_window.reset();
    }
}

CDiscBurnProgress::~CDiscBurnProgress() = default;

bool CDiscBurnProgress::SetPos(std::uint32_t done, std::uint32_t total)
{
    if (!m_window || m_window->SetPos(done, total))
        return true;
    return !m_window->ConfirmCancel(nullptr);
}

void CDiscBurnProgress::SetText(const std::string& text)
{
    if (m_window)
        m_window->SetText(text.c_str(), 1);
}
