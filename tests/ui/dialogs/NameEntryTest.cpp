#include "Main/ui/controls/NameEdits.h"
#include "Main/ui/dialogs/NameEntryServices.h"
#include "Main/ui/dialogs/NameInputDlg.h"
#include "Main/ui/dialogs/NameTemplateDlg.h"
#include "Main/ui/dialogs/RenameDlg.h"
#include "Platform/ui/controls/EditControl.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string>& g_messages = CEnglishDialogScope::Messages();

std::string Text(UINT id) { return CEnglishDialogScope::Text(id); }

// The selected media files of a list, renamed as the library browser renames them: every new path is
// checked before any file moves, and a path that is already taken refuses the whole renaming.
class CFolderRenamer : public IBatchRenamer
{
public:
    std::vector<std::string> selected;
    struct Call
    {
        std::string text;
        char marker;
        int start, digits, alsoSetTitle;
    };
    std::vector<Call> calls;
    int answer = -1; // -1: rename; otherwise answer this without renaming

    int BatchRename(const char* text, char marker, int start, int digits, int alsoSetTitle) override
    {
        calls.push_back({text, marker, start, digits, alsoSetTitle});
        if (answer >= 0)
            return answer;
        const std::string pattern = text;
        const std::size_t at = pattern.find(marker);
        if (at == std::string::npos && selected.size() > 1)
            return 0;
        std::vector<std::string> targets;
        int n = start;
        for (const std::string& path : selected) {
            const std::filesystem::path p(path);
            std::string name = pattern;
            if (at != std::string::npos) {
                char number[32];
                std::snprintf(number, sizeof number, "%0*d", digits, n++);
                name = pattern.substr(0, at) + number + pattern.substr(at + 1);
            }
            const std::string target = (p.parent_path() / (name + p.extension().string())).string();
            if (std::filesystem::exists(target))
                return 0;
            targets.push_back(target);
        }
        for (std::size_t i = 0; i < selected.size(); ++i) {
            std::filesystem::rename(selected[i], targets[i]);
            selected[i] = targets[i];
        }
        return 1;
    }
    int RenameCount() const override { return static_cast<int>(selected.size()); }
};

// The library and the frame as the name dialogs see them: tags by field, the event field, the
// right pane's list and the navigation pane's place.
class CFakeServices : public INameEntryServices
{
public:
    std::map<int, std::vector<std::string>> tags;
    CFolderRenamer* list = nullptr;
    RECT pane{0, 0, 0, 0};

    int FindTag(int field, const char* name, int) const override
    {
        auto it = tags.find(field);
        if (it != tags.end())
            for (std::size_t i = 0; i < it->second.size(); ++i)
                if (QString::fromStdString(it->second[i]).compare(QString::fromUtf8(name), Qt::CaseInsensitive) == 0)
                    return static_cast<int>(i);
        return 0xFFFF;
    }
    int EventField() const override { return 3; }
    IBatchRenamer* RightPaneList() override { return list; }
    bool NavigationPaneRect(RECT* rect) const override
    {
        if (pane.right <= pane.left)
            return false;
        *rect = pane;
        return true;
    }
};

struct NameEntryFixture : ::testing::Test
{
    CEnglishDialogScope english;
    CFakeServices services;
    CFolderRenamer renamer;
    CTempFolder folder;

    void SetUp() override
    {
        services.list = &renamer;
        SetNameEntryServices(&services);
    }
    void TearDown() override { SetNameEntryServices(nullptr); }
    void Select(std::initializer_list<const char*> names)
    {
        for (const char* name : names)
            renamer.selected.push_back(folder.Put(name, name));
    }
};

// Runs `act` inside the dialog's modal loop and answers DoModal's result.
int RunModal(CDialog& dialog, std::function<void()> act)
{
    QTimer::singleShot(0, [act] { act(); });
    return dialog.DoModal();
}

CEdit* Edit(CDialog& dialog, UINT id) { return dynamic_cast<CEdit*>(dialog.GetDlgItem(id)); }
QLineEdit* Field(CDialog& dialog, UINT id) { return qobject_cast<QLineEdit*>(Edit(dialog, id)->Field()); }

void Press(CDialog& dialog, UINT id) { dialog.SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<int>(id), BN_CLICKED), 0); }

