#include "Main/publish/web/WebAlbumFrames.h"

#include "Main/publish/web/WebPageText.h"

#include <algorithm>

namespace {

std::string ImagePageName(int n) { return "image" + std::to_string(n) + ".html"; }

// A link without a target; the script's calls stay as they are.
std::string Plain(const std::string& href, const std::string& image)
{
    const bool script = href.rfind("javascript:", 0) == 0;
    return "<a href=\"" + HtmlEscape(script ? href : UrlPath(href)) + "\">" + image + "</a>\n";
}

} // namespace

void CWebAlbumFrames::SetOptions(const CWebTheme& theme)
{
    CWebAlbumWriter::SetOptions(theme);
    m_stripColour = 0xCFD6E3;
}

std::string CWebAlbumFrames::StyleRules() const
{
    return "<style>\nhtml,body{padding:0px; margin:0px}\nh1" + FontRule(m_titleFont, m_titleColour) + ".stripdesc" +
           FontRule(m_stripFont, m_stripTextColour) + "</style>\n";
}

std::string CWebAlbumFrames::PicturePage(const CWebAlbumPicture& record, int n, int count) const
{
    const std::string f = FileName(record.path);
    std::string page = PageHead(f) + "</head>\n<body bgcolor=\"" + HtmlColour(m_pageColour) + "\">\n<center>\n<h1>" + HtmlEscape(f) + "</h1>\n";
    if (count > 1) {
        const std::string spacer = ImageElement("Resources/x.gif", "", "", m_buttonSize.cx, m_buttonSize.cy);
        const std::string previous = Plain(ImagePageName(n - 1), ImageElement("Resources/previous.jpg", "", "Previous page", -1, -1));
        const std::string next = Plain(ImagePageName(n + 1), ImageElement("Resources/next.jpg", "", "Next page", -1, -1));
        page += n == 0 ? spacer + next : n == count - 1 ? previous + spacer : previous + next;
    }
    page += "<hr color=\"" + HtmlColour(m_ruleColour) + "\" size=\"1\">\n</center>\n"
            "<table border=\"0\" cellspacing=\"0\" cellpadding=\"0\" height=\"100%\" width=\"100%\">\n<tr>\n"
            "<td align=\"center\" valign=\"middle\" style=\"background-image: url('Resources/Back.jpg');background-position:center top; "
            "background-repeat:no-repeat;\">\n<img src=\"" +
            HtmlEscape(UrlPath("Images/" + f)) + "\" alt=\"" + HtmlEscape(f) + "\" border=\"0\"></td>\n</tr>\n</table>\n</body>\n</html>\n";
    return page;
}

bool CWebAlbumFrames::WritePages()
{
    const std::vector<const CWebAlbumPicture*> records = PictureRecords();
    const int count = static_cast<int>(records.size());
    int stripWidth = 0;
    for (const CWebAlbumPicture* record : records)
        stripWidth = std::max(stripWidth, record->thumbWidth);
    const std::string index = PageHead(m_title) + "</head>\n<frameset cols=\"" + std::to_string(stripWidth + 40) +
                              ",*\" border=\"0\">\n<frame src=\"thumbnails.html\" scrolling=\"auto\">\n"
                              "<frame src=\"image0.html\" name=\"images\">\n</frameset>\n</html>\n";
    if (!WriteAlbumFile("index.html", index))
        return false;
    std::string strip = PageHead(m_title) + "</head>\n<body bgcolor=\"" + HtmlColour(m_stripColour) + "\">\n";
    for (int i = 0; i < count; ++i) {
        const CWebAlbumPicture& record = *records[static_cast<std::size_t>(i)];
        const std::string f = FileName(record.path);
        // Each thumbnail with its own size: pictures of other shapes keep theirs.
        strip += "<p align=\"center\" class=\"stripdesc\">\n<a href=\"" + ImagePageName(i) + "\" target=\"images\"><img src=\"" +
                 HtmlEscape(UrlPath("thumbnails/" + record.thumbnail)) + "\" width=\"" + std::to_string(record.thumbWidth) +
                 "\" height=\"" + std::to_string(record.thumbHeight) + "\" alt=\"" + HtmlEscape(f) + "\" border=\"0\"></a><br>\n" +
                 HtmlEscape(f) + "</p>\n";
        if (!WriteAlbumFile(ImagePageName(i), PicturePage(record, i, count)))
            return false;
        if (!PageDone())
            break;
    }
    strip += "</body>\n</html>\n";
    return WriteAlbumFile("thumbnails.html", strip);
}
