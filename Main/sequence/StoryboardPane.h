#pragma once

// The storyboard pane below the right pane (skin layout "storyboard": the bars "Command" and
// "Menu" and the timeline's place "StoryRect"), and what the main frame asks of the storyboard in
// it. FIXME: the storyboard view, its timeline and the project files are not built yet; the pane
// shows its layout and holds no clips. The questions are virtual so that the storyboard can answer
// them when it lands (and tests with a storyboard of their own). UI thread only.

#include "Main/ui/controls/GraphPanel.h"
#include "Main/ui/controls/HintPane.h"

#include <memory>
#include <string>

class CStoryboardPane : public CGraphPanel
{
public:
    CStoryboardPane();
    ~CStoryboardPane() override;

    // The storyboard view exists (its timeline can be asked).
    virtual int HasView() const { return 1; }
    // The timeline's duration in ms; 0 for an empty storyboard.
    virtual int GetDuration() const { return 0; }
    // The sequence holds edits (CMediaSequence::HasEdits) and the timeline's modified flag is set.
    virtual int HasEdits() const { return 0; }
    virtual int IsModified() const { return 0; }
    // The timeline's mode (2 while the timeline edits and keeps the keyboard).
    virtual int GetTimelineMode() const { return 0; }
    // Clips on the main track; -1 without a view.
    virtual int GetClipCount() const { return 0; }
    // The sequence holds video clips (CMediaSequence::HasVideoClips).
    virtual int HasVideoClips() const { return 0; }
    // Lets the user choose a "*.hws" project file (save flag: for writing): 1 with the path, 0 when
    // cancelled or the choice failed.
    virtual int ChooseProjectFile(int save, std::string& path);
    // Writes the project: 1 when the file was written.
    virtual int SaveProject(const char* path);
    // Empties the storyboard.
    virtual void ClearAll() {}
    // Takes the storyboard view back from the video editor.
    virtual void AdoptStoryboardView() {}
    virtual void ResyncScroll() {}

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;

private:
    std::unique_ptr<CHintPane> m_timeline;
};
