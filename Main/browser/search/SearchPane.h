#pragma once

// The search pane above the left pane's upper view: it searches the library by text (a text box)
// or by picture (a drop area that takes a media dragged from the browse view and finds the
// pictures whose colours look most like it, at most 40). The result becomes the library's search
// result, which the media tree shows as its result entry and the right pane as its items. Closing
// or clearing returns to the tree node that was current. UI thread only.

#include "Main/library/items/MediaItem.h"

#include "Platform/ui/controls/EditControl.h"
#include "Platform/ui/windows/Wnd.h"

#include <functional>
#include <memory>
#include <vector>

class CGraphTextButton;
class CImageBase;
class COleDropTarget;
class CSearchPane;

// The text box: Enter searches.
class CSearchEdit : public CEdit
{
public:
    explicit CSearchEdit(CSearchPane* owner) : m_owner(owner) {}

protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;

private:
    CSearchPane* m_owner;
};

// The drop area of a picture search: the query media's picture, or the hint picture.
class CSearchDropView : public CWnd
{
public:
    explicit CSearchDropView(CSearchPane* owner);
    ~CSearchDropView() override;
    BOOL Create(CWnd* parent, const RECT& rect);
    using CWnd::Create;

    // The query media; -1 empties the area.
    void SetQuery(MediaId id);
    MediaId GetQuery() const { return m_query; }
    // The effect a drag from the browse view would have: none for music and without a selection.
    DWORD DragEffect() const;
    void Drop();

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnRButtonDown(UINT flags, POINT point) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    CSearchPane* m_owner;
    MediaId m_query = -1;
    std::unique_ptr<CImageBase> m_hint;
    std::unique_ptr<CImageBase> m_picture;
    std::unique_ptr<COleDropTarget> m_dropTarget;
};

class CSearchPane : public CWnd
{
public:
    // mode 0 by text, 1 by picture; onClose hears the mode last used when the pane asks to close.
    CSearchPane(int mode, std::function<void(int)> onClose);
    ~CSearchPane() override;
    BOOL Create(CWnd* parent, const RECT& rect);
    using CWnd::Create;

    void SetMode(int mode);
    int GetMode() const { return m_mode; }
    // Runs the search of the mode: 1 when a result was shown.
    int Search();
    // Back to the tree node that was current when the pane opened (the tag panel unchecked).
    void ReturnToNode();
    CSearchEdit* TextBox() const { return m_textBox.get(); }
    CSearchDropView* DropView() const { return m_dropView.get(); }

    // The ids a picture search of the query picture finds, nearest first, at most 40.
    static std::vector<MediaId> FindByPicture(CImageBase* query);

protected:
    BOOL OnEraseBkgnd(CDC*) override { return TRUE; }
    void OnPaint() override;
    void OnSize(UINT type, int cx, int cy) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    void Arrange(int cx, int cy);
    void ShowResult(int count, const MediaId* ids);

    int m_mode;
    int m_node = 0;
    std::function<void(int)> m_onClose;
    std::unique_ptr<CSearchEdit> m_textBox;
    std::unique_ptr<CSearchDropView> m_dropView;
    std::unique_ptr<CGraphTextButton> m_byText;
    std::unique_ptr<CGraphTextButton> m_byPicture;
    std::unique_ptr<CGraphTextButton> m_search;
    std::unique_ptr<CGraphTextButton> m_clear;
    std::unique_ptr<CGraphTextButton> m_close;
    std::unique_ptr<CImageBase> m_queryPicture;
};
