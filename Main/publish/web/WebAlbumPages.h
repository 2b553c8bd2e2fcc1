#pragma once

// The thumbnail-page album: one page "base%d.html" per album page with the thumbnails placed over
// the page background, and one page "image%d.html" per picture, opened in a window of its own
// through the template's script (eWebLayoutPictureWindow), or shown as a slide show
// (eWebLayoutSlideShow).

#include "Main/publish/web/WebAlbumWriter.h"

#include <string>
#include <vector>

class CWebAlbumPages : public CWebAlbumWriter
{
public:
    CWebAlbumPages() : CWebAlbumWriter(1, eWebLayoutPictureWindow) {}
    std::string GetStartPage() const override { return Folder() + "/base0.html"; }

protected:
    bool WritePages() override;

private:
    // A piece of a thumbnail page (a thumbnail, a caption, a button, the title) at its place on the
    // page; a caption grows with its text, a button takes its picture's size.
    struct SPiece
    {
        RECT rect{};
        bool fixedWidth = true;
        bool fixedHeight = true;
        bool grows = false;
        bool button = false;
        std::string className; // of its box, when it has one
        std::string style;     // more of its box's style
        std::string html;
    };

    // The pieces in the page's boxes (WebPageFlow.h), on a page of that height.
    static std::string FlowedPieces(const std::vector<SPiece>& pieces, LONG pageHeight);
    std::string PicturePage(const CWebAlbumPicture& record, int n, int count) const;
    void CaptionPieces(const std::vector<SWebCaption>& captions, const RECT& picture, std::vector<SPiece>* pieces) const;
    std::string ThumbnailLink(int n, const CWebAlbumPicture& record) const;
    void PageButtons(int page, int pages, std::vector<SPiece>* pieces) const;
};
