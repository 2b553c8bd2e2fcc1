#pragma once

// The page template of an art album or a print and the page laid out from it, as the browser's item
// list pages its media. Publishing implements both; the browser only asks.

#include "Main/library/items/MediaItem.h"

#include <memory>

class CPageLayout
{
public:
    virtual ~CPageLayout() = default;
    // Places the media in the template's next free slot: the slot's number, -1 when none is left.
    virtual int AddItem(MediaId id) = 0;
};

class CAlbumTemplate
{
public:
    virtual ~CAlbumTemplate() = default;
    virtual int GetPageWidth() const = 0;
    virtual int GetPageHeight() const = 0;
    virtual int GetMediaPerPage() const = 0;
    // A new empty page of this template; null when it cannot be made.
    virtual std::unique_ptr<CPageLayout> CreatePageLayout() const = 0;
};
