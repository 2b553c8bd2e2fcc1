#include "Main/browser/tagedit/TagDropDown.h"
#include "Main/browser/tagedit/TagEditValues.h"
#include "Main/browser/tagedit/TagEditWnd.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagField.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/dialogs/CaptionToFileNameDlg.h"
#include "tests/browser/host/FakeBrowserHost.h"
#include "tests/browser/tree/FakeTexts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/support/Utf8CutCases.h"

#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/TextCodec.h"
#include "Platform/base/WinMessages.h"

#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

extern CMediaLibrary* g_mediaLibrary;

namespace {

using namespace library_fixture;

TEST(TagEditValues, MultiValueTextsBecomeCanonical)
{
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"Tom&ann & tom", "ann & Tom"}, {"  Beach  ", "Beach"}, {"b & A & a & B", "A & b"},
        {"&&", ""},                     {" x & ", "x"},        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeValueList(c.typed), c.stored) << c.typed;
    EXPECT_EQ(NormalizeValueList(std::string(400, 'a')).size(), kMaxValueText);

    EXPECT_EQ(SplitValueText("ann & Tom", 2), (std::vector<std::string>{"ann", "Tom"}));
    EXPECT_EQ(SplitValueText("ann", 3), (std::vector<std::string>{"ann", "", ""}));
    // More pieces than boxes: no box beyond the line's is written.
    EXPECT_EQ(SplitValueText("a & b & c", 2).size(), 2u);
    EXPECT_EQ(SplitValueText("a & b", 1), (std::vector<std::string>{"a & b"}));
    EXPECT_EQ(JoinBoxTexts({"", "Tom"}), "Tom");
    EXPECT_EQ(JoinBoxTexts({"ann", "", "Tom"}), "ann&Tom");
}

