#include "Main/publish/web/WebAlbumPages.h"

#include "Main/publish/web/WebPageText.h"

#include <algorithm>
#include <cstdio>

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

std::string CWebAlbumPages::PageButtons(int page, int pages) const
{
    if (pages <= 1)
        return {};
    const bool own = !m_theme.useStandard;
    const POINT back = own ? m_theme.back : m_buttonPlace;
    const POINT next = own ? m_theme.next : POINT{m_buttonPlace.x + m_buttonSize.cx + 10, m_buttonPlace.y};
    auto place = [](POINT at, const std::string& link) {
        return "<div style=\"position:absolute;" + Px("left", at.x) + Px("top", at.y) + "\">\n" + link + "</div>\n";
    };
    std::string text;
    if (page > 0)
        text += place(back, Plain("base" + std::to_string(page - 1) + ".html",
                                  ImageElement(own ? "Resources/" + m_themeFolder + "Back_normal.jpg" : "Resources/previous.jpg", "",
                                               "Previous page", -1, -1)));
    if (page < pages - 1)
        text += place(next, Plain("base" + std::to_string(page + 1) + ".html",
                                  ImageElement(own ? "Resources/" + m_themeFolder + "Next_normal.jpg" : "Resources/next.jpg", "",
                                               "Next page", -1, -1)));
    return text;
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
        const std::string plate = PlateOver(m_titleColour, {m_pageColour, BackdropColour(RECT{})});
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

std::string CWebAlbumPages::CaptionsHtml(const std::vector<SWebCaption>& captions, const RECT& picture) const
{
    std::string text;
    for (std::size_t i = 0; i < captions.size();) {
        // Lines stacked in one column (a name above its date) flow as one block: a line wrapped in a
        // narrow column pushes the next one down instead of running under it.
        const RECT first = captions[i].rect;
        std::size_t end = i + 1;
        while (end < captions.size() && captions[end].rect.left == first.left && captions[end].rect.right == first.right &&
               captions[end].rect.top >= captions[end - 1].rect.bottom - 1)
            ++end;
        const LONG bottom = captions[end - 1].rect.bottom;
        // The caption keeps the chosen colour; a plate behind it where the page under it is too close to
        // that colour, also a little below its place, where wrapped lines go. Over the picture's place
        // any colour may lie under it: there it always has its plate.
        const RECT below{first.left, first.top, first.right, bottom + 2 * (bottom - first.top)};
        const bool overPicture = first.left < picture.right && picture.left < first.right && first.top < picture.bottom &&
                                 picture.top < below.bottom;
        const std::string plate = PlateOver(m_textColour, {BackdropColour(RECT{first.left, first.top, first.right, bottom}),
                                                           BackdropColour(below), overPicture ? m_textColour : BackdropColour(below)});
        text += "<div style=\"position:absolute;" + Px("left", first.left) + Px("top", first.top) + Px("width", first.right - first.left) + "\">\n";
        for (LONG above = first.top; i < end; above = captions[i++].rect.bottom) {
            const RECT& c = captions[i].rect;
            text += "<div class=\"imgdesc\" style=\"" + Px("margin-top", std::max<LONG>(0, c.top - above)) + Px("min-height", c.bottom - c.top) +
                    "\"><span style=\"" + plate + "\">" +
                    CaptionHtml(captions[i].text) + "</span></div>\n";
        }
        text += "</div>\n";
    }
    return text;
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
        std::string text = PageHead(m_title) + "<script src=\"Resources/StyleThumb.js\"></script>\n</head>\n<body bgcolor=\"" +
                           HtmlColour(m_pageColour) + "\">\n<div style=\"position:absolute;left:" + std::to_string(left) +
                           "%;top:0%;" + Px("width", m_backWidth) + Px("height", m_backHeight) +
                           "background-image:url('Resources/Back.jpg');visibility:visible;\">\n";
        for (const auto& record : m_pictures) {
            if (record->page != page || record->IsEmptyPage())
                continue;
            const RECT& r = record->rect;
            // The thumbnail in the middle of its place, as the page preview draws it.
            text += "<div style=\"position:absolute;" + Px("left", r.left) + Px("top", r.top) + Px("width", r.right - r.left) +
                    Px("height", r.bottom - r.top) + "display:flex;align-items:center;justify-content:center;\">\n" +
                    ThumbnailLink(n, *record) + "</div>\n";
            text += CaptionsHtml(record->captions, record->rect);
            if (!WriteAlbumFile(ImagePageName(n), PicturePage(*record, n, count)))
                return false;
            ++n;
            if (!PageDone())
                return true;
        }
        text += PageButtons(page, pages);
        const RECT& t = m_titleRect;
        if (!m_title.empty())
            text += "<div class=\"title\" style=\"position:absolute;" + Px("left", t.left) + Px("top", t.top) + Px("width", t.right - t.left) +
                    Px("height", t.bottom - t.top) + "\">\n<h1><span style=\"" + PlateOver(m_titleColour, {BackdropColour(t)}) + "\">" +
                    HtmlEscape(m_title) + "</span></h1>\n</div>\n";
        text += "</div>\n</body>\n</html>\n";
        if (!WriteAlbumFile("base" + std::to_string(page) + ".html", text))
            return false;
    }
    return true;
}
