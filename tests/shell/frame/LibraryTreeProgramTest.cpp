// The library tab through the program: the question of Group > Category and what each answer
// leaves of the tree, Normal View's way back to the event tree, the Show menu's tick beside its
// texts, and the thumbnails' marks of values given in the Tags panel across a restart.

#include "Main/browser/cells/IconOverlayCache.h"
#include "Main/browser/panes/LeftPane.h"
#include "Main/browser/tagedit/TagEditWnd.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/browser/tree/MediaTreeMenus.h"
#include "Main/browser/tree/MediaTreeView.h"
#include "Main/import/pipeline/SmartDetectionDlg2.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Main/ui/commands/MenuCommands.h"
#include "Main/ui/controls/InPlaceEdit.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/controls/MenuBar.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/library/TestPictures.h"
#include "tests/shell/start/StartedProgram.h"

#include <QImage>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

constexpr int kWaitMs = 240000;

class LibraryTreeProgram : public CStartedProgram
{
protected:
    void StartWithPictures()
    {
        fs::create_directories(m_home.dataFolder);
        std::ofstream(m_home.dataFolder + "/Main.cfg") << "[UIConfig]\nVersion=1500\nFirstLaunch=0\n";
        ASSERT_TRUE(Start());
        frame = GetMainFrame();
        ASSERT_NE(frame, nullptr);
        // Two folders of pictures, each an event of its own.
        for (const char* name : {"2024-05-01 Garden", "2024-06-02 Coast"}) {
            const std::string folder = m_home.Path(std::string("Pictures/") + name);
            fs::create_directories(folder);
            CStringArray list(3, true);
            for (int i = 0; i < 3; ++i) {
                const std::string path = folder + "/p" + std::to_string(i) + ".jpg";
                ASSERT_TRUE(WriteJpegFile(path, MakeGradient(320, 240).get()));
                list.Put(strdup(path.c_str()));
            }
            ASSERT_EQ(frame->ImportFiles(list, 0, nullptr), 3);
        }
    }
    CMediaTreeView* Tree() const { return frame->LeftPane()->MediaTree(); }
    // The command as the view's menus send it.
    void TreeCommand(int id) { Tree()->SendMessage(WM_COMMAND, MAKEWPARAM(id, 0), 0); }

    // The library's tree (each node's field, tag and count, its children in brackets, in their
    // order or sorted), the view's item texts and, for the whole state, the current node and
    // collection, the filter and the ticks of the menus that show the grouping.
    std::string Grouping(bool sorted = true) const
    {
        const CMediaTree* tree = g_mediaLibrary->GetMediaTree();
        std::function<std::string(int)> node = [&](int index) {
            const CMediaTreeNode* n = tree->GetNode(index);
            std::string text = std::to_string(n->field) + "/" + std::to_string(n->tag) + "(" + std::to_string(n->count) + ")";
            std::vector<std::string> children;
            for (int c = n->firstChild; c != CMediaTreeNode::kNone; c = tree->GetNode(c)->nextSibling)
                children.push_back(node(c));
            if (sorted)
                std::sort(children.begin(), children.end());
            if (!children.empty()) {
                text += "[";
                for (const std::string& child : children)
                    text += child + " ";
                text += "]";
            }
            return text;
        };
        std::string items;
        std::function<void(HTREEITEM)> walk = [&](HTREEITEM item) {
            for (; item; item = Tree()->GetNextSiblingItem(item)) {
                items += Tree()->GetItemText(item) + "; ";
                walk(Tree()->GetChildItem(item));
            }
        };
        walk(Tree()->GetRootItem());
        return node(0) + " items " + items;
    }
    std::string State() const
    {
        const CMediaTree* tree = g_mediaLibrary->GetMediaTree();
        CMenu* menu = GetMenu(frame->GetSafeHwnd());
        const bool refreshTicked = menu && (menu->GetMenuState(kMenuRefreshTree, MF_BYCOMMAND) & MF_CHECKED);
        return Grouping(false) + " current " + std::to_string(tree->GetCurrentNode()) + " collection " +
               std::to_string(tree->GetCurrentCollection()) + " filter " +
               std::to_string(g_mediaLibrary->GetFilterList()->GetCurrentIndex()) +
               (refreshTicked ? " Refresh ticked" : "");
    }
    int RootField() const { return g_mediaLibrary->GetMediaTree()->GetRoot()->field; }
    // Answers the question before the picture search once it shows: how often it came.
    void AnswerQuestion(int answer)
    {
        QTimer::singleShot(0, [this, answer] {
            CSmartDetectionDlg2* dialog = nullptr;
            ASSERT_TRUE(PumpMessagesUntil(
                [&] { return (dialog = dynamic_cast<CSmartDetectionDlg2*>(GetActiveModalWindow())) != nullptr; }, kWaitMs));
            ++questions;
            dialog->EndDialog(answer);
        });
    }
    int TraceLines(const std::string& prefix) const
    {
        std::ifstream in(m_home.Path("trace.txt"));
        int n = 0;
        for (std::string line; std::getline(in, line);)
            n += line.find(prefix) != std::string::npos ? 1 : 0;
        return n;
    }

