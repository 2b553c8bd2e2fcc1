#pragma once

// The storyboard editor's text pane (skin layout "textedit"): titles and captions of one text, two
// texts or a two-column table, drawn by one of 35 caption effects in a chosen font, size, style,
// alignment and colours. "Add" inserts a text clip into the storyboard at the chosen place or
// attaches the caption to the selected clip; while a captioned clip is selected every change goes
// straight into its caption and the player shows the clip's middle frame. The last choices are kept
// in section "TitleWndSetting" of SBProjSetting.cfg (read with the pane object, written when it
// goes). The window and its controls are made anew each time the tab is shown. UI thread only.

#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/editor/StoryEditorLink.h"
#include "Main/ui/controls/GraphEdit.h"
#include "Main/ui/controls/GraphPanel.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEffectHandle;
class CGraphCombo;
class CGraphList;
class CGraphTextButton;
class CGridCtrl;

// The caption effects of a text kind (0 one text, 1 two texts, 2 table), in list order: the text
// number of the name and the caption effect id.
struct STextEffect
{
    unsigned nameText;
    int effectId;
};
const std::vector<STextEffect>& TextEffectsOfKind(int kind);
// An effect id's kind by its range (up to 17, 18-25, 26-34) and its position in that kind's list
// (0 when it is not there).
void EffectKindAndIndex(int effectId, int* kind, int* index);
// Where "Add" inserts a text clip: mode 0 first, 1 last, 3 before the selection, 4 after it.
int TextClipInsertIndex(int addMode, int selection, int clipCount);

// The pane's remembered choices.
struct STitleSettings
{
    int addMode = 2;
    int textKind = 0;
    int effectIndex = 0;
    int fontIndex = 0;
    int fontSize = 26;
    COLORREF textColor = 0xFFFFFF;
    COLORREF backColor = 0xFF0000;
};
STitleSettings LoadTitleSettings(const std::string& path);
void SaveTitleSettings(const std::string& path, const STitleSettings& settings);

// The size edit: digits only, between minValue and maxValue; a value outside them shows the
// pane's size again.
class CFontSizeEdit : public CGraphEdit
{
public:
    int maxValue = 200;
    int minValue = 1;
    std::function<void()> onKillFocus;
    // The typed text as a size: the size, or `current` when the text is no size in range.
    int Parse(int current) const;

protected:
    void OnKillFocus(CWnd* next) override;
};

class CTextClipPane : public CGraphPanel
{
public:
    static constexpr int kSlots = 101;
    static constexpr int kTableRows = 52;

    // settingsPath: SBProjSetting.cfg.
    CTextClipPane(SStoryEditorLink* link, std::string settingsPath);
    ~CTextClipPane() override;

    // ---- the caption operations
    // change: 0 font, 1 effect, 2 style, 3 alignment, 4 colours, 5 size, 6 text.
    void ApplyToCaption(int change);
    void WriteTexts(CEffectHandle* caption);
    int ReadTexts();
    std::unique_ptr<CEffectHandle> BuildCaption();
    void OnAdd();
    void OnAddModeChanged();
    void UpdateAddButton(int enable);
    int LoadClipCaption(int index);
    void OnKindChanged(bool forced);
    // What dragging an effect row onto the storyboard carries: that caption effect of the kind shown.
    SAlbumDragBlock DragBlockOfRow(int row) const;

    // ---- what the tests and the other panes read and set
    STitleSettings Settings() const;
    int fontSize = 26;
    COLORREF textColor = 0xFFFFFF;
    COLORREF backColor = 0xFF0000;
    std::array<std::string, kSlots> cellTexts;
    std::string line1, line2;
    int fontStyle = 0;
    int alignment = 1;
    int effectId = 8;
    int textKind = 0;
    int fontIndex = 0;
    int addMode = 2;
    int effectIndex = 0;
    int editedClip = -1;
    int loading = 0;
    int textsStale = 0;
    int changedInput = 0;
    int textChanged = 0;

    CGraphCombo* KindCombo() const { return m_kindCombo.get(); }
    CGraphCombo* AddCombo() const { return m_addCombo.get(); }
    CGraphCombo* FontCombo() const { return m_fontCombo.get(); }
    CGraphList* EffectList() const { return m_effectList.get(); }
    CGraphEdit* Edit1() const { return m_edit1.get(); }
    CGraphEdit* Edit2() const { return m_edit2.get(); }
    CGridCtrl* Table() const { return m_table.get(); }
    bool AddEnabled() const;
    // The font families offered (found once per pane object).
    std::function<std::vector<std::string>()> listFonts;
    const std::vector<std::string>& FontNames() const { return m_fontNames; }
    // Steps the size as the steppers do.
    void StepSize(int delta);
    void SelectEffect(int row);
    // Chooses a colour (207 text, 208 back) as the colour dialog gave it.
    void ChooseColour(UINT id);

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnDestroy() override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillFontCombo();
    void BuildInputs();
    void LayoutInputs(int cx, int cy);
    void FillTable();
    void ClampSize();
    void ShowSize();
    void ShowSwatches();
    // The style buttons (bold, italic, underline) and the alignment buttons as the pane's choice.
    void ShowStyleButtons();
    void SelectFontByName(const std::string& name);
    void FollowSelection();
    int CurrentClip(int* onTransition) const;
    CEffectHandle* EditedCaption(int* index) const;
    std::string FontName() const;

    SStoryEditorLink* m_link;
    std::string m_settingsPath;
    std::array<COLORREF, 16> m_customColors{};
    LOGFONT m_logFont{};
    std::vector<std::string> m_fontNames;
    RECT m_typeRect{}, m_effectRect{}, m_input1Rect{}, m_input2Rect{};
    POINT m_textColorCorner{}, m_backColorCorner{};
    std::unique_ptr<CGridCtrl> m_table;
    std::unique_ptr<CGraphCombo> m_kindCombo, m_addCombo, m_fontCombo;
    std::unique_ptr<CGraphEdit> m_edit1, m_edit2;
    std::unique_ptr<CGraphList> m_effectList;
    std::unique_ptr<CFontSizeEdit> m_sizeEdit;
    std::unique_ptr<CGraphTextButton> m_sizeMore, m_sizeLess, m_textSwatch, m_backSwatch;
    int m_lastFocus = -2;
};
