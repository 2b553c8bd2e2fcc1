// The parts of the import pipeline and picture indexing that stand alone: the black list file, the
// failure message, the indexing worker's stop and running state, and the tips panel fed by
// progress reports from worker threads.

#include "Main/core/io/IniFunctions.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/import/model/ImportRefusals.h"
#include "Main/import/pipeline/ImportPipeline.h"
#include "Main/shell/options/ImportBlackList.h"
#include "Main/shell/frame/LibraryProgress.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/frame/MainFrame.h"
#include "Main/shell/app/PictureIndexer.h"
#include "Main/shell/frame/TipsPanel.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/ui/controls/GraphStatic.h"
#include "Platform/ui/drawing/Dc.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempFolder.h"
#include "Platform/ui/resources/LanguageModule.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The build's language module as the program loads it.
void LoadTestLanguageModule()
{
    theApp.commandLine.clear();
    ASSERT_TRUE(theApp.LoadLanguageModule());
}

void UnloadTestLanguageModule()
{
    FreeLanguageModule(theApp.languageModule);
    theApp.languageModule = nullptr;
}

std::string BlackKey(const std::string& file, int i)
{
    std::string value;
    ReadIniString(file.c_str(), "BlackName", std::to_string(i).c_str(), "", value);
    return value;
}

} // namespace

// The list reads up to the first missing key, keeps its paths in byte order, and tells paths
// apart by exact bytes (letter case included).
TEST(ImportBlackList, LoadsSortsAndMatchesExactly)
{
    CTempFolder folder;
    const std::string file = folder.Path("BlackList.cfg");
    folder.Put("BlackList.cfg", "[BlackName]\n0=/m/b.jpg\n2=/m/c.jpg\n");
    {
        CImportBlackList list(file.c_str());
        EXPECT_EQ(list.Count(), 1);
        EXPECT_EQ(list.Contains("/m/b.jpg"), 1);
        EXPECT_EQ(list.Contains("/m/c.jpg"), 0) << "reading stops at the missing key 1";
        list.AddPath("/m/a.jpg");
        list.AddPath("/m/a.jpg");
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Contains("/m/A.jpg"), 0);
        EXPECT_EQ(list.Contains("/m/a.jpg"), 1);
        EXPECT_EQ(list.Contains("/m/a.jp"), 0);
    }
    EXPECT_EQ(BlackKey(file, 0), "/m/a.jpg");
    EXPECT_EQ(BlackKey(file, 1), "/m/b.jpg");
    // Keys beyond the list are never removed: the old key 2 counts again once key 1 exists.
    EXPECT_EQ(BlackKey(file, 2), "/m/c.jpg");
    CImportBlackList again(file.c_str());
    EXPECT_EQ(again.Count(), 3);
    EXPECT_EQ(again.Contains("/m/b.jpg"), 1);
}

// The failure message lists at most 20 files, each with its reason in the module's words, counts
// them all, and adds each hint once, by extension in any case, for damaged files only.
TEST(ImportFailureText, ListsAndHints)
{
    CPrivateHome home;
    LoadTestLanguageModule();
    auto text = [](unsigned id) { return std::string(theApp.LoadUIString(id, nullptr)); };
    const std::string head = text(11066), quickTime = text(11067), windowsMedia = text(11079);
    const std::string damaged = ": " + text(11473) + "\n", empty = ": " + text(11472) + "\n";
    auto count = [&](int n) {
        std::string line = text(11475);
        return line.replace(line.find("%d"), 2, std::to_string(n));
    };
    ASSERT_FALSE(head.empty());
    ASSERT_FALSE(quickTime.empty());
    for (unsigned id = 11470; id <= 11474; ++id)
        EXPECT_FALSE(text(id).empty()) << id;

    EXPECT_EQ(BuildImportFailureText({{"/a/x.mov", eRefusedDamaged}, {"/a/y.MOV", eRefusedDamaged}}, true),
              head + "/a/x.mov" + damaged + "/a/y.MOV" + damaged + count(2) + quickTime);
    EXPECT_EQ(BuildImportFailureText({{"/a/x.wmv", eRefusedDamaged}}, true), head + "/a/x.wmv" + damaged + count(1));
    EXPECT_EQ(BuildImportFailureText({{"/a/x.ASF", eRefusedDamaged}, {"/a/z.qt", eRefusedDamaged}}, false),
              head + "/a/x.ASF" + damaged + "/a/z.qt" + damaged + count(2) + quickTime + windowsMedia);
    EXPECT_EQ(BuildImportFailureText({{"/a/e.mov", eRefusedEmpty}, {"/a/e.wmv", eRefusedEmpty}}, false),
              head + "/a/e.mov" + empty + "/a/e.wmv" + empty + count(2))
        << "an empty movie needs no decoder";
    std::vector<SImportRefusal> many;
    std::string listed;
    for (int i = 0; i < 25; ++i) {
        many.push_back({"/f/" + std::to_string(i) + ".jpg", eRefusedDamaged});
        if (i < 20)
            listed += many.back().path + damaged;
    }
    EXPECT_EQ(BuildImportFailureText(many, true), head + listed + count(25));
    UnloadTestLanguageModule();
}

