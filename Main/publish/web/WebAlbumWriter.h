#pragma once

// Writes a web album: a folder of static pages with the prepared pictures ("Images"), their
// thumbnails ("thumbnails"), the page background and the template set's buttons and script
// ("Resources"). The make step fills the writer on the UI thread (options, folder, records, the
// background); Start runs the slow part on a worker thread: every picture decoded once, scaled to
// the album's picture size and its thumbnail size and encoded; the template set copied; the pages
// written by the album kind (CWebAlbumPages, CWebAlbumFrames). The worker reports its result to
// the IWebAlbumReports the owner hands Start, as its last act. Every file a make writes is listed
// in the folder's ".album-files"; the next make into the folder deletes those files and nothing
// else.
//
// Threads: every setter before Start, on one thread; afterwards only Progress, Cancel and Wait.
// The destructor cancels and joins a running worker.

#include "Main/publish/web/WebTheme.h"
#include "Platform/base/WinTypes.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class CImageBase;
class CRasterImage;

struct SWebCaption
{
    RECT rect{};
    std::string text;
};

// One placed picture, or one empty album page (media id -1, no file).
struct CWebAlbumPicture
{
    RECT rect{};         // the picture's place on the scaled album page
    int page = 0;
    std::string path;    // the source file; after preparation the Images file
    std::string name;    // the source file's name, kept when the path becomes the Images file
    std::string thumbnail; // "Thumb%d.jpg"; empty for an empty page
    int thumbBoxWidth = 0; // the box the thumbnail is fitted into (never enlarged)
    int thumbBoxHeight = 0;
    int thumbWidth = 0;    // the thumbnail written
    int thumbHeight = 0;
    std::vector<SWebCaption> captions;
    std::int32_t mediaId = -1;
    // A picture made on the UI thread for a file that is no picture (a video's frame); used
    // instead of decoding the file.
    std::shared_ptr<CImageBase> picture;

    bool IsEmptyPage() const { return mediaId < 0 && path.empty(); }
};

struct SWebFont
{
    int height = 10; // points
    int weight = 0;
    std::string face = "Tahoma";
};

enum eWebAlbumResult : int
{
    eWebAlbumDone = 1,
    eWebAlbumCancelled = 2,
    eWebAlbumFailed = 3,
};

// What a web album's worker reports, implemented by the writer's owner.
class IWebAlbumReports
{
public:
    // The worker's last act, on its thread: the result (eWebAlbumResult). The owner may destroy
    // the writer from then on, on another thread (never from inside this call).
    virtual void WebAlbumEnded(int result) = 0;

protected:
    ~IWebAlbumReports() = default;
};

enum eAlbumFolderState : int
{
    eAlbumFolderBadName = -1, // the title is no single folder name
    eAlbumFolderNew = 0,      // missing, empty, or made by an earlier make
    eAlbumFolderForeign = 1,  // holds files no make listed: ask before writing into it
};

class CWebAlbumWriter
{
public:
    // What the worker is doing, for the progress window: stage 0 pictures, 1 template set, 2 pages.
    struct SProgress
    {
        int stage;
        int done;
        int total;
    };

    virtual ~CWebAlbumWriter();
    CWebAlbumWriter(const CWebAlbumWriter&) = delete;
    CWebAlbumWriter& operator=(const CWebAlbumWriter&) = delete;

    // The writer keeps its own copy of the theme, and takes the layout of its Type
    // (WebLayoutOfThemeType).
    virtual void SetOptions(const CWebTheme& theme);
    // The page the browser opens: "base0.html" or "index.html" in the album folder.
    virtual std::string GetStartPage() const = 0;

    void SetOutputFolder(const std::string& folder) { m_folder = folder; }
    // The program folder's "WebTemplate".
    void SetTemplateFolder(const std::string& folder) { m_templateFolder = folder; }
    void SetPageColor(std::uint32_t rgb) { m_pageColour = rgb; }
    void SetQuality(int quality) { m_quality = quality < 1 || quality > 100 ? 75 : quality; }
    void SetTitle(const std::string& text, const SWebFont& font, std::uint32_t rgb);
    void SetTextFont(const SWebFont& font, std::uint32_t rgb);
    void SetScreenWidth(int width) { m_screenWidth = width > 0 ? width : 1280; }
    void SetTitleRect(const RECT& rect) { m_titleRect = rect; }
    void SetPageCount(int count) { m_pageCount = count; }

    // The album folder for the output folder and title (the title trimmed; a blank title takes the
    // theme's album name; at most 230 bytes): false when it is no single folder name ("", ".",
    // "..", a "/" or a control character).
    bool AlbumFolder(std::string* folder) const;
    eAlbumFolderState CheckAlbumFolder() const;
    // Deletes what the last make listed, creates the folder and its "thumbnails", "Images" and
    // "Resources": 1, or 0 when the title is refused or the folder cannot be made.
    int PrepareFolders();
    const std::string& Folder() const { return m_albumFolder; }

