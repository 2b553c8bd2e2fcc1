#pragma once

// The storyboard pane below the right pane (skin layout "storyboard": the bar "Command" and the
// storyboard's place "StoryRect"), and what the main frame asks of the storyboard in
// it. The pane owns the storyboard view; the full-window editor borrows it and gives it back. The
// questions are virtual so that tests can answer them with a storyboard of their own. UI thread
// only.

#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <string>

class CStoryboardPane : public CGraphPanel
{
public:
    CStoryboardPane();
    ~CStoryboardPane() override;

    // The storyboard view exists (its timeline can be asked).
    virtual int HasView() const { return m_view ? 1 : 0; }
    // The timeline's duration in ms; 0 for an empty storyboard.
    virtual int GetDuration() const;
    // The sequence holds edits (CMediaSequence::HasEdits) and the timeline's modified flag is set.
    virtual int HasEdits() const;
    virtual int IsModified() const;
    // The timeline's mode (2 while the timeline edits and keeps the keyboard).
    virtual int GetTimelineMode() const { return m_view ? m_view->GetMode() : 0; }
    // Clips on the main track; -1 without a view.
    virtual int GetClipCount() const { return m_view ? m_view->GetClipCount() : -1; }
    // The sequence holds video clips (CMediaSequence::HasVideoClips).
    virtual int HasVideoClips() const;
    // Lets the user choose a "*.hws" project file (save flag: for writing, asking before an old
    // file is replaced): 1 with the path, 0 when cancelled or the choice failed.
    virtual int ChooseProjectFile(int save, std::string& path);
    // Writes the project: 1 when the file was written.
    virtual int SaveProject(const char* path);
    // Empties the storyboard.
    virtual void ClearAll();
    // Takes the storyboard view back from the video editor.
    virtual void AdoptStoryboardView();
    virtual void ResyncScroll();

    CStoryboardView* View() const { return m_view.get(); }
    CStoryTimeline* GetTimeline() const { return m_view ? m_view->GetTimeline() : nullptr; }
    // What the storyboard asks of the frame; `openEditor` opens the full-window editor.
    void SetHost(const SStoryboardHost& host, std::function<void()> openEditor);
    // The pane's buttons after a change of the storyboard.
    void UpdateButtons();
    // Add (button 110) is enabled while the browser has media selected.
    void EnableAddButton(bool on);
    // Before the storyboard is replaced: with unsaved work (the close's rule: a duration and the
    // modified flag; clips alone count) asks text 14133 and on Yes saves the project. IDNO when nothing would be
    // lost; IDCANCEL when the user cancelled or the project was not written.
    int AskSaveChanges();
    // Runs the pane's command (101 delete ... 110 add); TRUE when it was the pane's.
    BOOL RunCommand(UINT id);
    // What an output button does once its click is over: the frame opens the output of the
    // storyboard's media (104 print in the last print view mode, 108 web album, 105 e-mail).
    BOOL RunOutput(UINT id);

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void PlaceView(int cx, int cy);

    std::unique_ptr<CStoryboardView> m_view;
    std::function<void()> m_openEditor;
    RECT m_place{};
    bool m_addEnabled = false;
};

// The "*.hws" file dialog of the pane and the editor: 1 with the chosen path.
int ChooseStoryProjectFile(CWnd* owner, int save, std::string& path);
// Shows why a project could not be opened or saved: text 16970 or 16971, the project's file, and
// the reason.
void ReportProjectFailure(CWnd* owner, int save, const std::string& path, const std::string& reason);