// A number edit whose bounds come from this owner.
struct SRange : INumberRangeOwner
{
    int low = 0, high = 10000000;
    int Minimum() const override { return low; }
    int Maximum() const override { return high; }
};

} // namespace

// The templates hold the controls the dialogs bind.
TEST_F(NameEntryFixture, TemplatesHaveTheirControls)
{
    const std::vector<std::pair<UINT, std::vector<UINT>>> wanted = {
        {IDD_RENAME, {kRenameNameId, kRenameLabelId, 1, 2}},
        {IDD_NAME_TEMPLATE, {kTemplateNameId, kTemplateNumberId, kTemplateSpinId, 2244, 2242, 2241, 1, 2}},
        {IDD_NAME_INPUT, {kNameInputEditId, 1, 2}},
    };
    for (const auto& [dialog, ids] : wanted) {
        const SDialogTemplate* found = FindDialogTemplate(english.Module(), dialog);
        ASSERT_NE(found, nullptr) << dialog;
        for (UINT id : ids)
            EXPECT_NE(found->FindItem(id), nullptr) << dialog << " " << id;
    }
    EXPECT_EQ(FindDialogTemplate(english.Module(), IDD_NAME_TEMPLATE)->FindItem(kTemplateNumberId)->style & ES_NUMBER,
              ES_NUMBER);
}

// None of the nine characters a file name cannot hold gets into the name edits, and the template
// edit takes one "#" only (a text set by the program may still hold more).
TEST_F(NameEntryFixture, RefusedCharacters)
{
    Select({"a.jpg"});
    CRenameDlg rename(&renamer, "a");
    RunModal(rename, [&] {
        Field(rename, kRenameNameId)->clear();
        QTest::keyClicks(Field(rename, kRenameNameId), "x\\/:*?\"<>|y");
        EXPECT_EQ(Edit(rename, kRenameNameId)->GetText(), "xy");
        Press(rename, IDCANCEL);
    });
    CNameTemplateDlg numbered(nullptr, "Holiday", 0);
    RunModal(numbered, [&] {
        EXPECT_EQ(Edit(numbered, kTemplateNameId)->GetText(), "Holiday#");
        QTest::keyClick(Field(numbered, kTemplateNameId), Qt::Key_End);
        QTest::keyClicks(Field(numbered, kTemplateNameId), "#<_#");
        EXPECT_EQ(Edit(numbered, kTemplateNameId)->GetText(), "Holiday#_");
        Edit(numbered, kTemplateNameId)->SetText("a##");
        EXPECT_EQ(Edit(numbered, kTemplateNameId)->GetText(), "a##");
        Press(numbered, IDCANCEL);
    });
    EXPECT_TRUE(renamer.calls.empty());
    CNameTemplateDlg plain(nullptr, nullptr, 0);
    EXPECT_EQ(plain.Template(), "pTemplate#");
}