TEST(TagEditValues, CaptionsBecomeOneFileNameComponent)
{
    const std::string long300(300, 'x');
    const struct
    {
        std::string caption;
        std::string name;
    } cases[] = {
        {"Summer at the lake", "Summer at the lake"},
        {"a/b\\c", "a_b_c"},
        {"../../etc/passwd", "_.._etc_passwd"},
        {"..", ""},
        {".", ""},
        {"", ""},
        {"    ", ""},
        {"tab\there", "tab_here"},
        {"Zoë — Mallorca", "Zoë — Mallorca"},
        {long300, std::string(251, 'x')},
        {"what?*<>|\"", "what______"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptionFileName(c.caption, ".jpg"), c.name) << c.caption;
    // A cut never splits a character.
    const std::string accents = std::string(250, 'e') + "éééé";
    const std::string cut = CaptionFileName(accents, ".jpg");
    EXPECT_LE(cut.size() + 4, 255u);
    EXPECT_NE(static_cast<unsigned char>(cut.back()) & 0xC0, 0x80u);
    EXPECT_EQ(YearTagName(2005), "2005");
    EXPECT_EQ(YearTagName(-1), "");
}

TEST(TagDropDown, ListSizeAndPlace)
{
    const RECT box{100, 200, 180, 218};
    const SDropPlacement eight = PlaceDropList(box, 8, 18, 150, 1000);
    EXPECT_EQ(eight.height, 146);
    EXPECT_EQ(eight.top, 219);
    EXPECT_EQ(eight.bottom, 218 + 146 + 1);
    EXPECT_EQ(PlaceDropList(box, 9, 18, 150, 1000).height, 150);
    // Near the bottom of the screen it opens above the box.
    const RECT low{100, 900, 180, 918};
    const SDropPlacement above = PlaceDropList(low, 9, 18, 150, 1000);
    EXPECT_EQ(above.bottom, 899);
    EXPECT_EQ(above.top, 899 - 150);
}

constexpr int kEvent = 8;
constexpr int kPeople = 22;
constexpr int kReadOnly = 5;
constexpr int kYear = 2;

class TagEditWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = folders.MakeLoaded();
        g_mediaLibrary = library.get();
        tags = library->GetTagTable();
        tags->GetField(kEvent)->flags |= 0x2;
        tags->AddField("People", 0x2 | 0x4, kPeople);
        tags->GetField(kReadOnly)->flags &= ~std::uint32_t{0x2};
        beach = library->AddTag(kEvent, 0xFFFF, -1, "Beach");
        hills = library->AddTag(kEvent, 0xFFFF, -1, "Hills");
        for (int i = 0; i < 3; ++i) {
            const MediaId id = AddRecord(*library, folders.root.Path("p" + std::to_string(i) + ".jpg"));
            SetValue(*library, id, kEvent, beach);
            ids.push_back(id);
        }
        RebuildTreeFlat(*library);
        library->SetViewMode(0);
        WriteLayout();
        ASSERT_TRUE(owner.Create("owner", WS_VISIBLE, RECT{0, 0, 260, 300}, nullptr));
        window = std::make_unique<CTagEditWnd>(RGB(211, 224, 234), library.get(), layoutFile);
        ASSERT_TRUE(window->Create(&owner, RECT{0, 0, 208, 200}, 208));
        Select({0, 1, 2});
        window->LoadLayout(0);
    }
    void TearDown() override
    {
        window->DestroyWindow();
        window.reset();
        owner.DestroyWindow();
        g_mediaLibrary = nullptr;
    }
    // The event's box is `eventHeight` pixels high: above 25 a layout makes it multi-line.
    void WriteLayout(int lastField = kReadOnly, int eventHeight = 18)
    {
        std::ofstream out(layoutFile);
        out << "[TagEdit00]\nWidth=208\nHeight=200\n";
        const int fields[] = {kEvent, kPeople, kPropertyTaken, lastField};
        for (int n = 0; n < 4; ++n) {
            const int y = 4 + 24 * n;
            char line[512];
            std::snprintf(line, sizeof line,
                          "%02d_FieldID=%d\n%02d_EditBoxNumber=%d\n%02d_TextRect=4,%d,60,%d\n%02d_CheckRect=188,%d,202,%d\n",
                          n, fields[n], n, fields[n] == kPeople ? 2 : 1, n, y, y + 18, n, y, y + 14);
            out << line;
            if (fields[n] == kPeople) {
                std::snprintf(line, sizeof line, "%02d_EditRect_00=64,%d,110,%d\n%02d_EditRect_01=114,%d,168,%d\n", n, y,
                              y + 18, n, y, y + 18);
            } else {
                const int height = fields[n] == kEvent ? eventHeight : 18;
                std::snprintf(line, sizeof line, "%02d_EditRect=64,%d,168,%d\n%02d_BtnRect=170,%d,184,%d\n", n, y, y + height,
                              n, y, y + 18);
            }
            out << line;
        }
    }
    void Select(const std::vector<int>& which)
    {
        for (std::size_t i = 0; i < ids.size(); ++i)
            library->SetSelected(ids[i], 0);
        std::vector<MediaId> chosen;
        for (int i : which) {
            library->SetSelected(ids[static_cast<std::size_t>(i)], 1);
            chosen.push_back(ids[static_cast<std::size_t>(i)]);
        }
        if (window && window->GetSafeHwnd())
            window->ShowSelection(chosen);
    }
    void Type(CInPlaceEdit* edit, const char* text)
    {
        edit->SetText(text);
        edit->changed = 1;
    }
    void Enter(CInPlaceEdit* edit) { edit->SendMessage(WM_CHAR, VK_RETURN, 0); }
    int Value(int i, int field) const { return library->GetMediaTable()->GetValue(ids[static_cast<std::size_t>(i)], field); }
    std::string TagName(int field, int tag) const
    {
        const char* name = tags->GetTagName(field, tag);
        return name ? name : "";
    }
    CInPlaceEdit* BoxOf(int field, int box = 0) const { return window->Edit(window->LineOfField(field), box); }

    CFakeTexts texts{{}};
    CFakeBrowserHost host;
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> library;
    CTagTable* tags = nullptr;
    int beach = -1, hills = -1;
    std::vector<MediaId> ids;
    std::string layoutFile = folders.root.Path("TagEdit.cfg");
    CWnd owner;
    std::unique_ptr<CTagEditWnd> window;
};