    CMainFrame* frame = nullptr;
    int questions = 0;
};

} // namespace

// Group > Category asks before the picture search starts. Cancel leaves the grouping, the tree, the
// filter and the menus' ticks as they were, from the event tree and from other groupings; Normal
// View then brings the event tree back. OK groups the tree by category at once and starts the
// search, whose end groups it again; Normal View still brings the event tree back.
TEST_F(LibraryTreeProgram, CategoryCancelledLeavesTheTreeAndNormalViewBringsTheEventsBack)
{
    StartWithPictures();
    const int event = g_fieldRoles[kRoleEvent];
    const int category = g_fieldRoles[kRolePictureCategory];
    ASSERT_EQ(RootField(), event);
    const std::string events = Grouping();
    ASSERT_GT(g_mediaLibrary->CountMediaNotAnalysed(), 0);

    struct SRow
    {
        const char* from;
        int command; // the grouping made first; 0 for none
    } rows[] = {
        {"the event tree of the start", 0},
        {"Normal View", kTreeNormalView},
        {"the folders", kTreeByFolder},
        {"the days", kTreeByDay},
        {"the calendar by month", kTreeMonthCalendar},
    };
    for (const SRow& row : rows) {
        SCOPED_TRACE(row.from);
        if (row.command)
            TreeCommand(row.command);
        Pump();
        const std::string before = State();
        questions = 0;
        AnswerQuestion(IDCANCEL);
        TreeCommand(kTreeIndexing);
        Pump();
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(State(), before);
        EXPECT_EQ(frame->IsIndexingActive(), 0);
        TreeCommand(kTreeNormalView);
        Pump();
        EXPECT_EQ(Grouping(), events);
        EXPECT_EQ(g_mediaLibrary->GetMediaTree()->GetCurrentNode(), 0);
    }
    EXPECT_EQ(TraceLines("Indexing: started"), 0);

    // OK: grouped by the category at once, the search runs and groups it again at its end.
    TreeCommand(kTreeByFolder);
    questions = 0;
    AnswerQuestion(IDOK);
    TreeCommand(kTreeIndexing);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(RootField(), category);
    EXPECT_EQ(TraceLines("Indexing: started"), 1);
    ASSERT_TRUE(PumpMessagesUntil([&] { return TraceLines("Indexing: finished") == 1; }, kWaitMs));
    Pump();
    EXPECT_EQ(RootField(), category);
    EXPECT_EQ(g_mediaLibrary->CountMediaNotAnalysed(), 0);
    TreeCommand(kTreeNormalView);
    Pump();
    EXPECT_EQ(Grouping(), events);
    // With every media analysed nothing is asked: the tree is grouped at once.
    TreeCommand(kTreeIndexing);
    Pump();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(RootField(), category);
}

// The Show menu as its button opens it, with each filter shown in turn: in the ticked row the tick
// stands clear of the text, whose drawn pixels (seen in the same row unticked) all lie left of the
// tick's first pixel.
TEST_F(LibraryTreeProgram, TheShowMenusTickStandsClearOfItsText)
{
    StartWithPictures();
    const CMediaFilterList* filters = g_mediaLibrary->GetFilterList();
    const int count = filters->GetCount();
    ASSERT_GE(count, 2);
    // The menu open with filter i shown, as its popup paints itself.
    const auto picture = [&](int shown) {
        TreeCommand(kTreeFilterFirst + shown);
        Pump();
        QImage image;
        QTimer::singleShot(0, [&image] {
            const std::vector<CWnd*> popups = CMenu::TrackedPopupWindows();
            ASSERT_EQ(popups.size(), 1u);
            image = popups.front()->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
            popups.front()->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        });
        Tree()->ShowFilterMenu(POINT{100, 100});
        return image;
    };
    std::vector<QImage> pictures;
    for (int i = 0; i < count; ++i)
        pictures.push_back(picture(i));
    const QImage& first = pictures[0];
    ASSERT_FALSE(first.isNull());
    // One border pixel around rows of one height.
    const int rowHeight = (first.height() - 2) / count;
    ASSERT_GT(rowHeight, 10);
    const QRgb background = first.pixel(first.width() / 2, 1 + rowHeight - 2);
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(filters->GetAt(i)->name);
        const QImage& ticked = pictures[static_cast<std::size_t>(i)];
        const QImage& unticked = pictures[static_cast<std::size_t>((i + 1) % count)];
        ASSERT_EQ(ticked.size(), first.size()) << "the menu keeps its width whichever row is ticked";
        int textRight = -1, tickLeft = first.width();
        for (int y = 1 + i * rowHeight; y < 1 + (i + 1) * rowHeight; ++y)
            for (int x = 1; x < first.width() - 1; ++x) {
                if (unticked.pixel(x, y) != background)
                    textRight = std::max(textRight, x);
                if (ticked.pixel(x, y) != unticked.pixel(x, y))
                    tickLeft = std::min(tickLeft, x);
            }
        ASSERT_GE(textRight, 0) << "the text is drawn";
        ASSERT_LT(tickLeft, first.width()) << "the tick is drawn";
        EXPECT_LT(textRight, tickLeft) << "the text ends at " << textRight << ", the tick starts at " << tickLeft;
    }
}


