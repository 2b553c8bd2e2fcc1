#pragma once

// The storyboard view: the main track of the storyboard timeline as a scrolling grid of cells. In
// the strip below the browser (mode 1) a plain cell per clip; in the full-window editor (mode 2)
// also a transition slot in front of each clip, film strips around every row and the effect and
// text markers. It selects with clicks, Shift, Ctrl, a lasso and the keys, follows the player,
// moves clips by dragging them, takes the browser's media dropped on it, and runs the storyboard's
// editing commands. One view exists per storyboard; the editor borrows it and gives it back.
// UI thread only, but for the timeline's news of the clip playing (ISequenceWatcher).
//
// Its parts: StoryboardView.cpp (mode, pictures, scrolling, following the player),
// StoryboardViewDrawing.cpp, StoryboardViewSelection.cpp (clicks, the lasso, drags, keys), and the
// editing commands in StoryboardViewEditing.cpp, StoryboardViewAlbums.cpp (album entries and music)
// and StoryboardViewCommands.cpp (projects, the context menu).

#include "Main/sequence/model/project/StoryProjectSettings.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/storyboard/StoryboardGeometry.h"
#include "Main/ui/controls/DragEdgeScroll.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CEffectHandle;
class CImageBase;
class CRasterImage;
class CStoryboardDropTarget;
class CThumbnailStore;

// What the view asks of the program around it; each may be empty.
struct SStoryboardHost
{
    // The media ids selected in the browser (Add, and media dragged from the browser).
    std::function<std::vector<int>()> browserSelection;
    // Whether the browser itself is dragging media now.
    std::function<bool()> mediaDragActive;
    // Files dragged in from other programs go to the library's import.
    std::function<void(const std::vector<std::string>&)> importFiles;
    // Media whose files cannot be reached: the frame searches them.
    std::function<void(const std::vector<int>&)> findMissingFiles;
    // The storyboard pane's output buttons: the frame opens its output of the storyboard's media
    // (kind 0 print in the print view mode of the option, 1 web album, 3 the e-mail dialog), and
    // exports the storyboard's media (the export dialog).
    std::function<void(int kind, int option)> openOutput;
    std::function<void()> exportMedia;
};

// One copied clip of the storyboard's clipboard.
struct SStoryClipRecord
{
    std::string path;
    int kind = 0;
    int mediaId = -1;
    std::uint32_t inPoint = 0;
    std::uint32_t length = 0;
    int cutPiece = 0;
    int effectId = -1;
    int captionId = -1;
    std::uint32_t frameInterval = 40;
    std::shared_ptr<CEffectHandle> caption;
};

class CStoryboardView : public CWnd, private ISequenceWatcher
{
public:
    CStoryboardView();
    ~CStoryboardView() override;

    BOOL CreateView(CWnd* parent, const RECT& rect);
    CStoryTimeline* GetTimeline() const { return m_timeline.get(); }
    int GetClipCount() const { return m_timeline ? m_timeline->GetClipCount() : 0; }
    // The library ids of the main track's video and picture clips, in order.
    std::vector<int> GetClipMediaIds() const;

    void SetMode(int mode);
    int GetMode() const { return m_geometry.m.mode; }

    // ---- selection
    void SelectClip(int n, bool redraw = true);
    void SelectAll();
    void ClearSelection();
    void ResetSelection();
    int GetFocus(int* onTransition = nullptr) const;
    void EnsureVisible(int i);
    int SelectedCount() const { return m_selectionCount; }

