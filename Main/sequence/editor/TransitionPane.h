#pragma once

// One pane for two tabs of the storyboard editor (skin layout "transitionSetting"): in mode 1 the
// transition album, in mode 2 the picture-effect album, each a list the user picks entries from.
// "Add" puts the picked entries on the current clip (or on every clip while "Repeat" is on), a
// double click puts one entry on the current clip. "Repeat" is kept per mode in the project
// settings. The album list exists only with the window. UI thread only.

#include "Main/sequence/editor/StoryEditorLink.h"
#include "Main/ui/controls/GraphPanel.h"

#include <memory>
#include <vector>

class CGraphList;
class CMediaSequence;
class CResourceAlbumView;
class CThumbnailStore;

// The album kinds: 1 transitions, 2 picture effects.
constexpr int kTransitionAlbum = 1;
constexpr int kEffectAlbum = 2;

// Puts album entries (types of the kind) on the sequence: from clip `index` on (none outside the
// storyboard), or on every clip with `repeat`. Transitions go to the seams in front of the clips, each replacing
// the one there, at `transitionMs`; effects to the clips. The number of entries placed.
int PlaceAlbumEntries(CMediaSequence& sequence, int kind, const std::vector<int>& types, int index, bool repeat,
                      std::uint32_t transitionMs);

class CTransitionPane : public CGraphPanel
{
public:
    explicit CTransitionPane(SStoryEditorLink* link);
    ~CTransitionPane() override;

    // Before the window is made: the mode and its "Repeat" from the project settings.
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    int GetRepeat() const { return m_repeat; }
    CGraphList* Album() const { return m_album.get(); }
    // The album's pictures, when the program's album store has them (the list of names hides).
    CResourceAlbumView* AlbumPictures() const { return m_pictures.get(); }
    // The types of the album's rows, in order.
    const std::vector<int>& RowTypes() const { return m_types; }
    void SelectAlbumItem(int type);

    void ToggleRepeat();
    // The selected entries onto the storyboard (the "Add" button).
    void AddSelected();
    // One entry on the current clip (a double click).
    int Activate(int row);

protected:
    int OnCreate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnPaint() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void UpdateAddButton();
    int CurrentClip() const;
    void AfterPlacing();
    // The album's pictures over the list's place; false without a store of them.
    bool ShowPictures(const RECT& place);
    std::vector<int> SelectedTypes() const;

    SStoryEditorLink* m_link;
    std::unique_ptr<CGraphList> m_album;
    std::unique_ptr<CThumbnailStore> m_store;
    std::unique_ptr<CResourceAlbumView> m_pictures;
    std::vector<int> m_types;
    int m_mode = 0;
    int m_repeat = 0;
};