// A template and start text 007 rename three files to Trip007, Trip008 and Trip009 with their own
// extensions, in one renaming that closes the dialog, after the box said it renames three; 7 counts
// without zeros.
TEST_F(NameEntryFixture, NumberedRenameOfAFolder)
{
    Select({"a.jpg", "b.png", "c.jpg"});
    CNameTemplateDlg dialog(nullptr, "Trip", 0);
    const int result = RunModal(dialog, [&] {
        // The box says how many files the list renames before any is.
        CWnd* count = dialog.GetDlgItem(kTemplateCountId);
        ASSERT_NE(count, nullptr);
        EXPECT_EQ(count->GetWindowText(), "Files to rename: 3");
        EXPECT_EQ(Edit(dialog, kTemplateNumberId)->GetText(), "0");
        // The up-down control steps the start number it stands beside.
        auto* spin = dynamic_cast<CSpinButtonCtrl*>(dialog.GetDlgItem(kTemplateSpinId));
        ASSERT_NE(spin, nullptr);
        spin->Step(1);
        spin->Step(1);
        EXPECT_EQ(Edit(dialog, kTemplateNumberId)->GetText(), "2");
        spin->Step(-1);
        spin->Step(-1);
        spin->Step(-1);
        EXPECT_EQ(Edit(dialog, kTemplateNumberId)->GetText(), "0") << "not below the minimum";
        Edit(dialog, kTemplateNumberId)->SetText("007");
        Press(dialog, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    ASSERT_EQ(renamer.calls.size(), 1u);
    EXPECT_EQ(renamer.calls[0].marker, '#');
    EXPECT_EQ(renamer.calls[0].start, 7);
    EXPECT_EQ(renamer.calls[0].digits, 3);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Trip007.jpg", "Trip008.png", "Trip009.jpg"}));

    CNameTemplateDlg again(nullptr, "Trip", 0);
    RunModal(again, [&] {
        Edit(again, kTemplateNumberId)->SetText("7");
        Press(again, IDOK);
    });
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Trip7.jpg", "Trip8.png", "Trip9.jpg"}));
}

// Nothing is renamed until the start number and the template are right: a start number out of
// range and a template without "#" are refused with their messages and the dialog stays open; the
// renaming then runs once and closes the dialog.
TEST_F(NameEntryFixture, ChecksComeBeforeTheRenaming)
{
    Select({"a.jpg", "b.jpg"});
    CNameTemplateDlg dialog(nullptr, "Trip", 0);
    const int result = RunModal(dialog, [&] {
        Edit(dialog, kTemplateNumberId)->SetText("-5");
        Press(dialog, IDOK);
        EXPECT_TRUE(renamer.calls.empty());
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0], "The start number must be between 0 and 10000000.");
        Edit(dialog, kTemplateNumberId)->SetText("1");
        Edit(dialog, kTemplateNameId)->SetText("Trip");
        Press(dialog, IDOK);
        EXPECT_TRUE(renamer.calls.empty());
        ASSERT_EQ(g_messages.size(), 2u);
        EXPECT_EQ(g_messages[1], Text(kNoCounterMarkTextId));
        EXPECT_TRUE(dialog.IsInModalLoop());
        Edit(dialog, kTemplateNameId)->SetText("Trip#");
        Press(dialog, IDOK);
        EXPECT_FALSE(dialog.IsInModalLoop());
        Press(dialog, IDOK); // a second press after the end changes nothing
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(renamer.calls.size(), 1u);
    EXPECT_EQ(dialog.StartNumber(), 1);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"Trip1.jpg", "Trip2.jpg"}));
}

// A renaming the list refuses keeps the dialog open, unless the titles are being set as well.
TEST_F(NameEntryFixture, RefusedRenaming)
{
    renamer.answer = 0;
    CNameTemplateDlg dialog(nullptr, "Trip", 0);
    RunModal(dialog, [&] {
        Press(dialog, IDOK);
        EXPECT_TRUE(dialog.IsInModalLoop());
        Press(dialog, IDCANCEL);
    });
    CNameTemplateDlg titles(nullptr, "Caption", 1);
    EXPECT_EQ(RunModal(titles, [&] { Press(titles, IDOK); }), IDOK);
    ASSERT_EQ(renamer.calls.size(), 2u);
    EXPECT_EQ(renamer.calls[1].alsoSetTitle, 1);
}

// After a keystroke the start number is put back inside the owner's range; 0 typed into an empty box
// stays; without an owner nothing is changed.
TEST_F(NameEntryFixture, NumberRangeEdit)
{
    CWnd parent;
    ASSERT_TRUE(parent.Create("numbers", WS_VISIBLE, RECT{0, 0, 200, 60}, nullptr));
    SRange range;
    range.low = 5;
    range.high = 50;
    CNumberRangeEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | ES_NUMBER, RECT{10, 10, 100, 30}, &parent, 1));
    auto* field = qobject_cast<QLineEdit*>(edit.Field());
    QTest::keyClicks(field, "7");
    EXPECT_EQ(edit.GetText(), "7") << "no owner yet";
    edit.owner = &range;
    QTest::keyClicks(field, "0");
    EXPECT_EQ(edit.GetText(), "50");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetText(), "5");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(edit.GetText(), "5") << "empty reads 0, below the minimum";
    EXPECT_EQ(edit.GetWindowNumber(), 5);
    EXPECT_EQ(edit.textLength, 1);
    range.low = 0;
    edit.SetText("");
    QTest::keyClicks(field, "0");
    EXPECT_EQ(edit.GetText(), "0");
    EXPECT_EQ(SetWindowNumber(&edit, 42), 42);
    EXPECT_EQ(edit.GetText(), "42");
    parent.DestroyWindow();
}

