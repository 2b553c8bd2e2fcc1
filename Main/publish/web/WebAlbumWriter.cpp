#include "Main/publish/web/WebAlbumWriter.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/ImageScale.h"
#include "Main/publish/web/WebPageText.h"
#include "Platform/base/Folders.h"
#include "Platform/base/TextCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxFolderName = 230;

// Blanks, tabs and line ends at both ends go.
std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// A line of the manifest names a file inside the album: relative, without "." or ".." parts.
bool IsAlbumRelative(const std::string& line)
{
    if (line.empty() || line[0] == '/')
        return false;
    for (const fs::path& part : fs::path(line))
        if (part == ".." || part == "." || part.empty())
            return false;
    return true;
}

} // namespace

CWebAlbumWriter::CWebAlbumWriter(int kind, eWebLayout layout) : m_kind(kind), m_layout(layout) {}

CWebAlbumWriter::~CWebAlbumWriter()
{
    Cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void CWebAlbumWriter::SetOptions(const CWebTheme& theme)
{
    // A Type without a layout of its own leaves the writer's.
    WebLayoutOfThemeType(theme.type, &m_layout);
    m_theme = theme;
    m_themeFolder = ThemeFolderName(theme.name);
}

void CWebAlbumWriter::SetTitle(const std::string& text, const SWebFont& font, std::uint32_t rgb)
{
    m_title = text;
    m_titleFont = font;
    m_titleColour = rgb;
}

void CWebAlbumWriter::SetTextFont(const SWebFont& font, std::uint32_t rgb)
{
    m_textFont = font;
    m_textColour = rgb;
}

bool CWebAlbumWriter::AlbumFolder(std::string* folder) const
{
    std::string name = Trim(m_title);
    if (name.empty())
        name = Trim(m_theme.defaultAlbumName);
    name = CutUtf8(name, kMaxFolderName);
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c == '/' || c < 32 || c == 127)
            return false;
    *folder = (fs::path(m_folder) / name).string();
    return true;
}

eAlbumFolderState CWebAlbumWriter::CheckAlbumFolder() const
{
    std::string folder;
    if (!AlbumFolder(&folder))
        return eAlbumFolderBadName;
    std::error_code error;
    if (!fs::is_directory(folder, error) || fs::exists(fs::path(folder) / kAlbumManifest, error))
        return eAlbumFolderNew;
    return fs::is_empty(folder, error) ? eAlbumFolderNew : eAlbumFolderForeign;
}

void CWebAlbumWriter::DeleteListedFiles() const
{
    std::ifstream in(fs::path(m_albumFolder) / kAlbumManifest);
    std::string line;
    std::error_code error;
    while (std::getline(in, line)) {
        if (!IsAlbumRelative(line))
            continue;
        const fs::path file = fs::path(m_albumFolder) / line;
        if (fs::is_regular_file(fs::symlink_status(file, error)))
            fs::remove(file, error);
    }
}

int CWebAlbumWriter::PrepareFolders()
{
    std::string folder;
    if (!AlbumFolder(&folder))
        return 0;
    m_albumFolder = folder;
    std::error_code error;
    if (fs::is_directory(folder, error))
        DeleteListedFiles();
    else if (!CreateFolderChain(folder))
        return 0;
    for (const char* sub : {"thumbnails", "Images", "Resources"})
        fs::create_directory(fs::path(folder) / sub, error);
    m_written.clear();
    std::ofstream manifest(fs::path(folder) / kAlbumManifest, std::ios::trunc);
    return manifest ? 1 : 0;
}

void CWebAlbumWriter::ListFile(const std::string& relative)
{
    m_written.push_back(relative);
    std::ofstream manifest(fs::path(m_albumFolder) / kAlbumManifest, std::ios::app);
    manifest << relative << '\n';
}

int CWebAlbumWriter::InsertPicture(std::unique_ptr<CWebAlbumPicture> record, int position)
{
    if (!record || position < 0 || position > PictureCount())
        return -1;
    m_pictures.insert(m_pictures.begin() + position, std::move(record));
    return position;
}

const CWebAlbumPicture* CWebAlbumWriter::Picture(int index) const
{
    return index >= 0 && index < PictureCount() ? m_pictures[static_cast<std::size_t>(index)].get() : nullptr;
}