// The worker runs while the UI thread says so: running from the start call on, until the UI
// thread takes its end notice; a stop is seen before the next picture (the picture under way
// ends, no other starts) and joins the worker; an old run's notice does not end a newer run.
TEST(PictureIndexer, StopsWithinOnePictureAndKeepsItsState)
{
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;   // pictures begun
    int released = 0;  // pictures the test let finish
    int doneNotices = 0;
    CPictureIndexer indexer;
    const std::atomic<int>* flag = nullptr;
    auto body = [&](const std::atomic<int>& run) {
        std::unique_lock lock(mutex);
        flag = &run;
        while (run.load()) {
            ++started;
            changed.notify_all();
            const int picture = started;
            changed.wait(lock, [&] { return released >= picture; });
        }
    };
    ASSERT_TRUE(indexer.Start(body, [&](int) {
        std::lock_guard lock(mutex);
        ++doneNotices;
    }));
    EXPECT_TRUE(indexer.IsRunning());
    EXPECT_FALSE(indexer.Start(body, nullptr)) << "one worker at a time";
    {
        std::unique_lock lock(mutex);
        released = 2;
        changed.notify_all();
        changed.wait(lock, [&] { return started == 3; });
    }
    // Picture 3 is under way: the stop lets it end and starts no fourth.
    std::thread releaser([&] {
        while (flag->load())
            std::this_thread::yield();
        std::lock_guard lock(mutex);
        released = 3;
        changed.notify_all();
    });
    indexer.Stop();
    releaser.join();
    EXPECT_FALSE(indexer.IsRunning());
    EXPECT_EQ(started, 3);
    EXPECT_EQ(doneNotices, 1);

    // A new run; the first run's late notice (number 1) leaves it running.
    int runNumber = 0;
    ASSERT_TRUE(indexer.Start([](const std::atomic<int>&) {}, [&](int number) { runNumber = number; }));
    EXPECT_FALSE(indexer.Finished(1));
    EXPECT_TRUE(indexer.IsRunning());
    while (runNumber == 0)
        std::this_thread::yield();
    EXPECT_EQ(runNumber, 2);
    EXPECT_TRUE(indexer.IsRunning()) << "the worker's end is the UI thread's to take";
    EXPECT_TRUE(indexer.Finished(2));
    EXPECT_FALSE(indexer.IsRunning());
}

class TipsPanel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadTestLanguageModule();
        m_parent.Create("", WS_VISIBLE, RECT{0, 0, 240, 260}, nullptr, 0);
        m_panel = std::make_unique<CTipsPanel>(RGB(211, 224, 234));
        m_panel->Create(&m_parent, RECT{0, 0, 208, 240});
    }
    void TearDown() override
    {
        SetLibraryProgressTarget(nullptr, nullptr);
        m_panel->DestroyWindow();
        m_parent.DestroyWindow();
        UnloadTestLanguageModule();
    }
    static std::string Text(unsigned id, int n) { return FormatCountText(theApp.LoadUIString(id, nullptr), n); }

    CPrivateHome m_home;
    CWnd m_parent;
    std::unique_ptr<CTipsPanel> m_panel;
};