TEST_F(TagEditWindowTest, ShowsCommonAndMixedValuesAndWritesWhatIsTyped)
{
    ASSERT_EQ(window->LineCount(), 4);
    CInPlaceEdit* event = BoxOf(kEvent);
    ASSERT_NE(event, nullptr);
    // Three media sharing the tag: the value colour; one differing: the first media's value, grey.
    EXPECT_EQ(event->GetText(), "Beach");
    EXPECT_EQ(event->TextColor(), window->valueColour);
    SetValue(*library, ids[2], kEvent, hills);
    Select({0, 1, 2});
    EXPECT_EQ(event->GetText(), "Beach");
    EXPECT_EQ(event->TextColor(), window->mixedValueColour);
    // The date, a built-in field, is grey whenever several media are shown.
    EXPECT_EQ(BoxOf(kPropertyTaken)->TextColor(), window->mixedValueColour);
    // Nothing selected: empty and disabled.
    Select({});
    EXPECT_EQ(event->GetText(), "");
    EXPECT_FALSE(event->IsWindowEnabled());
    Select({0, 1});

    // The table of edits: typed text, the tag name every selected media then has ("" none).
    const struct
    {
        const char* typed;
        const char* stored;
    } cases[] = {{"Tom&ann & tom", "ann & Tom"}, {"Hills", "Hills"}, {"", ""}};
    for (const auto& c : cases) {
        Type(event, c.typed);
        Enter(event);
        for (int i : {0, 1}) {
            const int v = Value(i, kEvent);
            EXPECT_EQ(v == 0xFFFF || v < 0 ? std::string() : TagName(kEvent, v), c.stored) << c.typed;
        }
        EXPECT_EQ(event->changed, 0);
    }
    // The unselected media kept its own value.
    EXPECT_EQ(Value(2, kEvent), hills);
    // Enter in a box nobody typed into writes nothing.
    SetValue(*library, ids[0], kEvent, beach);
    Enter(event);
    EXPECT_EQ(Value(0, kEvent), beach);
}

// A value wider than its box shows its beginning, however it came into the box: the field shows the
// text from its first character on.
TEST_F(TagEditWindowTest, ALongValueShowsItsBeginning)
{
    const int longTag = library->AddTag(kEvent, 0xFFFF, -1, "2016 Basque hills above the bay of Biscay at dusk");
    SetValue(*library, ids[0], kEvent, longTag);
    Select({0});
    CInPlaceEdit* event = BoxOf(kEvent);
    ASSERT_NE(event, nullptr);
    auto* field = qobject_cast<QLineEdit*>(event->Field());
    ASSERT_NE(field, nullptr);
    ASSERT_GT(field->fontMetrics().horizontalAdvance(field->text()), field->width()) << "the value is wider than its box";
    EXPECT_EQ(field->cursorPosition(), 0);
    EXPECT_LT(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), field->width() / 4)
        << "the first character is in view";
}

// A field name longer than the layout's label column shows whole: the column grows and each line's
// boxes share the rest of their span, down to 80 pixels; a name longer still is cut there. The label
// is measured where it was drawn, against the font's own advance.
TEST_F(TagEditWindowTest, LabelsShowWholeWhileTheBoxesKeepEightyPixels)
{
    LOGFONT lf{};
    lf.lfHeight = -12;
    lf.lfQuality = 6;
    std::strcpy(lf.lfFaceName, "Tahoma");
    CFont font;
    font.CreateFontIndirect(&lf);
    const QFontMetrics metrics(font.Font());
    owner.MoveWindow(0, 0, 400, 300);
    window->MoveWindow(0, 0, 300, 200);
    auto boxRect = [&](int field, int box) {
        RECT r{};
        BoxOf(field, box)->GetWindowRect(&r);
        window->ScreenToClient(&r);
        return r;
    };
    // The rightmost pixel of a line's label, left of the frame of its first box.
    auto labelEnd = [&](const QImage& image, int field) {
        const RECT box = boxRect(field, 0);
        int end = -1;
        for (int y = box.top; y < box.bottom; ++y)
            for (int x = 0; x < box.left - 3; ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) != 0xD3E0EAu)
                    end = std::max(end, x);
        return end;
    };
    const struct
    {
        std::string name;
        bool whole;
    } cases[] = {{"Exposure Program", true}, {std::string(40, 'W'), false}};
    for (const auto& c : cases) {
        tags->GetField(kEvent)->name = c.name;
        window->LoadLayout(0);
        const QImage image = window->Widget()->grab().toImage();
        const int textEnd = 4 + metrics.horizontalAdvance(QString::fromStdString(c.name));
        if (c.whole)
            EXPECT_GE(labelEnd(image, kEvent), textEnd - 4) << c.name;
        else
            EXPECT_LT(labelEnd(image, kEvent), textEnd - 40) << c.name;
        int narrowest = 1 << 20;
        for (const auto& [field, boxes] : {std::pair{kEvent, 1}, {kPeople, 2}, {kPropertyTaken, 1}, {kReadOnly, 1}}) {
            // The edit window starts 2 pixels right of its box.
            const int span = boxRect(field, boxes - 1).right - (boxRect(field, 0).left - 2);
            narrowest = std::min(narrowest, span);
            if (const char* name = tags->GetFieldName(field); name && *name) {
                EXPECT_GE(labelEnd(image, field), 0) << name;
            }
        }
        EXPECT_LE(boxRect(kPeople, 0).right, boxRect(kPeople, 1).left) << "the two boxes side by side";
        if (c.whole)
            EXPECT_GT(narrowest, 80) << c.name;
        else
            EXPECT_EQ(narrowest, 80) << c.name;
    }
}

