#pragma once

// The storyboard editor's music pane (skin layout "musicSetting"): the audio album as a list with a
// check box per file; the checked files are the storyboard's background music. The user adds files,
// removes them and checks or unchecks them. The pane never lays the music track itself: a change
// that touches the music marks the timeline's music-changed flag, and the track is laid again from
// the checked files before the next preview or export. The album lives as long as the pane object;
// the list window only while the tab is shown. UI thread only.

#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Main/sequence/editor/StoryEditorLink.h"
#include "Main/ui/controls/GraphPanel.h"

#include <memory>
#include <string>
#include <vector>

class CAudioAlbum;
class CGraphList;
class CRasterImage;

class CMusicPane : public CGraphPanel
{
public:
    // albumPath: AudioAlbum.cfg of the data folder.
    CMusicPane(SStoryEditorLink* link, std::string albumPath);
    ~CMusicPane() override;

    CAudioAlbum& Album() { return *m_album; }
    // Reads the album file again (another part of the program changed its checks) and shows it.
    void ReloadAlbum();
    CGraphList* List() const { return m_list.get(); }

    // Row clicked: its check flips and the music is marked changed.
    void ToggleRow(int row);
    void CheckAll();
    void UncheckAll();
    // Removes the selected rows' files from the album.
    void DeleteSelected();
    // Adds the files the album takes (sound it can measure); the number of rows added.
    int AddFiles(const std::vector<std::string>& paths);
    // Add...'s files: those a movie can play are added; for each one it cannot play, a line with
    // its path and why. Empty when there is nothing to say (a file already listed is no fault).
    std::string AddChosenFiles(const std::vector<std::string>& paths);
    void MarkMusicChanged(int changed);
    // What dragging a row onto the storyboard carries: its file and length (nothing for no row).
    SAlbumDragBlock DragBlockOfRow(int row) const;

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void FillRows();
    void Import();
    bool HoldsFile(const std::string& path) const;
    void SetAllChecks(bool checked);

    SStoryEditorLink* m_link;
    std::unique_ptr<CRasterImage> m_audioPicture;
    std::unique_ptr<CGraphList> m_list;
    RECT m_listRect{};
    std::unique_ptr<CAudioAlbum> m_album;
};