// The import state sums the added counts and shows the total only once one was positive; the
// indexing state shows the share done only for a non-zero total; other states ignore reports.
TEST_F(TipsPanel, ProgressStates)
{
    EXPECT_EQ(m_panel->ShowProgress(1, 5, 0, nullptr, "/p/a.jpg", 1), 0) << "no progress state yet";
    m_panel->SetState(eTipsImport);
    EXPECT_FALSE(m_panel->HasStopButton()) << "no folder scan runs";
    EXPECT_EQ(m_panel->LineText(0), theApp.LoadUIString(11045, nullptr));
    CRasterImage picture(300, 200, 24);
    m_panel->ShowProgress(1, 5, 0, &picture, "/p/a.jpg", 0);
    EXPECT_EQ(m_panel->LineText(3), Text(11065, 5));
    EXPECT_EQ(m_panel->LineText(4), "/p/a.jpg");
    EXPECT_TRUE(m_panel->HasPicture());
    m_panel->ShowProgress(2, 6, 0, nullptr, "/p/b.jpg", 2);
    m_panel->ShowProgress(3, 7, 0, nullptr, "/p/c.jpg", -1);
    EXPECT_EQ(m_panel->LineText(3), Text(11065, 7) + "," + Text(11084, 2));
    m_panel->ShowImportItem("/p", 10);
    EXPECT_EQ(m_panel->LineText(1), "/p");
    EXPECT_EQ(m_panel->LineText(2), Text(11064, 10));

    m_panel->SetState(eTipsIndexing);
    EXPECT_TRUE(m_panel->HasStopButton());
    EXPECT_EQ(m_panel->ShowImportItem("/p", 1), 0);
    m_panel->ShowProgress(3, 1, 8, nullptr, "/p/c.jpg", 0);
    EXPECT_EQ(m_panel->LineText(2), Text(11095, 37));
    EXPECT_EQ(m_panel->LineText(3), Text(11084, 1));
    m_panel->ShowProgress(4, 2, 0, nullptr, "/p/d.jpg", 0);
    EXPECT_EQ(m_panel->LineText(2), Text(11095, 37)) << "a report without a total keeps the share";
    m_panel->SetState(eTipsPage);
    EXPECT_EQ(m_panel->ShowProgress(1, 1, 1, nullptr, "x", 1), 0);
    EXPECT_FALSE(m_panel->HasStopButton());
}

// The tips read whole at any width of the panel: each sentence wraps at words in a line as high as
// it needs (no ellipsis cuts it), the lines below move down without overlapping, and a pair's
// bullet stays beside its first line.
TEST_F(TipsPanel, TipsWrapInsteadOfBeingCut)
{
    std::unique_ptr<CFont> font(CAppOptions::CreateMenuFont());
    ASSERT_NE(font, nullptr);
    for (const int width : {208, 150, 110}) {
        SCOPED_TRACE(width);
        m_panel->MoveWindow(0, 0, width, 240);
        for (const int state : {eTipsPage, eTipsTip}) {
            SCOPED_TRACE(state);
            m_panel->SetState(eTipsLegend);
            m_panel->SetState(state);
            const std::vector<unsigned> texts =
                state == eTipsPage ? std::vector<unsigned>{11048, 11049, 11054, 11055, 11050} : std::vector<unsigned>{11096, 11097};
            int previousBottom = 0;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                const int index = static_cast<int>(i) + 1;
                const CGraphStatic* line = m_panel->Line(index);
                ASSERT_NE(line, nullptr);
                EXPECT_EQ(m_panel->LineText(index), theApp.LoadUIString(texts[i], nullptr));
                EXPECT_EQ(line->Format() & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS), 0u);
                RECT r{};
                line->GetWindowRect(&r);
                m_panel->ScreenToClient(&r);
                EXPECT_LE(r.right, width) << "line " << index << " inside the panel";
                CMemoryDC dc(1, 1);
                dc.SelectObject(font.get());
                RECT need{0, 0, r.right - r.left, 0};
                const std::string text = m_panel->LineText(index);
                dc.DrawText(text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
                EXPECT_LE(need.bottom, r.bottom - r.top) << "line " << index << " is cut: " << text;
                EXPECT_GE(r.top, previousBottom) << "line " << index << " overlaps the one above";
                previousBottom = r.bottom;
            }
        }
    }
}