TEST_F(TagEditWindowTest, TwoBoxLinesSplitAndJoinTheirValues)
{
    const int pair = library->AddTag(kPeople, 0xFFFF, -1, "ann & Tom");
    for (int i = 0; i < 3; ++i)
        SetValue(*library, ids[static_cast<std::size_t>(i)], kPeople, pair);
    Select({0});
    CInPlaceEdit* first = BoxOf(kPeople, 0);
    CInPlaceEdit* second = BoxOf(kPeople, 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetText(), "ann");
    EXPECT_EQ(second->GetText(), "Tom");
    first->SetText("");
    Type(second, "Tom");
    Enter(second);
    EXPECT_EQ(TagName(kPeople, Value(0, kPeople)), "Tom");
    EXPECT_EQ(first->GetText(), "Tom");
    EXPECT_EQ(second->GetText(), "");
}

// A field that can hold no more tags refuses a new value with a message naming it and the value,
// and every selected media keeps its value (a one-box and a two-box line); a value the field has
// already is still written.
TEST_F(TagEditWindowTest, AFullFieldRefusesANewValueAndChangesNothing)
{
    static std::vector<std::string> told;
    told.clear();
    const MessageBoxHook before = SetMessageBoxHook([](void*, const char* text, const char*, UINT) {
        told.emplace_back(text);
        return IDOK;
    });
    const int pair = library->AddTag(kPeople, 0xFFFF, -1, "ann & Tom");
    for (MediaId id : ids)
        SetValue(*library, id, kPeople, pair);
    // Every slot of both fields taken (the fillers unlinked: only the slots matter here).
    for (int field : {kEvent, kPeople}) {
        CTagField* f = tags->GetField(field);
        for (int slot = f->FreeSlot(); slot >= 0; slot = f->FreeSlot()) {
            auto* filler = new CTag;
            filler->name = "filler " + std::to_string(slot);
            filler->index = static_cast<std::uint16_t>(slot);
            ASSERT_EQ(f->PutTag(filler), slot);
        }
        ASSERT_EQ(library->AddTag(field, 0xFFFF, -1, "one more"), -1) << "the field is full";
    }
    const CFakeTexts texts18171{{{18171, "%s is full: %s"}}};
    Select({0, 1});
    const struct
    {
        int field;
        int box;
        const char* typed;
        int kept;
    } cases[] = {{kEvent, 0, "Brand new", beach}, {kPeople, 1, "Zoe", pair}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        told.clear();
        const int tagCount = tags->GetField(c.field)->GetTagCount();
        Type(BoxOf(c.field, c.box), c.typed);
        Enter(BoxOf(c.field, c.box));
        ASSERT_EQ(told.size(), 1u) << "the refusal is told";
        EXPECT_NE(told[0].find(c.typed), std::string::npos) << told[0];
        for (int i : {0, 1, 2})
            EXPECT_EQ(Value(i, c.field), c.kept) << "media " << i;
        EXPECT_EQ(tags->GetField(c.field)->GetTagCount(), tagCount);
    }
    // A value the field holds already needs no new tag.
    told.clear();
    Type(BoxOf(kEvent), "Hills");
    Enter(BoxOf(kEvent));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Value(0, kEvent), hills);
    EXPECT_EQ(Value(1, kEvent), hills);
    EXPECT_EQ(Value(2, kEvent), beach);
    SetMessageBoxHook(before);
}

