#pragma once

// The template chooser above the album-mode view's pages: "Template" opens the template menu,
// "Edge" the edge menu, "Remove" removes the selected media; the menus' choices go to the view.
// Built from the skin layout "ArtAlbum_contr". UI thread only.

#include "Main/ui/controls/GraphPanel.h"

class CAlbumTemplatePanel : public CGraphPanel
{
public:
    // The view is the panel's parent; it takes the chosen template and edge.
    CAlbumTemplatePanel();
    ~CAlbumTemplatePanel() override;

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    // The menus' marked entries: the current tree node's template and edge (-1: none).
    virtual int MarkedTemplate() const;
    virtual int MarkedEdge() const;
};