// The legend of the thumbnails' marks reads whole at any width of the panel too: what a mark
// means wraps at words beside its picture ("the media has field values" ran past the panel's edge)
// and the rows below move down without overlapping.
TEST_F(TipsPanel, TheMarksLegendWrapsInsteadOfBeingCut)
{
    std::unique_ptr<CFont> font(CAppOptions::CreateMenuFont());
    ASSERT_NE(font, nullptr);
    // Top to bottom: each mark's meaning, and the name under the first and the last.
    const std::pair<int, unsigned> lines[] = {{4, 11059}, {5, 11060}, {7, 11061}, {9, 11062}, {10, 11063}};
    for (const int width : {208, 150, 110}) {
        SCOPED_TRACE(width);
        m_panel->SetState(eTipsPage);
        m_panel->MoveWindow(0, 0, width, 240);
        m_panel->SetState(eTipsLegend);
        int previousBottom = 0;
        for (const auto& [index, text] : lines) {
            const CGraphStatic* line = m_panel->Line(index);
            ASSERT_NE(line, nullptr);
            EXPECT_EQ(m_panel->LineText(index), theApp.LoadUIString(text, nullptr));
            RECT r{};
            line->GetWindowRect(&r);
            m_panel->ScreenToClient(&r);
            EXPECT_LE(r.right, width) << "line " << index << " inside the panel";
            CMemoryDC dc(1, 1);
            dc.SelectObject(font.get());
            RECT need{0, 0, r.right - r.left, 0};
            const std::string shown = m_panel->LineText(index);
            dc.DrawText(shown.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            EXPECT_LE(need.bottom, r.bottom - r.top) << "line " << index << " is cut: " << shown;
            EXPECT_GE(r.top, previousBottom) << "line " << index << " overlaps the one above";
            previousBottom = r.bottom;
        }
    }
}

// A worker's reports never reach the window from its own thread: they wait for the UI thread,
// where the newest shows with the added counts of the ones it replaced; a report made on the UI
// thread shows at once.
TEST_F(TipsPanel, WorkerReportsWaitForTheUiThread)
{
    m_panel->SetState(eTipsImport);
    SetLibraryProgressTarget(m_parent.GetSafeHwnd(), [this](const SLibraryProgress& r) {
        return m_panel->ShowProgress(r.done, r.count, r.total, r.picture.get(), r.text.c_str(), r.added);
    });
    std::thread worker([] {
        CRasterImage picture(500, 400, 24);
        ReportLibraryProgress(1, 1, 0, &picture, "/w/1.jpg", 2);
        ReportLibraryProgress(2, 2, 0, &picture, "/w/2.jpg", 3);
    });
    worker.join();
    EXPECT_EQ(m_panel->LineText(4), "") << "nothing shown from the worker's thread";
    ShowPendingLibraryProgress();
    EXPECT_EQ(m_panel->LineText(4), "/w/2.jpg");
    EXPECT_EQ(m_panel->RunningTotal(), 5);
    ShowPendingLibraryProgress();
    EXPECT_EQ(m_panel->RunningTotal(), 5) << "a report is shown once";
    EXPECT_EQ(ReportLibraryProgress(3, 3, 0, nullptr, "/u/3.jpg", 1), 1);
    EXPECT_EQ(m_panel->LineText(4), "/u/3.jpg");
    EXPECT_EQ(m_panel->RunningTotal(), 6);
}

// The face search reports its analysis picture, a planar YUV decode of the JPEG: the panel gets it
// as RGB pixels in the picture's own colours, not the planes' bytes read as pixels.
TEST_F(TipsPanel, PlanarPicturesShowInTheirColours)
{
    constexpr std::uint8_t kBlue = 40, kGreen = 120, kRed = 200;
    CRasterImage source(160, 120, 24);
    ASSERT_NE(source.pixels, nullptr);
    for (int y = 0; y < source.height; ++y)
        for (int x = 0; x < source.width; ++x) {
            std::uint8_t* p = source.pixels + static_cast<std::ptrdiff_t>(y) * source.pitch + x * 3;
            p[0] = kBlue, p[1] = kGreen, p[2] = kRed;
        }
    const std::string path = m_home.Path("face.jpg");
    ASSERT_EQ(SaveJpeg(&source, path.c_str(), 95), 1);
    std::unique_ptr<CImageBase> planar = LoadJpegScaled(path.c_str(), 160, 120, 24, 1, 1);
    ASSERT_NE(planar, nullptr);
    ASSERT_TRUE(planar->IsYuvImage());

    int kind = -1, bpp = 0;
    std::array<int, 3> middle{};
    SetLibraryProgressTarget(m_parent.GetSafeHwnd(), [&](const SLibraryProgress& r) {
        if (!r.picture)
            return 0;
        kind = r.picture->kind;
        bpp = r.picture->bpp;
        if (auto* raster = dynamic_cast<CRasterImage*>(r.picture.get()); raster && raster->pixels && bpp >= 24) {
            const std::uint8_t* p = raster->pixels + static_cast<std::ptrdiff_t>(r.picture->height / 2) * raster->pitch +
                                    (r.picture->width / 2) * (bpp / 8);
            middle = {p[0], p[1], p[2]};
        }
        return 1;
    });
    ReportLibraryProgress(1, 1, 10, planar.get(), "/p/face.jpg", 0);
    EXPECT_EQ(kind, 0) << "an RGB picture";
    EXPECT_EQ(bpp, 24);
    EXPECT_NEAR(middle[0], kBlue, 6);
    EXPECT_NEAR(middle[1], kGreen, 6);
    EXPECT_NEAR(middle[2], kRed, 6);
}