int CWebAlbumWriter::SetBackground(const CImageBase* picture)
{
    std::unique_ptr<CImageBase> white;
    CImageBase* back = const_cast<CImageBase*>(picture);
    if (!back) {
        const SRgbColor colour{255, 255, 255};
        white = CRasterImage::CreateFilled(800, 640, 32, &colour);
        back = white.get();
    }
    std::int32_t w = 0, h = 0;
    if (back)
        w = back->width, h = back->height;
    if (!back || w <= 0 || h <= 0)
        return 0;
    m_backWidth = w, m_backHeight = h;
    auto sample = std::make_shared<CRasterImage>(std::max(1, w / 4), std::max(1, h / 4), 32);
    m_backSample.reset();
    if (sample->pixels && ScaleImageAreaLinear(sample.get(), back))
        m_backSample = std::move(sample);
    m_imageWidth = m_layout == eWebLayoutPictureWindow ? 3 * w / 4 : w;
    m_imageHeight = m_layout == eWebLayoutPictureWindow ? 3 * h / 4 : h;
    if (m_albumFolder.empty())
        return 1;
    const int saved = SaveJpeg(back, (fs::path(m_albumFolder) / "Resources" / "Back.jpg").string().c_str(), m_quality);
    if (saved)
        ListFile("Resources/Back.jpg");
    return saved;
}

std::string CWebAlbumWriter::FileName(const std::string& path) { return fs::path(path).filename().string(); }

std::vector<const CWebAlbumPicture*> CWebAlbumWriter::PictureRecords() const
{
    std::vector<const CWebAlbumPicture*> records;
    for (const auto& record : m_pictures)
        if (!record->IsEmptyPage())
            records.push_back(record.get());
    return records;
}

std::string CWebAlbumWriter::Label(const CWebAlbumPicture& record)
{
    std::string label;
    for (const SWebCaption& caption : record.captions) {
        std::string line = Trim(caption.text);
        for (char& c : line)
            if (c == '\n' || c == '\r' || c == '\t')
                c = ' ';
        if (line.empty())
            continue;
        label += (label.empty() ? "" : " - ") + line;
    }
    if (!label.empty())
        return label;
    return record.name.empty() ? FileName(record.path) : record.name;
}

std::uint32_t CWebAlbumWriter::LeastReadableBackdrop(std::uint32_t text, const RECT& rect) const
{
    const CRasterImage* sample = m_backSample.get();
    if (!sample || m_backWidth <= 0 || m_backHeight <= 0)
        return m_pageColour;
    // The rectangle in sample pixels, clipped to it; nothing left means the whole background, seen
    // beside the page colour (a picture page shows the page colour around the background).
    const auto at = [](long v, int from, int to) { return static_cast<int>(std::clamp<long>(v * to / std::max(1, from), 0, to)); };
    int left = at(rect.left, m_backWidth, sample->width), right = at(rect.right, m_backWidth, sample->width);
    int top = at(rect.top, m_backHeight, sample->height), bottom = at(rect.bottom, m_backHeight, sample->height);
    const bool whole = right <= left || bottom <= top;
    if (whole)
        left = 0, top = 0, right = sample->width, bottom = sample->height;
    const bool beyond = whole || rect.left < 0 || rect.top < 0 || rect.right > m_backWidth || rect.bottom > m_backHeight;
    std::uint32_t least = m_pageColour;
    double leastRatio = beyond ? ContrastRatio(text, m_pageColour) : 1e9;
    // Cells of 4 x 4 sample pixels (16 x 16 on the page): a text reads over the palest (or darkest)
    // part of the paper under it, not over its mean.
    constexpr int kCell = 4;
    for (int cy = top; cy < bottom; cy += kCell)
        for (int cx = left; cx < right; cx += kCell) {
            const int x1 = std::min(right, cx + kCell), y1 = std::min(bottom, cy + kCell);
            std::uint64_t sum[3] = {0, 0, 0};
            for (int y = cy; y < y1; ++y) {
                const std::uint8_t* row = sample->pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(sample->pitch);
                for (int x = cx; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += row[static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c)];
            }
            const std::uint64_t n = static_cast<std::uint64_t>(x1 - cx) * static_cast<std::uint64_t>(y1 - cy);
            // Pixels are stored blue, green, red.
            const auto mean = static_cast<std::uint32_t>((sum[2] / n) << 16 | (sum[1] / n) << 8 | (sum[0] / n));
            const double ratio = ContrastRatio(text, mean);
            if (ratio < leastRatio)
                least = mean, leastRatio = ratio;
        }
    return least;
}

