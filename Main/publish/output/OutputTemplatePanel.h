#pragma once

// The template chooser above the output workspace's album pages: the album view's chooser
// ("Template", "Edge", "Remove"), whose choices go to the workspace's pages. The pages are the
// workspace's own, not a node of the media tree, so its menus mark no entry. UI thread only.

#include "Main/publish/album/AlbumTemplatePanel.h"

class COutputTemplatePanel : public CAlbumTemplatePanel
{
protected:
    int MarkedTemplate() const override { return -1; }
    int MarkedEdge() const override { return -1; }
};
