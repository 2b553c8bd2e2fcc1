#include "Main/publish/web/WebAlbumFrames.h"

#include "Main/publish/web/WebPageText.h"

#include <algorithm>
#include <vector>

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
    // One page per picture with the strip beside it, sized by the window: a frameset collapses in
    // today's browsers, and each page can be bookmarked and printed alone. The theme's paper covers
    // the whole panel, so a tall picture never runs past its lower edge onto the bare page colour.
    return "<style>\nhtml,body{padding:0px; margin:0px}\nh1" + FontRule(m_titleFont, m_titleColour) + ".stripdesc" +
           FontRule(m_stripFont, m_stripTextColour) +
           "h1{margin:0.3em 0}\nh1 span{padding:0 0.25em}\n"
           "body.film{display:flex;height:100vh;overflow:hidden}\n"
           ".strip{flex:none;height:100vh;overflow-y:auto;box-sizing:border-box;padding:0 8px}\n"
           // A word longer than a line breaks where it reaches the strip's or the heading's side.
           ".strip p{text-align:center;margin:12px 0;overflow-wrap:anywhere}\n"
           ".strip a.current img{outline:3px solid " + HtmlColour(m_ruleColour) + "}\n"
           ".view{flex:1;min-width:0;height:100vh;overflow:auto;text-align:center;background-image:url('Resources/Back.jpg');"
           "background-position:center top;background-repeat:no-repeat;background-size:cover;"
           "display:flex;flex-direction:column}\n"
           // The heading gives way to the picture: a caption too long for the room above the picture
           // scrolls in its own place instead of pushing the picture out of the window.
           ".view>*{flex:none}\n.view>h1{flex:0 1 auto;min-height:1.4em;overflow-y:auto;overflow-wrap:anywhere}\n"
           ".view hr{border:0;border-top:1px solid " + HtmlColour(m_ruleColour) + ";margin:0.3em 0}\n"
           "img.photo{display:block;margin:0 auto;width:auto;height:auto;max-width:calc(100% - 16px);max-height:calc(100vh - 8em)}\n"
           "</style>\n";
}

std::string CWebAlbumFrames::StripHtml(int current) const
{
    const std::vector<const CWebAlbumPicture*> records = PictureRecords();
    int stripWidth = 0;
    for (const CWebAlbumPicture* record : records)
        stripWidth = std::max(stripWidth, record->thumbWidth);
    std::string strip = "<nav class=\"strip\" style=\"width:" + std::to_string(stripWidth + 40) + "px;background-color:" +
                        HtmlColour(m_stripColour) + "\">\n";
    for (int i = 0; i < static_cast<int>(records.size()); ++i) {
        const CWebAlbumPicture& record = *records[static_cast<std::size_t>(i)];
        const std::string label = Label(record);
        // Each thumbnail with its own size: pictures of other shapes keep theirs.
        strip += "<p class=\"stripdesc\">\n<a href=\"" + ImagePageName(i) + "\"" + (i == current ? " class=\"current\"" : "") +
                 "><img src=\"" + HtmlEscape(UrlPath("thumbnails/" + record.thumbnail)) + "\" width=\"" + std::to_string(record.thumbWidth) +
                 "\" height=\"" + std::to_string(record.thumbHeight) + "\" alt=\"" + HtmlEscape(label) + "\" border=\"0\"></a><br>\n" +
                 HtmlEscape(label) + "</p>\n";
    }
    return strip + "</nav>\n";
}

std::string CWebAlbumFrames::PicturePage(const CWebAlbumPicture& record, int n, int count, const std::string& strip) const
{
    const std::string f = FileName(record.path);
    const std::string label = Label(record);
    std::string page = PageHead(label) + "</head>\n<body class=\"film\" style=\"background-color:" + HtmlColour(m_pageColour) + "\">\n" +
                       strip + "<main class=\"view\">\n<h1><span style=\"" +
                       ReadablePlate(m_titleColour, LeastReadableBackdrop(m_titleColour, RECT{})) + "\">" + HtmlEscape(label) + "</span></h1>\n";
    if (count > 1) {
        const std::string spacer = ImageElement("Resources/x.gif", "", "", m_buttonSize.cx, m_buttonSize.cy);
        const std::string previous = Plain(ImagePageName(n - 1), ImageElement("Resources/previous.jpg", "", "Previous page", -1, -1));
        const std::string next = Plain(ImagePageName(n + 1), ImageElement("Resources/next.jpg", "", "Next page", -1, -1));
        page += "<div class=\"nav\">\n" + (n == 0 ? spacer + next : n == count - 1 ? previous + spacer : previous + next) + "</div>\n";
    }
    page += "<hr>\n<img class=\"photo\" src=\"" + HtmlEscape(UrlPath("Images/" + f)) + "\" alt=\"" + HtmlEscape(label) +
            "\">\n</main>\n</body>\n</html>\n";
    return page;
}

bool CWebAlbumFrames::WritePages()
{
    const std::vector<const CWebAlbumPicture*> records = PictureRecords();
    const int count = static_cast<int>(records.size());
    for (int i = 0; i < count; ++i) {
        const std::string page = PicturePage(*records[static_cast<std::size_t>(i)], i, count, StripHtml(i));
        // The album opens on its first picture.
        if (i == 0 && !WriteAlbumFile("index.html", page))
            return false;
        if (!WriteAlbumFile(ImagePageName(i), page))
            return false;
        if (!PageDone())
            break;
    }
    return true;
}