bool CWebAlbumWriter::PreparePicture(CWebAlbumPicture* record, int index)
{
    std::shared_ptr<CImageBase> picture = record->picture;
    if (!picture && eImageFileUnknown != GetImageFileType(record->path.c_str()))
        picture = LoadImageFile(record->path.c_str(), m_imageWidth, m_imageHeight, 0, 32, 1);
    std::int32_t w = 0, h = 0;
    if (picture)
        w = picture->width, h = picture->height;
    if (!picture || w <= 0 || h <= 0) {
        picture = CRasterImage::CreateFilled(std::max(1, m_imageWidth), std::max(1, m_imageHeight), 32, nullptr);
        if (!picture)
            return false;
        w = picture->width, h = picture->height;
    }
    char name[40];
    std::snprintf(name, sizeof name, "Images/Picture%d.jpg", index);
    const std::string file = (fs::path(m_albumFolder) / name).string();
    errno = 0;
    if (!SaveJpeg(picture.get(), file.c_str(), m_quality))
        return Fail(name);
    ListFile(name);
    if (record->name.empty())
        record->name = FileName(record->path);
    record->path = file;
    record->picture.reset();

    // The thumbnail from the prepared picture, fitted into its box and never enlarged.
    if (!record->thumbnail.empty()) {
        RECT fit{};
        FitRectShrink(w, h, std::max(1, record->thumbBoxWidth), std::max(1, record->thumbBoxHeight), &fit);
        const int tw = std::max(1, static_cast<int>(fit.right - fit.left));
        const int th = std::max(1, static_cast<int>(fit.bottom - fit.top));
        CRasterImage thumb(tw, th, 32);
        if (!thumb.pixels || !ScaleImageAreaLinear(&thumb, picture.get()))
            return false;
        const std::string relative = "thumbnails/" + record->thumbnail;
        errno = 0;
        if (!SaveJpeg(&thumb, (fs::path(m_albumFolder) / relative).string().c_str(), m_quality))
            return Fail(relative);
        ListFile(relative);
        record->thumbWidth = tw, record->thumbHeight = th;
    }
    return true;
}

int CWebAlbumWriter::PreparePictures()
{
    const int total = PictureCount();
    m_stage.store(0);
    m_total.store(total);
    int index = 0;
    for (int i = 0; i < total; ++i) {
        CWebAlbumPicture* record = m_pictures[static_cast<std::size_t>(i)].get();
        if (!record->IsEmptyPage()) {
            if (!PreparePicture(record, index))
                return 1;
            ++index;
        }
        m_done.store(i + 1);
        if (Cancelled())
            return 2;
    }
    m_stage.store(1);
    CopyTemplateResources();
    MeasureButtons();
    return 0;
}

void CWebAlbumWriter::CopyTemplateResources()
{
    std::vector<fs::path> sources;
    const fs::path base(m_templateFolder);
    if (m_kind == 1) {
        sources.push_back(base / "style_thumb" / "Common");
        if (!m_theme.useStandard)
            sources.push_back(base / "style_thumb" / m_themeFolder);
    } else {
        sources.push_back(base / "style_film");
    }
    // Failed copies are not reported: a missing button shows as its alt text.
    std::error_code error;
    for (const fs::path& source : sources) {
        for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error)) {
            if (!it->is_regular_file(error))
                continue;
            const std::string name = it->path().filename().string();
            if (fs::copy_file(it->path(), fs::path(m_albumFolder) / "Resources" / name, fs::copy_options::overwrite_existing, error))
                ListFile("Resources/" + name);
        }
        error.clear();
    }
}

void CWebAlbumWriter::MeasureButtons()
{
    // Without the button picture the buttons still get a place; the browser sizes them itself.
    std::int32_t w = 0, h = 0;
    if (auto picture = LoadImageFile((fs::path(m_albumFolder) / "Resources" / "previous.jpg").string().c_str(), -1, -1, 0, 32, 0))
        w = picture->width, h = picture->height;
    m_buttonSize = SIZE{w, h};
    m_buttonPlace = POINT{m_backWidth - (2 * w + 50), 5};
    // A theme's own buttons take the page's room of their own pictures.
    m_ownButtonSize = m_buttonSize;
    if (!m_theme.useStandard)
        if (auto own = LoadImageFile((fs::path(m_albumFolder) / "Resources" / (m_themeFolder + "Next_normal.jpg")).string().c_str(), -1,
                                     -1, 0, 32, 0))
            m_ownButtonSize = SIZE{own->width, own->height};
}

bool CWebAlbumWriter::WriteAlbumFile(const std::string& relative, const std::string& text)
{
    const fs::path file = fs::path(m_albumFolder) / relative;
    errno = 0;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out)
        return Fail(relative);
    out << text;
    out.close();
    if (!out)
        return Fail(relative);
    ListFile(relative);
    return true;
}