TEST_F(TagEditWindowTest, ReadOnlyFieldsEscapeAndFocusCommitOnce)
{
    CInPlaceEdit* readOnly = BoxOf(kReadOnly);
    EXPECT_TRUE(readOnly->GetStyle() & ES_READONLY);
    const int before = Value(0, kReadOnly);
    window->CommitField(kReadOnly);
    EXPECT_EQ(Value(0, kReadOnly), before);

    // Escape puts the first selected media's value back and cancels the typing.
    CInPlaceEdit* event = BoxOf(kEvent);
    Type(event, "Somewhere");
    event->SendMessage(WM_CHAR, VK_ESCAPE, 0);
    EXPECT_EQ(event->GetText(), "Beach");
    EXPECT_EQ(event->changed, 0);

    // Enter commits, the focus leaving afterwards does not commit again.
    Type(event, "Hills");
    const int refreshes = host.refreshes;
    Enter(event);
    EXPECT_EQ(host.refreshes, refreshes + 1);
    event->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(host.refreshes, refreshes + 1);
    // Leaving a changed box commits it once.
    Type(event, "Beach");
    event->SendMessage(WM_KILLFOCUS, 0, 0);
    event->SendMessage(WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(host.refreshes, refreshes + 2);
    EXPECT_EQ(Value(0, kEvent), beach);
}

// What the program puts into a box (the selection's values, the stored value put back by Escape) is
// not typed, and Escape cancels what was: leaving the box then writes nothing over three media of
// two values, in a one-line box and in one a layout file makes more than 25 pixels high
// (multi-line). A box typed into and left is still written.
TEST_F(TagEditWindowTest, ABoxIsChangedOnlyByTheUser)
{
    for (const bool multiLine : {false, true})
    {
        SCOPED_TRACE(multiLine ? "multi-line" : "one line");
        if (multiLine)
            WriteLayout(kReadOnly, 40);
        window->LoadLayout(0);
        SetValue(*library, ids[0], kEvent, beach);
        SetValue(*library, ids[1], kEvent, beach);
        SetValue(*library, ids[2], kEvent, hills);
        Select({0, 1, 2});
        CInPlaceEdit* event = BoxOf(kEvent);
        ASSERT_NE(event, nullptr);
        ASSERT_EQ((event->GetStyle() & ES_MULTILINE) != 0, multiLine);
        EXPECT_EQ(event->GetText(), "Beach");
        EXPECT_EQ(event->changed, 0) << "the selection shown";
        event->SendMessage(WM_CHAR, VK_ESCAPE, 0);
        EXPECT_EQ(event->changed, 0) << "the stored value put back";
        event->SendMessage(WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(Value(2, kEvent), hills) << "the third media keeps its own value";

        event->SendMessage(WM_CHAR, 'x', 0);
        EXPECT_EQ(event->changed, 1);
        event->SendMessage(WM_CHAR, VK_ESCAPE, 0);
        EXPECT_EQ(event->GetText(), "Beach");
        event->SendMessage(WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(Value(2, kEvent), hills) << "typing cancelled by Escape writes nothing";

        event->SendMessage(WM_CHAR, 'x', 0);
        event->SendMessage(WM_KILLFOCUS, 0, 0);
        EXPECT_NE(Value(2, kEvent), hills) << "typing kept by leaving the box is written";
    }
}

// A caption is kept however it came into its box: typed, pasted over the old one with Ctrl+A and
// Ctrl+V, or pasted from the box's menu, and stored with Enter or by leaving the box.
TEST_F(TagEditWindowTest, ACaptionIsKeptHoweverItWasEntered)
{
    struct CNoPrompt final : ICaptionRenameOptions
    {
        SCaptionRenameChoice CaptionRenameChoice() const override { return {0, 0}; }
        void SaveCaptionRenameChoice(const SCaptionRenameChoice&) override {}
    } options;
    SetCaptionRenameOptions(&options);
    if (CTagField* title = tags->GetField(kPropertyTitle))
        title->flags |= 0x2;
    ASSERT_TRUE(tags->GetFieldFlag02(kPropertyTitle));
    WriteLayout(kPropertyTitle);
    window->LoadLayout(0);
    Select({0});
    CInPlaceEdit* caption = BoxOf(kPropertyTitle);
    ASSERT_NE(caption, nullptr);
    auto* field = qobject_cast<QLineEdit*>(caption->Field());
    ASSERT_NE(field, nullptr);
    // The key as the keyboard gives it, to the box's own field.
    const auto press = [field](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent down(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(field, &down);
        QKeyEvent up(QEvent::KeyRelease, key, modifiers, text);
        QCoreApplication::sendEvent(field, &up);
    };
    const auto typeText = [&press](const QString& text) {
        for (QChar c : text)
            press(c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_Space, Qt::NoModifier, QString(c));
    };
    const auto stored = [this] {
        std::string text;
        library->GetFieldText(ids[0], kPropertyTitle, 0, text);
        return text;
    };
    const struct
    {
        const char* way;
        const char* caption;
        std::function<void()> enter;
        bool byEnter;
    } cases[] = {
        {"typed", "Typed at sea", [&] { typeText("Typed at sea"); }, true},
        {"Ctrl+A, Ctrl+V", "Pasted by keys",
         [&] {
             QGuiApplication::clipboard()->setText("Pasted by keys");
             press(Qt::Key_A, Qt::ControlModifier);
             press(Qt::Key_V, Qt::ControlModifier);
         },
         true},
        {"Ctrl+A, Ctrl+V, focus out", "Pasted then left",
         [&] {
             QGuiApplication::clipboard()->setText("Pasted then left");
             press(Qt::Key_A, Qt::ControlModifier);
             press(Qt::Key_V, Qt::ControlModifier);
         },
         false},
        {"menu paste", "Pasted from the menu",
         [&] {
             QGuiApplication::clipboard()->setText("Pasted from the menu");
             caption->SendMessage(EM_SETSEL, 0, -1);
             caption->SendMessage(WM_PASTE, 0, 0);
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        caption->SendMessage(EM_SETSEL, 0, -1);
        c.enter();
        EXPECT_EQ(caption->GetText(), c.caption);
        if (c.byEnter)
            press(Qt::Key_Return, Qt::NoModifier, "\r");
        else
            caption->SendMessage(WM_KILLFOCUS, 0, 0);
        EXPECT_EQ(stored(), c.caption);
    }
    SetCaptionRenameOptions(nullptr);
}

// A text pasted over the 255-byte limit is stored cut at its last whole character, as a tag of a
// user field and as a caption; pasting it again for other media finds that tag, adding none.
TEST_F(TagEditWindowTest, PastedTextsOverTheLimitKeepWholeCharacters)
{
    struct CNoPrompt final : ICaptionRenameOptions
    {
        SCaptionRenameChoice CaptionRenameChoice() const override { return {0, 0}; }
        void SaveCaptionRenameChoice(const SCaptionRenameChoice&) override {}
    } options;
    SetCaptionRenameOptions(&options);
    WriteLayout(kPropertyTitle);
    window->LoadLayout(0);
    const auto paste = [](CInPlaceEdit* box, const std::string& text) {
        QGuiApplication::clipboard()->setText(QString::fromStdString(text));
        auto* field = box->Field();
        for (auto [key, modifiers] : {std::pair{Qt::Key_A, Qt::ControlModifier}, std::pair{Qt::Key_V, Qt::ControlModifier},
                                      std::pair{Qt::Key_Return, Qt::NoModifier}}) {
            QKeyEvent down(QEvent::KeyPress, key, modifiers, key == Qt::Key_Return ? "\r" : "");
            QCoreApplication::sendEvent(field, &down);
        }
    };
    for (const SUtf8CutCase& c : Utf8CutCases()) {
        SCOPED_TRACE(c.name);
        Select({0, 1});
        const int before = tags->GetField(kEvent)->GetTagCount();
        paste(BoxOf(kEvent), c.text);
        const int tag = Value(0, kEvent);
        EXPECT_EQ(TagName(kEvent, tag), c.kept);
        EXPECT_TRUE(IsValidUtf8(TagName(kEvent, tag)));
        EXPECT_EQ(Value(1, kEvent), tag);
        EXPECT_LE(tags->GetField(kEvent)->GetTagCount(), before + 1);
        Select({2});
        paste(BoxOf(kEvent), c.text);
        EXPECT_EQ(Value(2, kEvent), tag) << "pasted again: the same tag";
        EXPECT_LE(tags->GetField(kEvent)->GetTagCount(), before + 1);

        paste(BoxOf(kPropertyTitle), c.text);
        std::string caption;
        library->GetFieldText(ids[2], kPropertyTitle, 0, caption);
        EXPECT_EQ(caption, c.kept);
    }
    SetCaptionRenameOptions(nullptr);
}

TEST_F(TagEditWindowTest, DatesTagTheYearOfTheDateAsRead)
{
    CInPlaceEdit* date = BoxOf(kPropertyTaken);
    ASSERT_NE(date, nullptr);
    Type(date, "05/03/2005 10:30");
    Enter(date);
    const int year = Value(0, kYear);
    EXPECT_EQ(TagName(kYear, year), "2005");
    EXPECT_EQ(Value(1, kYear), year);
    SYSTEMTIME taken{};
    FileTimeToSystemTime(&library->GetFileInfo(ids[0])->dateTaken, &taken);
    EXPECT_EQ(taken.wYear, 2005);
    // A text that is no date writes neither the date nor a year such as "05/0".
    Type(date, "05/0");
    Enter(date);
    EXPECT_EQ(Value(0, kYear), year);
    EXPECT_EQ(tags->FindTag(kYear, "05/0", -1), -1);
    FileTimeToSystemTime(&library->GetFileInfo(ids[0])->dateTaken, &taken);
    EXPECT_EQ(taken.wYear, 2005);
}

TEST_F(TagEditWindowTest, CheckButtonsFollowCommits)
{
    const int line = window->LineOfField(kEvent);
    CGraphButton* check = window->CheckButton(line);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetCheck(), 0);
    CInPlaceEdit* event = BoxOf(kEvent);
    Type(event, "Hills");
    Enter(event);
    EXPECT_EQ(check->GetCheck(), 1);
    window->SendMessage(WM_COMMAND, 200 + static_cast<unsigned>(line), reinterpret_cast<LPARAM>(check->GetSafeHwnd()));
    EXPECT_EQ(check->GetCheck(), 0);
}

// A data folder seeded before the details, camera and music panels existed holds only the tags
// layout: the other panels come from the language's seed, and each shows its own fields.
TEST_F(TagEditWindowTest, PanelsMissingFromAnOlderDataFileComeFromTheSeed)
{
    constexpr int kArtist = 1, kCamera = 10;
    for (const auto& [field, name, flags] : {std::tuple{kArtist, "Artist", 0x2u | 0x4u}, std::tuple{kCamera, "Camera", 0x4u}})
        if (!tags->GetField(field))
            tags->AddField(name, flags, field);
        else
            tags->GetField(field)->flags = flags;
    const int nikon = library->AddTag(kCamera, 0xFFFF, -1, "Nikon D70");
    SetValue(*library, ids[0], kCamera, nikon);
    window->SetSeedLayoutFile(std::string(TAVELOR_DATA) + "/Config0/TagEdit.cfg");
    Select({0});

    const struct
    {
        int layout;
        int field;
        const char* shown;
        bool editable;
    } cases[] = {
        {0, kEvent, "Beach", true},               // the data file's own tags layout
        {1, kPropertyFileName, "p0.jpg", false},  // details: the file name
        {2, kCamera, "Nikon D70", false},         // camera: read from the picture, not typed
        {3, kArtist, "", true},                   // music
    };
    for (const auto& c : cases) {
        window->LoadLayout(c.layout);
        ASSERT_GE(window->LineOfField(c.field), 0) << c.layout;
        CInPlaceEdit* box = BoxOf(c.field);
        EXPECT_EQ(box->GetText(), c.shown) << c.layout;
        EXPECT_EQ((box->GetStyle() & ES_READONLY) == 0, c.editable) << c.layout;
    }
    // The music panel writes what is typed.
    CInPlaceEdit* artist = BoxOf(kArtist);
    Type(artist, "Nina Simone");
    Enter(artist);
    EXPECT_EQ(TagName(kArtist, Value(0, kArtist)), "Nina Simone");
    // Back to the data file's layout: its four lines, not the seed's.
    window->LoadLayout(0);
    EXPECT_EQ(window->LineCount(), 4);
}

// A music layout without lines anywhere takes one row per field the tag table marks for editing.
TEST_F(TagEditWindowTest, MusicLayoutWithoutLinesTakesTheAutomaticRows)
{
    tags->GetField(kPeople)->flags |= 0x200;
    window->LoadLayout(3);
    EXPECT_EQ(window->LineCount(), 1);
    EXPECT_GE(window->LineOfField(kPeople), 0);
}

} // namespace
