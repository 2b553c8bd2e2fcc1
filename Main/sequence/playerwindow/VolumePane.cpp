/*
 * Shows the volume slider and passes its position on to the player's control bar. The constructor
 * reads the stored position, OnCreate sets the slider and the bar from it, a WM_VSCROLL updates
 * position and volume together, and the destructor writes the position back. Losing the focus to
 * another window posts the close, and OnDestroy tells the bar.
 */
#include "Main/sequence/playerwindow/VolumePane.h"

#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Platform/base/Profile.h"

#include <algorithm>
#include <string>

namespace {

constexpr int kSliderId = 101;

const SkinControlDesc kVolumeControls[] = {
    {"audio_Contr_Pane", eLayoutGroup, 0, 0},
    {"Scroll_Audio", eLayoutScrollBar, kSliderId, 0},
    {"", 0, 0, 0},
};

constexpr char kSection[] = "PlayerWndSetting";
constexpr char kKey[] = "AudioVolumePos";

} // namespace

CVolumePane::CVolumePane(const char* layoutName, CPlayerControlBar* bar, const char* settingsPath)
    : CGraphPanel(layoutName, kVolumeControls), m_bar(bar), m_settingsPath(settingsPath ? settingsPath : "")
{
    // A missing key gives 0, which is full volume; a stored 250 is cut to 100, which is silence.
    m_position = std::clamp(GetPrivateProfileInt(kSection, kKey, 0, m_settingsPath.c_str()), 0, 100);
}

CVolumePane::~CVolumePane()
{
    if (!m_settingsPath.empty())
        WritePrivateProfileString(kSection, kKey, std::to_string(m_position).c_str(), m_settingsPath.c_str());
    if (GetSafeHwnd())
        DestroyWindow();
}

int CVolumePane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    m_slider = dynamic_cast<CGraphScrollBar*>(layout.FindControlById(kSliderId));
    if (m_slider) {
        // A descending range: the top of the slider is position 0, the loudest.
        m_slider->SetRange(100, 0, FALSE);
        m_slider->SetPos(m_position, TRUE);
    }
    if (m_bar)
        m_bar->SetVolume(GetVolume());
    SetFocus();
    return 0;
}

LRESULT CVolumePane::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_VSCROLL && m_slider) {
        m_position = std::clamp(m_slider->GetPos(), 0, 100);
        if (m_bar)
            m_bar->SetVolume(GetVolume());
        return 0;
    }
    return CGraphPanel::WindowProc(message, wParam, lParam);
}

void CVolumePane::OnKillFocus(CWnd* next)
{
    // The slider is part of the popup, so the focus is taken back instead of closing. The pane has
    // to hold it itself, as it learns of a move to another window through its own OnKillFocus.
    if (next && m_slider && next == static_cast<CWnd*>(m_slider)) {
        SetFocus();
        return;
    }
    // Another application took the focus: the popup stays for the user's return.
    if (next)
        PostMessage(WM_CLOSE);
}

void CVolumePane::OnDestroy()
{
    m_slider = nullptr;
    if (m_bar)
        m_bar->OnVolumePaneClosed();
}
