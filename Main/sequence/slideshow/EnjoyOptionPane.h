#pragma once

// The slideshow's option pane (skin layout "enjoyOption"): it slides up over the slideshow bar when
// the user presses "Option" and offers three checkable lists on tabs: the transitions used between
// pictures, the music played, and the fields whose values become each picture's caption. It owns
// the transition and audio albums of the show and keeps the show's settings in section "Enjoy" of
// "Main.cfg": "TransitionNodes", "CheckedFields" (field ids), "Duration" and "DisplaySize".
//
// The object lives as long as the show (its construction reads the settings, its destruction
// writes them); its window exists only while the user works in it. UI thread only.

#include "Main/library/items/MediaItem.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/ui/controls/GraphPanel.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CEnjoySequence;
class CGraphList;

// Control ids of the pane.
constexpr UINT kOptionTransitionTab = 101;
constexpr UINT kOptionMusicTab = 102;
constexpr UINT kOptionTextTab = 103;
constexpr UINT kOptionClose = 104;
constexpr UINT kOptionImport = 105;
constexpr UINT kOptionSelectAll = 106;
constexpr UINT kOptionClearAll = 107;
constexpr UINT kOptionOk = 108;
constexpr UINT kOptionCancel = 109;

// What the pane asks of the slideshow window.
class IEnjoyOptionOwner
{
public:
    virtual ~IEnjoyOptionOwner() = default;
    virtual bool IsPlainShow() const = 0;
    virtual bool IsShowPaused() const = 0;
    // The show's slides get the checked transitions.
    virtual void ApplyCheckedTransitions() = 0;
    // The music thread stopped, the playlist built again from the album and started (playing or
    // paused).
    virtual void RestartMusic(bool play) = 0;
    // The show is no plain show any more ("enjoyDisEffect" unchecked).
    virtual void EndPlainShow() = 0;
    // The music goes on after the pane was closed without OK.
    virtual void ResumeMusic() = 0;
    // The pane's window went; the show takes the keyboard again.
    virtual void OptionPaneClosed() = 0;
    virtual CEnjoySequence* ShowSequence() const = 0;
};

// Seconds per picture as read from the settings: 0 is 1 in an import show; otherwise 3 ... 20.
int NormaliseShowDuration(int seconds, bool importShow);
// The shortest picture length the bar allows: 3 s with transitions (not in an import show), else 1.
int MinimumShowDuration(bool hasTransitions, bool importShow);

// The caption of every picture slide from the fields, in order: each non-empty value cut to 32
// characters and ended by a line feed; video slides and slides without any value get none. Every
// caption the sequence had goes first. `fieldText` answers a field's display text for a media.
// The number of captions attached.
int AttachFieldCaptions(CEnjoySequence& sequence, const std::vector<int>& fields,
                        const std::function<std::string(MediaId, int)>& fieldText);

class CEnjoyOptionPane : public CGraphPanel
{
public:
    // settingsPath: "Main.cfg"; audioAlbumPath: "AudioAlbum.cfg" (both of the data folder).
    CEnjoyOptionPane(IEnjoyOptionOwner* owner, std::string settingsPath, std::string audioAlbumPath,
                     bool importShow);
    ~CEnjoyOptionPane() override;

    int Duration() const { return m_duration; }
    int DisplaySize() const { return m_displaySize; }
    // Kept until the object goes (written then).
    void SetShowState(int duration, int displaySize)
    {
        m_duration = duration;
        m_displaySize = displaySize;
    }

    std::vector<int> GetCheckedTransitions() const { return m_transitions.CheckedTypes(); }
    std::vector<std::string> GetCheckedMusic() const { return m_music->CheckedPaths(); }
    // The field ids of the caption rows checked now.
    const std::vector<int>& CheckedFields() const { return m_checkedFields; }
    // The field ids of the rows of the fields tab, in row order.
    const std::vector<int>& FieldIds() const { return m_fieldIds; }
    void AttachCaptions();

    CTransitionAlbum& Transitions() { return m_transitions; }
    CAudioAlbum& Music() { return *m_music; }
    int CurrentTab() const { return m_currentTab; }
    CGraphList* List() const { return m_list.get(); }
    // The list's rows of the shown tab, checked or not (for the tests and the screenshots).
    void SetRowChecked(int row, bool checked);

    // The fields a caption can be made of (the library's tag table); the tests answer for it.
    virtual std::vector<int> ListFields();
    virtual std::string FieldName(int field);
    virtual std::string FieldText(MediaId id, int field);

    void SelectTab(UINT id);
    void Close();
    // Close, Cancel and Escape: the choices made since the pane opened are dropped.
    void Cancel();

protected:
    int OnCreate() override;
    void OnDestroy() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void ReadCheckedFields(std::vector<int>& out);
    void WriteCheckedFields();
    void MakeList(UINT tab);
    void DestroyList();
    void CollectFieldChecks();
    void SetAllRows(bool checked);
    void ImportMusic();
    void RemoveSelectedMusic();
    void RefillMusicRows();
    void Ok();
    void Revert();
    void SetTabChecks();

    IEnjoyOptionOwner* m_owner;
    std::unique_ptr<CGraphList> m_list;
    std::string m_settingsPath;
    std::vector<int> m_fieldIds;
    std::vector<int> m_checkedFields;
    std::vector<int> m_savedCheckedFields;
    RECT m_listRect{};
    UINT m_currentTab = 0;
    UINT m_listTab = 0;
    std::vector<int> m_savedTransitions;
    std::vector<std::string> m_savedMusic;
    CTransitionAlbum m_transitions;
    std::unique_ptr<CAudioAlbum> m_music;
    int m_duration = 3;
    int m_displaySize = 1;
    bool m_fieldsRead = false;
};
