#include "Main/publish/web/WebAlbumPages.h"

#include "Main/publish/web/WebPageFlow.h"
#include "Main/publish/web/WebPageText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace {

std::string Px(const char* name, long value) { return std::string(name) + ":" + std::to_string(value) + "px;"; }

// A link without a target; the script's calls stay as they are.
std::string Plain(const std::string& href, const std::string& image)
{
    const bool script = href.rfind("javascript:", 0) == 0;
    return "<a href=\"" + HtmlEscape(script ? href : UrlPath(href)) + "\">" + image + "</a>\n";
}

std::string ImagePageName(int n) { return "image" + std::to_string(n) + ".html"; }

} // namespace

// The pieces in their boxes (FlowLayout): a stack is a box of its bands one under another, a row a
// flex box of its columns side by side, a leaf a grid cell that holds its pieces over each other at
// their margins; each box at least as tall as its place, each gap a margin. A caption's box ends its
// reach early (a negative bottom margin), so it makes its leaf taller only by what it needs beyond
// it, and what lies below moves down by as much.
std::string CWebAlbumPages::FlowedPieces(const std::vector<SPiece>& pieces, LONG pageHeight)
{
    std::vector<SFlowPiece> places;
    std::vector<std::size_t> buttons;
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        places.push_back(SFlowPiece{pieces[k].rect, pieces[k].grows});
        if (pieces[k].button)
            buttons.push_back(k);
    }
    MoveBelowCaptions(places, buttons);
    const SFlowBox page = FlowLayout(places);
    const std::vector<LONG> reaches = FlowReaches(page, places, pageHeight);
    std::string text;
    // A box's content, its pieces placed from the left edge x of the box that holds them.
    std::function<void(const SFlowBox&, LONG)> content = [&](const SFlowBox& box, LONG x) {
        if (box.kind == SFlowBox::eLeaf) {
            for (std::size_t k : box.pieces) {
                const SPiece& p = pieces[k];
                const RECT& at = places[k].rect;
                text += "<div" + (p.className.empty() ? std::string() : " class=\"" + p.className + "\"") +
                        " style=\"grid-area:1/1;justify-self:start;align-self:start;" + Px("margin-left", at.left - x) +
                        Px("margin-top", at.top - box.place.top) +
                        (reaches[k] > 0 ? Px("margin-bottom", -reaches[k]) : std::string()) +
                        (p.fixedWidth ? Px("width", at.right - at.left) : std::string()) +
                        (p.fixedHeight ? Px("height", at.bottom - at.top) : std::string()) + p.style + "\">\n" + p.html + "</div>\n";
            }
            return;
        }
        if (box.kind == SFlowBox::eRow) {
            LONG left = x;
            for (const SFlowBox& column : box.boxes) {
                text += "<div style=\"display:flow-root;flex:none;" + Px("margin-left", column.place.left - left) +
                        Px("margin-top", column.place.top - box.place.top) +
                        Px("width", column.place.right - column.place.left) + "\">\n";
                content(column, column.place.left);
                text += "</div>\n";
                left = column.place.right;
            }
            return;
        }
        LONG above = box.place.top;
        for (const SFlowBox& band : box.boxes) {
            text += std::string("<div style=\"") + (band.kind == SFlowBox::eRow ? "display:flex;align-items:flex-start;" : "display:grid;") +
                    Px("margin-top", band.place.top - above) + Px("min-height", band.place.bottom - band.place.top) + "\">\n";
            content(band, x);
            text += "</div>\n";
            above = band.place.bottom;
        }
    };
    if (!pieces.empty()) {
        // The page's first band stands at its place below the page's top.
        text += "<div style=\"display:flow-root;" + Px("margin-top", page.place.top) + "\">\n";
        content(page, 0);
        text += "</div>\n";
    }
    return text;
}

std::string CWebAlbumPages::ThumbnailLink(int n, const CWebAlbumPicture& record) const
{
    const std::string href = ImagePageName(n);
    const bool window = m_layout == eWebLayoutPictureWindow;
    const int w = window ? m_backWidth : 0, h = window ? m_backHeight : 0;
    return "<a href=\"" + href + "\" target=\"imgwindow\" onclick=\"return showImage('" + href + "'," + std::to_string(w) +
           "," + std::to_string(h) + ");\">" +
           ImageElement("thumbnails/" + record.thumbnail, "", Label(record), record.thumbWidth, record.thumbHeight) +
           "</a>\n";
}