    // ---- editing
    // Media ids into the storyboard at index (-1 the end); the number inserted.
    int InsertMediaIds(const std::vector<int>& ids, int index);
    // At the end, then scrolled to them and redrawn.
    int AppendMediaIds(const std::vector<int>& ids);
    void DeleteSelection();
    void CopySelection();
    void PasteClipboard();
    bool HasCopiedClips() const { return !m_clipboard.empty(); }
    void SplitOrCombine(bool split);
    // Moves the selected clips before target (the clip count: to the end).
    void MoveSelectedClips(int target);
    void ClearAll();
    // The built-in transitions in turn at every seam (the transition album's stand-in); 0 when none
    // could be placed.
    int ApplyTransitionsInTurn();
    // ---- album entries (the editor, mode 2); each answers 1 when it changed the storyboard.
    // A transition of the type at slot s (the one in front of clip s; s < 0 or the clip count:
    // behind the last clip), selected, the player at its start; a refusal is told.
    int InsertTransitionAt(int s, int type);
    // The types one per seam from slot s on (behind the last clip only the first).
    int DropTransitionOnSlot(int s, const std::vector<int>& types);
    // The focused transition (in front of the focused clip, or behind the last one) moves to slot
    // s with its type and length, focused there; where s refuses it, it stays and that is told.
    int MoveTransition(int s);
    // The effect types one per clip from clip n on, until they run out; clip n selected.
    int ApplyEffectAlbumItem(int n, const std::vector<int>& types);
    // A caption of the effect with the placeholder text on clip n; unless quiet the player is
    // stopped first, and clip n is selected and shown.
    int AddCaptionToClip(int n, int effect, bool quiet = false);
    // The music track laid anew from the songs up to the storyboard's end, the player put back
    // where it was; 0 when a song's file is missing (the music before it stays).
    int SetMusicList(const std::vector<SMusicRecord>& songs);

    // 1 when loaded (the selection reset, the player on 0); 0 with the storyboard as it was. A
    // project with its own music makes its songs the checked music of the audio album, which the
    // editor lays for the movie.
    int LoadProject(const char* path, std::string* error);
    // Records as the project's music the checked music of the audio album, as the editor lays it
    // for a movie; without any checked, the music on the storyboard.
    int SaveProject(const char* path, std::string* error);
    // The audio album file (empty: the data folder's AudioAlbum.cfg).
    std::string audioAlbumPath;

    // ---- the surroundings
    void SetHost(const SStoryboardHost& newHost) { host = newHost; }
    // The full editor's player: stop it, put it at a position (-1 none), and tell it the length changed.
    std::function<void()> stopPlayer;
    std::function<void(std::uint32_t)> seekPlayer;
    std::function<void()> durationChanged;
    // The editor's and the pane's buttons follow the storyboard (named buttons, mode 2 only).
    std::function<void()> stateChanged;
    // The editor's information dialog of the selected clip or transition (Properties); 1 when shown.
    std::function<int()> showClipInfo;
    // The editor shows what a double click named: part kPartTransitionBefore the transition at slot
    // index (in front of clip index; the clip count: behind the last), kPartEffect or kPartText the
    // picture effect or the caption of clip index.
    std::function<void(int part, int index)> showPart;
    // The editor's music pane reads the audio album again: a project opened checked its music there.
    std::function<void()> albumChanged;

    void UpdateScrollRange();
    void ResyncScroll();
    int ScrollPosition() const { return m_scroll; }
    const CStoryboardGeometry& Geometry() const { return m_geometry; }
    // The composed picture of the client area (what the last paint showed).
    CImageBase* Surface() const;
    void Compose();

    // The lasso's rectangle in content coordinates while one is drawn.
    bool LassoActive() const { return m_lassoActive; }

    // Commands of the context menu (StoryboardMenuCommands.h); TRUE when handled.
    BOOL RunCommand(UINT id);
    // Whether a context-menu command can run now.
    bool IsCommandEnabled(UINT id) const;
    // The numbers of the context menu's command table, one per row.
    static std::vector<UINT> ContextCommandIds();

    SStoryboardHost host;
    CStoryProjectSettings settings;

protected:
    int OnCreate() override;
    void OnDestroy() override;
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnLButtonDown(UINT flags, POINT point) override;
    void OnLButtonUp(UINT flags, POINT point) override;
    // In the editor: a transition slot shows that transition and its properties, a marker the
    // clip's effect or caption, anywhere else the focused clip's properties.
    void OnLButtonDblClk(UINT flags, POINT point) override;
    void OnMouseMove(UINT flags, POINT point) override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    BOOL OnMouseWheel(UINT flags, short delta, POINT point) override;
    void OnTimer(UINT_PTR id) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::string AudioAlbumFile() const;

