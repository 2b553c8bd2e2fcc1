#pragma once

// The storyboard editor's project settings pane (skin layout "Project"): the disc type and TV
// system, which fix the output's frame size, the default lengths of pictures, transitions and
// titles, and a caption made from a library field. It edits the storyboard view's project
// settings as the user works; its apply button, after a confirmation, gives every clip the default
// lengths, puts the field captions on the clips that have none and resizes the player. The window
// and its controls exist only while the tab is shown. UI thread only.

#include "Main/media/readers/VideoStandards.h"
#include "Main/sequence/editor/StoryEditorLink.h"
#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CGraphCombo;
class CGraphTextButton;
class CMediaSequence;
class CTimeCodeEdit;

// The one frame size of a disc preset (DVD, VCD, SVCD) in a TV system (NTSC, PAL); false, with
// nothing written, for any other pair.
bool OutputFrameSize(eMpegPreset disc, eTvSystem tv, int* width, int* height);
// "720 X 576" -> 720, 576. False, with nothing written, for a text that is not two numbers joined
// by " X ".
bool ParseFrameSizeText(const std::string& text, int* width, int* height);
// A picture or title length may fall to `proposed` from `current` only while it stays at least
// two transitions and a second long.
bool ClipDurationAllowed(int proposed, int current, int transition);
// A transition may grow only up to half of the shorter clip length less a second (at least 80 ms).
bool TransitionDurationAllowed(int proposed, int current, int picture, int text);
// The transition length the pane opens with: at most half the shorter clip length (taken as at
// least 120 ms).
int LimitTransitionToClips(int transition, int picture, int text);

// The look of the field captions (the text pane's current choice).
struct SFieldCaptionLook
{
    float fontSize = 26.0f;
    COLORREF textColor = 0xFFFFFF;
    COLORREF backColor = 0xFF0000;
};

// A caption from the field on every main-track clip that has none and whose medium has a text for
// it. `fieldText` answers a medium's text for the field. The number of captions attached.
int ApplyFieldCaptions(CMediaSequence& sequence, int fieldId, const SFieldCaptionLook& look,
                       const std::function<std::string(int mediaId, int fieldId)>& fieldText);

// The confirmation of the apply button: to the whole storyboard (applyAll 1) or not.
class CPrjApplyDlg : public CBaseDialog
{
public:
    explicit CPrjApplyDlg(CWnd* parent = nullptr);
    int applyAll = 1;

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

class CProjectSettingsPane : public CGraphPanel
{
public:
    explicit CProjectSettingsPane(SStoryEditorLink* link);
    ~CProjectSettingsPane() override;

    // The controls into the settings; *changed 1 when a length changed.
    void ReadControls(int* changed = nullptr);
    // Applies the settings to the storyboard (the apply button after its confirmation).
    void ApplyToStoryboard();
    void ApplyFieldCaptions();

    // The fields a caption can be made of, as (name, field id); the tests answer for it.
    std::function<std::vector<std::pair<std::string, int>>()> listFields;
    std::function<std::string(int mediaId, int fieldId)> fieldText;
    // The text pane's look for the field captions (defaults when unset).
    std::function<SFieldCaptionLook()> captionLook;
    // Asks the confirmation: 1 go on with the whole storyboard. The tests answer for it.
    std::function<int()> confirmApply;

    CGraphCombo* SizeCombo() const { return m_sizeCombo.get(); }
    CGraphCombo* FieldCombo() const { return m_fieldCombo.get(); }
    CTimeCodeEdit* PictureEdit() const { return m_picDuration.get(); }
    CTimeCodeEdit* TransitionEdit() const { return m_transDuration.get(); }
    CTimeCodeEdit* TextEdit() const { return m_textDuration.get(); }
    CStoryProjectSettings* Settings() const { return m_settings; }

    // The validators of the duration edits (the message is shown on refusal).
    static int ValidateClipDuration(CWnd* pane, int proposed, int current);
    static int ValidateTransitionDuration(CWnd* pane, int proposed, int current);

protected:
    int OnCreate() override;
    void OnPaint() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillSizeCombo(eMpegPreset disc, eTvSystem tv);
    // Writes the settings with the chosen disc and TV system.
    void KeepFormat();
    void FillFieldCombo();
    void ShowAddField();
    void CheckChoice(int first, int last, int chosen);
    std::unique_ptr<CTimeCodeEdit> MakeDurationEdit(const char* rectName, UINT upId, UINT downId,
                                                    std::unique_ptr<CGraphTextButton>& up,
                                                    std::unique_ptr<CGraphTextButton>& down);
    void Inform(unsigned textId);

    SStoryEditorLink* m_link;
    std::unique_ptr<CGraphCombo> m_sizeCombo;
    std::unique_ptr<CGraphCombo> m_fieldCombo;
    std::unique_ptr<CGraphTextButton> m_picMore, m_picLess, m_transMore, m_transLess, m_textMore, m_textLess;
    CStoryProjectSettings* m_settings = nullptr;
    std::unique_ptr<CTimeCodeEdit> m_picDuration, m_transDuration, m_textDuration;
    std::vector<std::pair<std::string, int>> m_fields;
};
