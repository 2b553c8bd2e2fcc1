#pragma once

// The thumbnail-page album: one page "base%d.html" per album page with the thumbnails placed over
// the page background, and one page "image%d.html" per picture, opened in a window of its own
// through the template's script (eWebLayoutPictureWindow), or shown as a slide show
// (eWebLayoutSlideShow).

#include "Main/publish/web/WebAlbumWriter.h"

class CWebAlbumPages : public CWebAlbumWriter
{
public:
    CWebAlbumPages() : CWebAlbumWriter(1, eWebLayoutPictureWindow) {}
    std::string GetStartPage() const override { return Folder() + "/base0.html"; }

protected:
    bool WritePages() override;

private:
    std::string PicturePage(const CWebAlbumPicture& record, int n, int count) const;
    std::string CaptionsHtml(const std::vector<SWebCaption>& captions, const RECT& picture) const;
    std::string ThumbnailLink(int n, const CWebAlbumPicture& record) const;
    std::string PageButtons(int page, int pages) const;
};