    friend class CStoryboardDropTarget;

    static constexpr UINT_PTR kLassoTimer = 100;
    // A drag resting near the top or bottom edge scrolls a row at a time: the first after 400 ms,
    // then every 220 ms, until it leaves the edge or the view.
    static constexpr UINT_PTR kDragScrollTimer = 101;
    void DragScrollAt(POINT point) { m_dragScroll.At(*this, point); }
    void StopDragScroll() { m_dragScroll.Stop(*this); }
    CDragEdgeScroll m_dragScroll{kDragScrollTimer};

    // ISequenceWatcher: posts UM_CLIP_SELECTED to the view.
    void PlayingClipChanged(int index, int part) override;

    void LoadPictures();
    CImageBase* ClipPicture(int i);
    // A transition type's picture from the program's transition album; null without one.
    CImageBase* TransitionPicture(int type);
    void DrawCell(CImageBase* surface, int i, int scroll);
    void ScrollTo(int position);
    int PageSize() const;
    // The clip cell under a point, or in the editor the transition slot (*onTransition set): the
    // clip index or slot, -1 for none.
    int HitTarget(POINT point, bool* onTransition) const;
    // Focuses the target; unless it is selected already, it becomes the selection alone.
    void FocusTarget(int target, bool onTransition);
    void SelectRangeTo(int target, bool onTransition);
    void ToggleCell(int target, bool onTransition);
    void SelectInLasso();
    void StartClipDrag(POINT point);
    void SeekToFocus();
    void AfterEdit(bool durationChanged);
    // After an edit of clip n: the clip alone selected and focused, the surroundings told, the
    // player put on it.
    void ShowEditedClip(int n, bool lengthChanged);
    std::unique_ptr<CClip> MakeClip(const SStoryClipRecord& r);
    int ClickMarker(UINT flags, POINT point);
    void OnClipSelected(int index, int part);
    void Notify();
    // What a drag of album entries over the view would take: part 0 nothing, kPartTransitionBefore
    // the slot in front of clip index, kPartEffect or kPartText that marker of clip index.
    void MarkAlbumTarget(int part, int index);
    std::uint32_t TransitionLength() const;
    void ShowCannotPlaceTransition();
    // The transition now at slot s (of `clips` clips) becomes the selection and the focus, and is shown.
    void FocusTransitionAt(int s, int clips);

    std::unique_ptr<CStoryTimeline> m_timeline;
    std::unique_ptr<CRasterImage> m_surface;
    std::unique_ptr<CStoryboardDropTarget> m_dropTarget;
    CStoryboardGeometry m_geometry;
    std::map<std::string, std::unique_ptr<CImageBase>> m_thumbnails;
    std::map<std::string, std::unique_ptr<CImageBase>> m_pictures;
    std::unique_ptr<CThumbnailStore> m_transitionStore;
    bool m_transitionStoreOpened = false;
    std::map<int, std::unique_ptr<CImageBase>> m_transitionPictures;
    std::vector<SStoryClipRecord> m_clipboard;
    std::uint32_t m_background = 0xE2E8ED;
    int m_clientWidth = 0;
    int m_clientHeight = 0;
    int m_scroll = 0;
    int m_selectionCount = 0;
    int m_focus = -1;
    int m_focusOnTransition = 0;
    // A drag of the view's own that began on a transition: the transition goes to a slot.
    bool m_draggingTransition = false;
    POINT m_anchor{};
    POINT m_pointer{};
    bool m_buttonDown = false;
    bool m_lassoActive = false;
    bool m_lassoSelected = false;
    bool m_timerOn = false;
    int m_dropIndex = -1;
    int m_albumMarkPart = 0;
    int m_albumMarkIndex = -1;
    int m_lastPart = -1;
    int m_lastClip = -1;
};