// A value given in the Tags panel marks the media's thumbnail with its field's icon, and the next
// start shows the same marks: a rating's and another field's as a Places tag's, none for an event
// (whose field carries no icons) or for a rating cleared again. The fields shown are on the disk as
// soon as the value is, so a crash keeps them too.
TEST_F(LibraryTreeProgram, TheMarksOfValuesGivenComeBackAtTheNextStart)
{
    StartWithPictures();
    const int rating = g_fieldRoles[kRoleNumber];
    const int subject = g_fieldRoles[kRoleSubject];
    const int places = g_mediaLibrary->GetTagTable()->FindField("Places");
    ASSERT_GE(places, 0);
    struct SRow
    {
        const char* value;
        int field;
        std::vector<const char*> typed; // in turn; "" clears the box
        bool marked;
    } rows[] = {
        {"a rating", rating, {"3"}, true},
        {"a Places tag", places, {"Home"}, true},
        {"another field's value", subject, {"Landscape"}, true},
        {"an event", g_fieldRoles[kRoleEvent], {"Picnic"}, false},
        {"a rating cleared to none", rating, {"4", ""}, false},
    };
    // The whole library shows; one media a row.
    std::vector<MediaId> media;
    for (MediaId id = 0; id < g_mediaLibrary->GetMediaTable()->GetRecordSlotCount(); ++id)
        if (g_mediaLibrary->GetMediaTable()->GetRecord(id))
            media.push_back(id);
    ASSERT_GE(media.size(), std::size(rows));
    CTagEditWnd* edit = frame->LeftPane()->TagEdit();
    ASSERT_NE(edit, nullptr);
    const auto marks = [](MediaId id) {
        CImageBase* pictures[CIconOverlayCache::kSlotCount] = {};
        int owned[CIconOverlayCache::kSlotCount] = {};
        const int n = OverlayCache()->GetFieldIcons(id, pictures, owned);
        for (int i = 0; i < n; ++i)
            if (owned[i])
                delete pictures[i];
        return n;
    };
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].value);
        theApp.SelectTreeNode(0);
        for (MediaId id : media)
            g_mediaLibrary->SetSelected(id, id == media[r]);
        edit->ShowSelection({media[r]});
        CInPlaceEdit* box = edit->Edit(edit->LineOfField(rows[r].field), 0);
        ASSERT_NE(box, nullptr);
        // Typed, then Enter, as the user commits a box.
        for (const char* text : rows[r].typed) {
            box->SetText(text);
            box->changed = 1;
            box->SendMessage(WM_CHAR, VK_RETURN, 0);
        }
        const int value = g_mediaLibrary->GetMediaTable()->GetValue(media[r], rows[r].field);
        EXPECT_EQ(value >= 0 && value != 0xFFFF, std::string(rows[r].typed.back()) != "") << "the value is stored";
        EXPECT_EQ(marks(media[r]), rows[r].marked ? 1 : 0);
    }
    // What a kill would leave: the fields shown, on the disk, as the library's.
    std::string shown, library;
    ReadIniString(DataPath("Main.cfg").c_str(), "FieldIcons", "Library1", "", library);
    EXPECT_EQ(fs::path(library) / "", fs::path(g_mediaLibrary->GetDatabaseFolder()) / "");
    ReadIniString(DataPath("Main.cfg").c_str(), "FieldIcons", "Icons1", "", shown);
    for (int field : {rating, places, subject})
        EXPECT_NE(("," + shown).find("," + std::to_string(field) + ":"), std::string::npos) << shown;

    ASSERT_TRUE(Restart());
    frame = GetMainFrame();
    for (std::size_t r = 0; r < std::size(rows); ++r) {
        SCOPED_TRACE(rows[r].value);
        EXPECT_EQ(marks(media[r]), rows[r].marked ? 1 : 0);
    }
}

