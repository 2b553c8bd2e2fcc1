#pragma once

// The make step of a web album, on the UI thread: a writer of the theme's album kind, filled with
// one record per placed picture of every album page (and one per empty page), the captions (each
// as FitCaption gives it), the page background and the title's place. The pictures themselves are
// made by the writer's worker.

#include "Main/publish/web/WebAlbumWriter.h"

#include <functional>
#include <memory>

class CAlbumPageList;
class CPageLayout;

// What the make step asks of its owner about a page: the file of a placed item (empty when it has
// none), its caption lines on the scaled page and, for a file that is no picture, a picture made
// for it; and the first page's background.
struct SWebAlbumSources
{
    std::function<bool(CPageLayout& page, int item, CWebAlbumPicture* record)> describeItem;
    std::function<std::unique_ptr<CImageBase>(CPageLayout& firstPage)> background;
    // The page given to describeItem is gone after this (its copy is scaled for the album).
    std::function<void()> pageDone;
};

// A pages album for Type below 2, else a frames album, with SetOptions done.
std::unique_ptr<CWebAlbumWriter> CreateWebAlbumWriter(const CWebTheme& theme);

// Fills the writer (after PrepareFolders) from the pages scaled to pageWidth: the number of
// records made.
int FillWebAlbum(CWebAlbumWriter* writer, const CAlbumPageList& pages, int pageWidth, int pageHeight,
                 const SWebAlbumSources& sources);