void CWebAlbumPages::PageButtons(int page, int pages, std::vector<SPiece>* pieces) const
{
    if (pages <= 1)
        return;
    const bool own = !m_theme.useStandard;
    const POINT back = own ? m_theme.back : m_buttonPlace;
    const POINT next = own ? m_theme.next : POINT{m_buttonPlace.x + m_buttonSize.cx + 10, m_buttonPlace.y};
    auto place = [&](POINT at, const std::string& link) {
        SPiece piece;
        const SIZE size = own ? m_ownButtonSize : m_buttonSize;
        piece.rect = RECT{at.x, at.y, at.x + size.cx, at.y + size.cy};
        piece.fixedWidth = piece.fixedHeight = false;
        piece.button = true;
        piece.html = link;
        pieces->push_back(std::move(piece));
    };
    if (page > 0)
        place(back, Plain("base" + std::to_string(page - 1) + ".html",
                          ImageElement(own ? "Resources/" + m_themeFolder + "Back_normal.jpg" : "Resources/previous.jpg", "",
                                       "Previous page", -1, -1)));
    if (page < pages - 1)
        place(next, Plain("base" + std::to_string(page + 1) + ".html",
                          ImageElement(own ? "Resources/" + m_themeFolder + "Next_normal.jpg" : "Resources/next.jpg", "",
                                       "Next page", -1, -1)));
}

std::string CWebAlbumPages::PicturePage(const CWebAlbumPicture& record, int n, int count) const
{
    const std::string f = FileName(record.path);
    const std::string label = Label(record);
    const std::string photo = "<img class=\"photo\" src=\"" + HtmlEscape(UrlPath("Images/" + f)) + "\" alt=\"" + HtmlEscape(label) + "\">\n";
    const std::string spacer = ImageElement("Resources/x.gif", "", "", m_buttonSize.cx, m_buttonSize.cy);
    const std::string previous = Plain(ImagePageName(n - 1), ImageElement("Resources/previous.jpg", "", "Previous page", -1, -1));
    const std::string next = Plain(ImagePageName(n + 1), ImageElement("Resources/next.jpg", "", "Next page", -1, -1));
    std::string page;
    if (m_layout == eWebLayoutSlideShow) {
        // The slide show: its buttons in a bar at the top, the picture below them.
        page = PageHead(m_title) + "<script src=\"Resources/StyleThumb.js\"></script>\n<script>\nfunction Next ()\n{\n window.location=\"" +
               ImagePageName(n + 1 < count ? n + 1 : 0) + "\";\n}\n</script>\n</head>\n<body class=\"slide\" onload=\"Start()\" style=\"background-color:" +
               HtmlColour(m_pageColour) + "\">\n<div class=\"controls\">\n";
        if (count > 1) {
            page += Plain("javascript:Click();", ImageElement("Resources/stop.jpg", "imgg", "Play Control", -1, -1));
            if (n > 0)
                page += previous;
            if (n < count - 1)
                page += next;
        }
        page += Plain("javascript:Stop();", ImageElement("Resources/close.jpg", "", "Close window", -1, -1));
        page += "</div>\n" + photo;
    } else {
        const std::string plate = ReadablePlate(m_titleColour, LeastReadableBackdrop(m_titleColour, RECT{}));
        page = PageHead(m_title) + "</head>\n<body class=\"picture\" style=\"background-color:" + HtmlColour(m_pageColour) + "\">\n";
        if (!m_title.empty())
            page += "<h1><span style=\"" + plate + "\">" + HtmlEscape(m_title) + "</span></h1>\n";
        page += photo;
        if (count > 1) {
            page += "<p class=\"nav\">\n";
            if (n == 0)
                page += spacer + next;
            else if (n == count - 1)
                page += previous + spacer;
            else
                page += previous + next;
            page += "</p>\n";
        }
    }
    return page + "</body>\n</html>\n";
}