    // Takes the record; appends at the count, inserts before a smaller position. The index, or
    // -1 for a null record or a position outside 0 ... count.
    int InsertPicture(std::unique_ptr<CWebAlbumPicture> record, int position);
    int PictureCount() const { return static_cast<int>(m_pictures.size()); }
    const CWebAlbumPicture* Picture(int index) const;

    // The page background (null: white 800 x 640), written as "Resources/Back.jpg"; the picture
    // size follows it: the background's, or three quarters of it in the picture window layout.
    int SetBackground(const CImageBase* picture);
    void GetImageSize(int* w, int* h) const { *w = m_imageWidth, *h = m_imageHeight; }
    eWebLayout GetLayout() const { return m_layout; }
    int GetKind() const { return m_kind; }

    // Starts the worker (once). The reports may be null (then nothing is reported); they must
    // outlive the worker.
    void Start(IWebAlbumReports* reports);
    // Runs the whole generation on the calling thread: the result.
    int Run();
    void Cancel() { m_cancel.store(true); }
    // Waits for the worker: its result, 0 when none was started.
    int Wait();
    SProgress Progress() const { return {m_stage.load(), m_done.load(), m_total.load()}; }
    // After a make that failed (read once it ended): the album file that could not be written and
    // the system's reason ("Images/Picture0.jpg: No space left on device"); empty when no write
    // failed.
    const std::string& FailureReason() const { return m_failure; }

protected:
    CWebAlbumWriter(int kind, eWebLayout layout);

    // Writes the pages (after the pictures and resources): true when done or cancelled, false when
    // a page could not be written.
    virtual bool WritePages() = 0;

    // Shared page pieces.
    std::string PageHead(const std::string& title) const;
    virtual std::string StyleRules() const;
    static std::string FontRule(const SWebFont& font, std::uint32_t rgb);
    static std::string ImageElement(const std::string& src, const std::string& id, const std::string& alt, int width,
                                    int height);
    // A file of the album, written whole and listed; false on failure.
    bool WriteAlbumFile(const std::string& relative, const std::string& text);
    // Keeps the file's name and the system's reason (errno) as the failure, unless one is kept:
    // false, for the caller to answer.
    bool Fail(const std::string& relative);
    // Counts a page written; false once cancelled.
    bool PageDone();
    bool Cancelled() const { return m_cancel.load(); }
    // The file name of record i's prepared picture.
    static std::string FileName(const std::string& path);
    // Records with a picture (not empty pages), in list order.
    std::vector<const CWebAlbumPicture*> PictureRecords() const;
    // What the pages call a picture: its captions on one line when the pages show captions (the
    // caption fields chosen for the album), else its source file's name.
    static std::string Label(const CWebAlbumPicture& record);
    // The colour of the page background inside the rectangle of the scaled page that the text colour
    // contrasts least with, taken over cells of 16 x 16 pixels; with the page colour when the
    // rectangle reaches beyond the background or is empty (the whole page); the page colour without
    // a background.
    std::uint32_t LeastReadableBackdrop(std::uint32_t text, const RECT& rect) const;

    int m_kind;
    eWebLayout m_layout;
    int m_quality = 75;
    int m_pageCount = 0;
    int m_imageWidth = 600;
    int m_imageHeight = 480;
    int m_backWidth = 800;
    int m_backHeight = 640;
    int m_screenWidth = 1280;
    POINT m_buttonPlace{};
    SIZE m_buttonSize{};
    SIZE m_ownButtonSize{}; // of the theme's own Next button, when it has its own
    RECT m_titleRect{0, 0, 200, 50};
    std::uint32_t m_pageColour = 0;
    std::uint32_t m_ruleColour = 0x000080;
    std::string m_title;
    SWebFont m_titleFont{18, 0, "Tahoma"};
    std::uint32_t m_titleColour = 0xFFFFFF;
    SWebFont m_textFont{10, 0, "Tahoma"};
    std::uint32_t m_textColour = 0xFFFFFF;
    std::string m_themeFolder;
    CWebTheme m_theme;
    std::string m_folder;
    std::string m_albumFolder;
    std::string m_templateFolder;
    std::vector<std::unique_ptr<CWebAlbumPicture>> m_pictures;

private:
    // The background at a quarter of its size: enough for the mean colour under a caption.
    std::shared_ptr<CRasterImage> m_backSample;

    int PreparePictures();
    bool PreparePicture(CWebAlbumPicture* record, int index);
    void CopyTemplateResources();
    void MeasureButtons();
    void ListFile(const std::string& relative);
    void DeleteListedFiles() const;

    std::vector<std::string> m_written;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_stage{0};
    std::atomic<int> m_done{0};
    std::atomic<int> m_total{0};
    int m_result = 0;
    std::string m_failure;
};

// The file of the folder that lists what the last make wrote.
constexpr const char* kAlbumManifest = ".album-files";
