#pragma once

// The web album settings of the output workspace (skin layout "WebSettings"): the theme list (the
// web themes, then the user's own album templates), the album title, the picture quality, the
// text, background and title colours, the album folder and the connection speed, with the album's
// estimated size and download time, and the buttons that choose the caption fields under the
// pictures and edit the current template. The controls stand at the layout's rectangles; a skin
// without one of them fails the pane's creation. Settings come from Main.cfg's "WebSetting" and go
// back there when the pane is destroyed. Changes are handed to the owner, which lays the pages out
// and redraws them. UI thread only.

#include "Main/publish/web/WebSettings.h"
#include "Main/publish/web/WebTheme.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <vector>

class CGraphCombo;
class CGraphEdit;
class CGraphList;
class CGraphSpinEdit;
class CGraphTextButton;

class CWebSettingsPane : public CGraphPanel
{
public:
    CWebSettingsPane();
    ~CWebSettingsPane() override;

    using CGraphPanel::Create;
    BOOL Create(CWnd* parent, const RECT& rect);

    // What the pane asks of its owner: whether the pages hold a picture, the media on them, the
    // current template of the album set (-1 none) and its page size; and what it tells: a theme row
    // chosen (the template of that index becomes current), the title, and a colour (0 text, 1
    // title) changed.
    std::function<int()> hasItems;
    std::function<std::vector<std::int32_t>()> mediaIds;
    std::function<int()> currentTemplate;
    std::function<void(int* w, int* h)> templateSize;
    std::function<void(int row)> onThemeChosen;
    std::function<void(const std::string& title)> onTitle;
    // A colour chosen (0xRRGGBB): which 0 the captions, 1 the title, 2 the pages' background.
    std::function<void(int which, std::uint32_t rgb)> onColour;
    // The caption fields under the pictures: asks the user (the fields chosen in *fields, 1 on
    // OK) and puts them on the pages; the pane keeps them in CheckedFields.
    std::function<int(std::vector<int>* fields)> chooseCaptions;
    // Edits the current template (or makes a user template) in the template dialog: the index of
    // the template saved, -1 when cancelled.
    std::function<int()> editTemplate;

    // The row of the current template; null when the index is outside the list.
    const CWebTheme* GetCurrentTheme() const;
    int IsUserTemplate() const;
    std::string GetTitle() const;
    const SWebSettings& Settings() const { return m_settings; }
    const std::vector<CWebTheme>& Themes() const { return m_themes; }
    // Selects the row as a click does (the title follows the theme).
    void ChooseRow(int row);
    // Recomputes the estimate now.
    void UpdateEstimate();
    // Re-reads whether the pages hold pictures: the controls that need them follow.
    void UpdateEnabled();
    int EstimatedBytes() const { return static_cast<int>(m_bytes); }

protected:
    int OnCreate() override;
    void OnDestroy() override;
    void OnPaint() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    void OnTimer(UINT_PTR id) override;

private:
    void LoadThemes();
    void ApplyDefaultTitle(int row);
    void ChooseColour(int button);
    void ChooseFolder();
    void ChooseCaptions();
    void EditTemplate();
    // The layout's rectangle of that name, below the group's top; false when the skin lacks it.
    bool Place(const char* name, RECT* r) const;
    void ShowEstimate();
    RECT SwatchRect(int button) const;

    SWebSettings m_settings;
    std::vector<CWebTheme> m_themes;
    std::unique_ptr<CGraphList> m_list;
    std::unique_ptr<CGraphEdit> m_title;
    std::unique_ptr<CGraphEdit> m_folder;
    std::unique_ptr<CGraphSpinEdit> m_quality;
    std::unique_ptr<CGraphCombo> m_speed;
    std::vector<std::unique_ptr<CGraphTextButton>> m_buttons;
    std::uint32_t m_customColours[16];
    std::string m_mainCfg;
    double m_bytes = 0;
    int m_row = -1;
    int m_iconCount = 0;
    std::string m_sizeText;
    std::string m_timeText;
    RECT m_sizeRect{};
    RECT m_timeRect{};
    RECT m_colourRects[3]{};
};