void CWebAlbumPages::CaptionPieces(const std::vector<SWebCaption>& captions, const RECT& picture,
                                   std::vector<SPiece>* pieces) const
{
    std::vector<RECT> lines;
    for (const SWebCaption& caption : captions)
        lines.push_back(caption.rect);
    for (auto [i, end] : CaptionColumns(lines)) {
        const RECT first = captions[i].rect;
        const LONG bottom = captions[end - 1].rect.bottom;
        // The caption keeps the chosen colour; a plate behind it where some of the page under it is
        // too close to that colour, also a little below its place, where wrapped lines go. Over the
        // picture's place any colour may lie under it: there it always has its plate.
        const RECT below{first.left, first.top, first.right, bottom + 2 * (bottom - first.top)};
        const bool overPicture = first.left < picture.right && picture.left < first.right && first.top < picture.bottom &&
                                 picture.top < below.bottom;
        // A line that wraps may grow below its place, pushing the rows there down, over a part of
        // the page no one measured: it always has its plate. The measure errs long: glyphs taken at
        // 0.6 of the font's size.
        const double fontPixels = m_textFont.height * 96.0 / 72.0;
        const double columnWidth = std::max<double>(1.0, first.right - first.left);
        bool grows = false;
        for (std::size_t k = i; k < end; ++k) {
            const std::string& text = captions[k].text;
            const auto glyphs = static_cast<double>(
                std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
            grows = grows || glyphs * 0.6 * fontPixels > columnWidth;
        }
        const std::string plate =
            ReadablePlate(m_textColour, overPicture || grows ? m_textColour : LeastReadableBackdrop(m_textColour, below));
        SPiece piece;
        piece.rect = RECT{first.left, first.top, first.right, bottom};
        piece.fixedHeight = false;
        piece.grows = true;
        for (LONG above = first.top; i < end; above = captions[i++].rect.bottom) {
            const RECT& c = captions[i].rect;
            piece.html += "<div class=\"imgdesc\" style=\"" + Px("margin-top", std::max<LONG>(0, c.top - above)) +
                          Px("min-height", c.bottom - c.top) + "\"><span style=\"" + plate + "\">" +
                          CaptionHtml(captions[i].text) + "</span></div>\n";
        }
        pieces->push_back(std::move(piece));
    }
}

bool CWebAlbumPages::WritePages()
{
    const int count = static_cast<int>(PictureRecords().size());
    int pages = m_pageCount;
    for (const auto& record : m_pictures)
        pages = std::max(pages, record->page + 1);
    // The page starts in the middle of the screen the album was made on, as a share of its width.
    const int left = std::max(0, ((m_screenWidth - m_backWidth) / 2) / std::max(1, m_screenWidth / 100) - 1);
    int n = 0;
    for (int page = 0; page < pages; ++page) {
        // The page's height is the backdrop's, or more where long captions push the rows below
        // them down; the backdrop then ends on the page colour.
        std::string text = PageHead(m_title) + "<script src=\"Resources/StyleThumb.js\"></script>\n</head>\n<body bgcolor=\"" +
                           HtmlColour(m_pageColour) + "\">\n<div style=\"position:absolute;left:" + std::to_string(left) +
                           "%;top:0%;" + Px("width", m_backWidth) + Px("min-height", m_backHeight) +
                           "background-image:url('Resources/Back.jpg');background-repeat:no-repeat;visibility:visible;\">\n";
        std::vector<SPiece> pieces;
        for (const auto& record : m_pictures) {
            if (record->page != page || record->IsEmptyPage())
                continue;
            // The thumbnail in the middle of its place, as the page preview draws it.
            SPiece thumbnail;
            thumbnail.rect = record->rect;
            thumbnail.className = "thumb";
            thumbnail.style = "display:flex;align-items:center;justify-content:center;";
            thumbnail.html = ThumbnailLink(n, *record);
            pieces.push_back(std::move(thumbnail));
            CaptionPieces(record->captions, record->rect, &pieces);
            if (!WriteAlbumFile(ImagePageName(n), PicturePage(*record, n, count)))
                return false;
            ++n;
            if (!PageDone())
                return true;
        }
        PageButtons(page, pages, &pieces);
        const RECT& t = m_titleRect;
        if (!m_title.empty()) {
            SPiece title;
            title.rect = t;
            title.className = "title";
            title.html = "<h1><span style=\"" + ReadablePlate(m_titleColour, LeastReadableBackdrop(m_titleColour, t)) + "\">" + HtmlEscape(m_title) +
                         "</span></h1>\n";
            pieces.push_back(std::move(title));
        }
        text += FlowedPieces(pieces, m_backHeight);
        text += "</div>\n</body>\n</html>\n";
        if (!WriteAlbumFile("base" + std::to_string(page) + ".html", text))
            return false;
    }
    return true;
}
