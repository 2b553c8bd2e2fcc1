#pragma once

// The player's volume popup: one vertical slider, loudest at the top. Its position (0 loudest, 100
// silent) is kept in SBProjSetting.cfg between runs. It closes as soon as another window of the
// program takes the focus; the player's volume button is enabled again then.

#include "Main/ui/controls/GraphPanel.h"

#include <string>

class CGraphScrollBar;
class CPlayerControlBar;

class CVolumePane : public CGraphPanel
{
public:
    // settingsPath: the SBProjSetting.cfg to read the position from and write it back to.
    CVolumePane(const char* layoutName, CPlayerControlBar* bar, const char* settingsPath);
    ~CVolumePane() override;

    int GetPosition() const { return m_position; }
    // Volume = 100 - position.
    int GetVolume() const { return 100 - m_position; }
    CGraphScrollBar* GetSlider() const { return m_slider; }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnKillFocus(CWnd* next) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    CPlayerControlBar* m_bar;
    CGraphScrollBar* m_slider = nullptr;
    int m_position = 0;
    std::string m_settingsPath;
};
