#pragma once

// The storyboard's clip information dialogs: what a transition, a title, a picture or a video clip
// is, and its length. CClipInfoDlg (template 4105) shows a transition or a text clip and changes
// its length on OK; CImgClipInfoDlg (4104) a picture clip with its file, caption and effect, its
// length changed on OK; CVideoClipInfoDlg (4103) a video clip, whose in and out points change the
// storyboard at once. Each is made for one showing: set up, run modally when the set-up succeeds,
// deleted. UI thread only.

#include "Main/sequence/editor/StoryEditorLink.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <memory>
#include <string>

class CClip;
class CGraphTextButton;
class CTimeCodeEdit;

// A time of day of a duration as the video dialog shows it: "01:02:05.10" for 1 h 2 min 5.4 s
// (frames of the remaining ms at 25 per second, rounded).
std::string FormatVideoDuration(std::uint32_t ms);

// Opens the dialog that fits the storyboard's selected item: a transition mark's dialog, or that
// of the selected clip's kind. 1 when a dialog was shown.
int ShowClipInfo(SStoryEditorLink* link, CWnd* parent);

// A time-code edit right of a label of the dialog with its two steppers (ids up, up + 1).
struct SDurationControl
{
    std::unique_ptr<CTimeCodeEdit> edit;
    std::unique_ptr<CGraphTextButton> more;
    std::unique_ptr<CGraphTextButton> less;
    RECT place{};
    SDurationControl();
    ~SDurationControl();
    bool Create(CWnd* dialog, UINT labelId, UINT upId, double frameRate);
    void Frame(CDC* dc) const;
};

// What the transition, title and picture dialogs share: one length edit with its steppers (ids 100
// and 101) for the clip at an index, applied by OK.
class CClipLengthDlg : public CBaseDialog
{
public:
    CTimeCodeEdit* DurationEdit() const { return m_duration.edit.get(); }

protected:
    CClipLengthDlg(UINT templateId, SStoryEditorLink* link, CWnd* parent);
    ~CClipLengthDlg() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;
    // The clip's length edit at its frame rate (25 when it has none), from two frames up to the
    // limit, its shortest length the one its transitions need.
    void CreateClipLength(int maxHours, int maxMinutes);
    // Applies the edited length; the dialog then ends with IDOK.
    virtual void Ok() = 0;

    SStoryEditorLink* m_link;
    SDurationControl m_duration;
    double m_frameRate = 25.0;
    std::int64_t m_minLength = 0;
    CClip* m_clip = nullptr;
    int m_index = -1;
};

class CClipInfoDlg : public CClipLengthDlg
{
public:
    CClipInfoDlg(SStoryEditorLink* link, CWnd* parent);
    ~CClipInfoDlg() override;
    // index: main-track index (the clip count: the mark after the last clip). Answers 1.
    int Setup(int index, int isTransition, CClip* clip = nullptr);
    static int Validate(CWnd* dialog, int proposed, int current);

protected:
    BOOL OnInitDialog() override;

private:
    void Ok() override;

    int m_isTransition = 0;
    std::string m_transitionName;
    CClip* m_transitionClip = nullptr;
    int m_transitionIndex = -1;
};

class CImgClipInfoDlg : public CClipLengthDlg
{
public:
    CImgClipInfoDlg(SStoryEditorLink* link, CWnd* parent);
    ~CImgClipInfoDlg() override;
    // 0 for an index outside the main track.
    int Setup(int index, CClip* clip = nullptr);
    static int Validate(CWnd* dialog, int proposed, int current);

protected:
    BOOL OnInitDialog() override;

private:
    void Ok() override;
};

class CVideoClipInfoDlg : public CBaseDialog
{
public:
    CVideoClipInfoDlg(SStoryEditorLink* link, CWnd* parent);
    ~CVideoClipInfoDlg() override;
    int Setup(int index, CClip* clip = nullptr);
    CTimeCodeEdit* InEdit() const { return m_in.edit.get(); }
    CTimeCodeEdit* OutEdit() const { return m_out.edit.get(); }
    static int ValidateIn(CWnd* dialog, int proposed, int current);
    static int ValidateOut(CWnd* dialog, int proposed, int current);

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

private:
    void Changed(std::uint32_t showAt);

    SStoryEditorLink* m_link;
    SDurationControl m_in;
    SDurationControl m_out;
    std::int64_t m_minLength = 0;
    std::int64_t m_maxOut = 0;
    CClip* m_clip = nullptr;
    int m_index = -1;
};
