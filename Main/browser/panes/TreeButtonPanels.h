#pragma once

// The button bars above the left pane's upper view: the collection bar (skin layout
// "CollectionContr": grouping menu, filter menu, delete the node's media) over the media tree or
// the calendar, and the tag bar ("TagContr": new field, new tag, delete, edit, attach) over the
// tag tree. Each turns its buttons into commands of the view it serves. UI thread only.

#include "Main/ui/controls/GraphPanel.h"

#include <span>
#include <vector>

class CLeftPane;
class CMediaTreeView;
class CTagTreeView;

class CCollectionContainer : public CGraphPanel
{
public:
    explicit CCollectionContainer(CLeftPane* pane);
    // The view the menus belong to; fetched from the pane on first use when null.
    CMediaTreeView* target = nullptr;

    // The numbers the bar's command table carries out, each once.
    static std::vector<UINT> CommandIds();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct SCommand;
    static std::span<const SCommand> Commands();
    void OpenMenu(const char* button, bool filter);
    CLeftPane* m_pane;
};

class CTagContainer : public CGraphPanel
{
public:
    CTagContainer();
    // Enables the "Attach" button (a tag, not a field, is selected in the tag tree).
    void EnableAttach(int enable);
    CTagTreeView* target = nullptr;
    // The numbers the bar's command table carries out, each once.
    static std::vector<UINT> CommandIds();

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    struct SCommand;
    static std::span<const SCommand> Commands();
};