// One file: the typed name with the file's own extension; a blank name is refused before anything is
// renamed; a refused renaming keeps the dialog open.
TEST_F(NameEntryFixture, RenameOneFile)
{
    Select({"old.jpg"});
    CRenameDlg blank(&renamer, "old");
    RunModal(blank, [&] {
        EXPECT_EQ(Edit(blank, kRenameNameId)->GetText(), "old");
        EXPECT_TRUE(Field(blank, kRenameNameId)->hasSelectedText());
        Edit(blank, kRenameNameId)->SetText("   ");
        Press(blank, IDOK);
        EXPECT_TRUE(blank.IsInModalLoop());
        Edit(blank, kRenameNameId)->SetText("new");
        Press(blank, IDOK);
    });
    ASSERT_EQ(renamer.calls.size(), 1u);
    EXPECT_EQ(renamer.calls[0].marker, '?');
    EXPECT_EQ(g_messages, std::vector<std::string>{Text(kEmptyNameTextId)});
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"new.jpg"});

    folder.Put("taken.jpg", "x");
    CRenameDlg taken(&renamer, "new");
    RunModal(taken, [&] {
        Edit(taken, kRenameNameId)->SetText("taken");
        Press(taken, IDOK);
        EXPECT_TRUE(taken.IsInModalLoop());
        Press(taken, IDCANCEL);
    });
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"new.jpg", "taken.jpg"}));
    EXPECT_EQ(CRenameDlg(nullptr, nullptr).Name(), "oldfile");
}

// A new tag name: empty or blank names and names the field has already (in any case) are refused;
// the edited tag's own name is allowed; the name is trimmed. Renaming allows a taken name.
TEST_F(NameEntryFixture, TagNames)
{
    services.tags[3] = {"Birthday", "Trip"};
    services.tags[4] = {"Beach"};
    CNameInputDlg add(nullptr);
    EXPECT_EQ(add.field, 3) << "the event field by default";
    const int result = RunModal(add, [&] {
        Press(add, IDOK);
        Edit(add, kNameInputEditId)->SetText("   ");
        Press(add, IDOK);
        Edit(add, kNameInputEditId)->SetText(" trip ");
        Press(add, IDOK);
        EXPECT_TRUE(add.IsInModalLoop());
        Edit(add, kNameInputEditId)->SetText("  Beach  ");
        Press(add, IDOK);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(add.name, "Beach");
    EXPECT_EQ(g_messages, (std::vector<std::string>{Text(kEmptyTagNameTextId), Text(kEmptyTagNameTextId),
                                                    Text(kDuplicateTagNameTextId)}));

    CNameInputDlg same(nullptr);
    same.editedTag = 1;
    EXPECT_EQ(RunModal(same, [&] {
                  Edit(same, kNameInputEditId)->SetText("TRIP");
                  Press(same, IDOK);
              }),
              IDOK);

    g_messages.clear();
    services.pane = RECT{100, 100, 700, 500};
    CNameInputDlg rename(nullptr);
    rename.mode = CNameInputDlg::modeRename;
    rename.currentName = "Trip";
    EXPECT_EQ(RunModal(rename, [&] {
                  EXPECT_EQ(rename.GetWindowText(), Text(kRenameTagCaptionTextId));
                  EXPECT_EQ(Edit(rename, kNameInputEditId)->GetText(), "Trip");
                  RECT r;
                  rename.GetWindowRect(&r);
                  EXPECT_NEAR((r.left + r.right) / 2, 400, 1) << "centred on the pane";
                  EXPECT_NEAR((r.top + r.bottom) / 2, 300, 1);
                  Edit(rename, kNameInputEditId)->SetText("");
                  Press(rename, IDOK);
                  Edit(rename, kNameInputEditId)->SetText("birthday");
                  Press(rename, IDOK);
              }),
              IDOK);
    EXPECT_EQ(rename.name, "birthday");
    EXPECT_EQ(g_messages, std::vector<std::string>{Text(kEmptyTagRenameTextId)});

    // Without a tag table no new name is unique.
    SetNameEntryServices(nullptr);
    CNameInputDlg alone(nullptr);
    RunModal(alone, [&] {
        Edit(alone, kNameInputEditId)->SetText("New");
        Press(alone, IDOK);
        EXPECT_TRUE(alone.IsInModalLoop());
        Press(alone, IDCANCEL);
    });
}
