#include "Main/ui/dialogs/DiscBurnProgress.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/util/MyError.h"
#include "Platform/ui/dialogs/MessageBox.h"

namespace {

constexpr unsigned kOverburnQuestionText = 18021;

} // namespace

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

bool CDiscBurnProgress::AllowOverburn()
{
    if (!m_window)
        return false;
    return m_window->Ask(UiText(kOverburnQuestionText).c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}