// The fields whose marks the thumbnails show are each library's own: a field given a value in one
// library shows its marks there and not in another, where a field of the same number may be
// another field, and each library finds its own again after a switch and at the next start. Marks
// an earlier run kept for every library go to the library of the first start that finds them.
TEST_F(LibraryTreeProgram, EachLibraryKeepsTheMarksOfItsOwnFields)
{
    StartWithPictures();
    const std::string first = (fs::path(g_mediaLibrary->GetDatabaseFolder()) / "Media.hmd").string();
    const std::string second = m_home.Path("Second library/Media.hmd");
    fs::create_directories(fs::path(second).parent_path());
    const int rating = g_fieldRoles[kRoleNumber];
    const int subject = g_fieldRoles[kRoleSubject];
    const auto shows = [](int field) {
        const std::string table = "," + OverlayCache()->SlotsText();
        return table.find("," + std::to_string(field) + ":") != std::string::npos;
    };
    // The first picture of the list shown given a value, typed in the Tags panel and Enter.
    const auto give = [&](int field, const char* text) {
        theApp.SelectTreeNode(0);
        MediaId id = -1;
        for (MediaId m = 0; id < 0 && m < g_mediaLibrary->GetMediaTable()->GetRecordSlotCount(); ++m)
            if (g_mediaLibrary->GetMediaTable()->GetRecord(m))
                id = m;
        ASSERT_GE(id, 0);
        g_mediaLibrary->SetSelected(id, 1);
        CTagEditWnd* edit = frame->LeftPane()->TagEdit();
        edit->ShowSelection({id});
        CInPlaceEdit* box = edit->Edit(edit->LineOfField(field), 0);
        ASSERT_NE(box, nullptr);
        box->SetText(text);
        box->changed = 1;
        box->SendMessage(WM_CHAR, VK_RETURN, 0);
    };
    ASSERT_FALSE(shows(subject));
    ASSERT_FALSE(shows(rating));
    ASSERT_NO_FATAL_FAILURE(give(subject, "Landscape"));
    ASSERT_TRUE(shows(subject));
    // The second library: its own picture, a rating given there.
    ASSERT_EQ(theApp.SwitchLibrary(second.c_str()), 1);
    const std::string picture = m_home.Path("Elsewhere/q.jpg");
    fs::create_directories(fs::path(picture).parent_path());
    ASSERT_TRUE(WriteJpegFile(picture, MakeGradient(320, 240).get()));
    CStringArray list(1, true);
    list.Put(strdup(picture.c_str()));
    ASSERT_EQ(frame->ImportFiles(list, 0, nullptr), 1);
    EXPECT_FALSE(shows(subject)) << "the first library's field";
    ASSERT_NO_FATAL_FAILURE(give(rating, "3"));
    EXPECT_TRUE(shows(rating));
    const struct
    {
        const char* step;
        std::function<void()> run;
        bool subjectShown, ratingShown;
    } rows[] = {
        {"back to the first", [&] { ASSERT_EQ(theApp.SwitchLibrary(first.c_str()), 1); }, true, false},
        {"the second again", [&] { ASSERT_EQ(theApp.SwitchLibrary(second.c_str()), 1); }, false, true},
        {"the next start, in the first", [&] { ASSERT_TRUE(Restart()); frame = GetMainFrame(); }, true, false},
        {"the second after the start", [&] { ASSERT_EQ(theApp.SwitchLibrary(second.c_str()), 1); }, false, true},
        {"marks kept for every library by an earlier run, the first started",
         [&] {
             Close();
             theApp.ExitInstance();
             const std::string cfg = DataPath("Main.cfg");
             WritePrivateProfileString("FieldIcons", nullptr, nullptr, cfg.c_str());
             WriteIniString(cfg.c_str(), "UIConfig", "FieldIcons", (std::to_string(rating) + ":0").c_str());
             FlushProfileCache();
             ASSERT_TRUE(Start());
             frame = GetMainFrame();
         },
         false, true},
        {"the second, which had none kept", [&] { ASSERT_EQ(theApp.SwitchLibrary(second.c_str()), 1); }, false, false},
        {"the first again", [&] { ASSERT_EQ(theApp.SwitchLibrary(first.c_str()), 1); }, false, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.step);
        ASSERT_NO_FATAL_FAILURE(row.run());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(shows(subject), row.subjectShown) << OverlayCache()->SlotsText();
        EXPECT_EQ(shows(rating), row.ratingShown) << OverlayCache()->SlotsText();
    }
}