bool CWebAlbumWriter::Fail(const std::string& relative)
{
    // The first failure is the one that tells: later ones follow from it.
    if (m_failure.empty())
        m_failure = relative + ": " + std::strerror(errno != 0 ? errno : EIO);
    return false;
}

bool CWebAlbumWriter::PageDone()
{
    m_done.fetch_add(1);
    return !Cancelled();
}

int CWebAlbumWriter::Run()
{
    if (PictureRecords().empty())
        return eWebAlbumFailed;
    const int prepared = PreparePictures();
    if (prepared == 1)
        return eWebAlbumFailed;
    if (prepared == 2)
        return eWebAlbumCancelled;
    m_stage.store(2);
    m_done.store(0);
    m_total.store(PictureCount());
    if (!WritePages())
        return eWebAlbumFailed;
    return Cancelled() ? eWebAlbumCancelled : eWebAlbumDone;
}

void CWebAlbumWriter::Start(IWebAlbumReports* reports)
{
    if (m_thread.joinable())
        return;
    m_thread = std::thread([this, reports] {
        m_result = Run();
        // The last use of the writer: the owner may delete it once it hears of the end.
        if (reports)
            reports->WebAlbumEnded(m_result);
    });
}

int CWebAlbumWriter::Wait()
{
    if (!m_thread.joinable())
        return 0;
    m_thread.join();
    return m_result;
}

std::string CWebAlbumWriter::PageHead(const std::string& title) const
{
    std::string head = "<!DOCTYPE html>\n<html><head>\n<meta charset=\"utf-8\">\n" + StyleRules();
    if (!title.empty())
        head += "<title>" + HtmlEscape(title) + "</title>\n";
    return head;
}

std::string CWebAlbumWriter::FontRule(const SWebFont& font, std::uint32_t rgb)
{
    char size[64];
    std::snprintf(size, sizeof size, "font-size:%dpt;font-weight:%d;", font.height, font.weight > 0 ? font.weight : 400);
    return "{font-family:" + font.face + ",sans-serif;color:" + HtmlColour(rgb) + ";" + size + "}\n";
}

std::string CWebAlbumWriter::StyleRules() const
{
    // The picture pages size the picture by the window (standards mode gives a table of height
    // 100% no height, so nothing there may hang on one): at its own size when it fits, else shrunk
    // to what is left beside the title and the buttons.
    return "<style>\nhtml,body{padding:0px; margin:0px}\n"
           "a:hover{color: #804c4c; background-color: #f0efe3}\n"
           "h1" + FontRule(m_titleFont, m_titleColour) + ".imgdesc" + FontRule(m_textFont, m_textColour) +
           "h1{margin:0.3em 0}\nh1 span,.imgdesc span{padding:0 0.25em}\n"
           ".title{overflow:hidden}\n.title h1{margin:0;text-align:center}\n"
           // A thumbnail fills its link exactly: on a text line it would stand on the line's
           // baseline, above the descent below it, and leave its place.
           ".thumb img{display:block}\n"
           // A caption longer than its place wraps there (its blanks kept) and pushes the lines after it down.
           ".imgdesc{text-align:center;white-space:pre-wrap;overflow-wrap:break-word}\n"
           "img.photo{display:block;width:auto;height:auto}\n"
           "body.picture{min-height:100vh;display:flex;flex-direction:column;align-items:center;justify-content:center;"
           "background-image:url('Resources/Back.jpg');background-position:center center;background-repeat:no-repeat}\n"
           "body.picture img.photo{max-width:96vw;max-height:calc(100vh - 9em)}\np.nav{margin:0.5em 0}\n"
           "body.slide{height:100vh;overflow:hidden;display:flex;flex-direction:column;align-items:center}\n"
           "body.slide .controls{align-self:stretch;text-align:right;height:40px;flex:none}\n"
           "body.slide img.photo{max-width:100vw;max-height:calc(100vh - 40px);margin:auto}\n</style>\n";
}

std::string CWebAlbumWriter::ImageElement(const std::string& src, const std::string& id, const std::string& alt, int width, int height)
{
    std::string img = "<img ";
    if (width >= 0)
        img += "width=\"" + std::to_string(width) + "\" ";
    if (height >= 0)
        img += "height=\"" + std::to_string(height) + "\" ";
    if (!id.empty())
        img += "id=\"" + HtmlEscape(id) + "\" ";
    img += "border=\"0\" style=\"border-color: #cccccc;\" src=\"" + HtmlEscape(UrlPath(src)) + "\" alt=\"" + HtmlEscape(alt) + "\">";
    return img;
}
