/*
 * Checks the slideshow's options: the limits of a slide's duration, the transition, text and music
 * choices of the option pane, and captions made from field values. Some tests run a whole show
 * through SOptionShow, send it the button commands a user would cause, and then read the result
 * from the show, its sequence and Main.cfg. Others put a pane on a bare popup window and work it
 * alone. Settings and album files have to be written before the window or pane that reads them is
 * made. The skin folder, message box hook, file dialog hook and measuring function are shared by
 * the whole process, so what a test sets there is set back at its end.
 */
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/clips/TransitionClip.h"
#include "Main/sequence/slideshow/EnjoyOptionPane.h"
#include "Main/sequence/slideshow/EnjoyWnd.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphList.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace {

// Answers each message box with IDOK, so that a question raised during a test does not wait for a
// user.
int AnswerYes(void*, const char*, const char*, UINT) { return IDOK; }

// A show of `pictures` small JPEG files (ids 0 ...) on an 800 x 600 screen, its settings in a
// folder of its own.
struct SOptionShow
{
    // Declared first and therefore destroyed last, after the window whose settings and pictures
    // lie in it.
    CTempFolder folder;
    std::vector<SSlideSource> media;
    std::unique_ptr<CEnjoyWnd> wnd;
    CWnd frame;
    MessageBoxHook previous;

    // Prepares a show without starting it. The settings text becomes Main.cfg as it stands, and an
    // empty text writes no file, so the show then begins with its defaults.
    explicit SOptionShow(int pictures, const std::string& settings = "")
    {
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
        previous = SetMessageBoxHook(&AnswerYes);
        frame.Create("", WS_POPUP, RECT{0, 0, 100, 100}, nullptr);
        for (int i = 0; i < pictures; ++i) {
            // The first component sets the pictures apart: 0, 30, 60, 90 for four of them. From
            // the tenth picture on (30 * 9 = 270) the cast would wrap.
            const SRgbColor colour{static_cast<std::uint8_t>(30 * i), 90, 160};
            auto picture = CRasterImage::CreateFilled(64, 48, 24, &colour);
            const std::string path = folder.Path("p" + std::to_string(i) + ".jpg");
            SaveJpeg(picture.get(), path.c_str(), 90);
            media.push_back(SSlideSource{i, path, eMediaPicture, false});
        }
        if (!settings.empty()) {
            std::FILE* f = std::fopen(folder.Path("Main.cfg").c_str(), "wb");
            std::fputs(settings.c_str(), f);
            std::fclose(f);
        }
        wnd = std::make_unique<CEnjoyWnd>();
        // A fixed screen size keeps the show independent of the machine the test runs on.
        wnd->screenWidth = 800;
        wnd->screenHeight = 600;
        // No bus answers at this path, so the show cannot reach the screen saver of the desktop
        // running the test.
        wnd->screenSaverBus = "unix:path=/nonexistent/bus";
        wnd->settingsPath = folder.Path("Main.cfg");
        wnd->audioAlbumPath = folder.Path("AudioAlbum.cfg");
        // The option command then returns while the pane is still open, which lets a test go on
        // and send the pane its own commands.
        wnd->modalOptions = false;
    }
    ~SOptionShow()
    {
        // The window goes first, while the frame, the hook and the skin folder it was started with
        // are still in place.
        wnd.reset();
        frame.DestroyWindow();
        SetMessageBoxHook(previous);
        SetSkinLayoutFolder(nullptr);
    }
    // Reads the value from the file and not from the show, so it tells what has really been
    // written. A missing key gives an empty string.
    std::string Setting(const char* key)
    {
        std::string value;
        GetPrivateProfileString("Enjoy", key, "", value, folder.Path("Main.cfg").c_str());
        return value;
    }
    // False for a disabled button, and also when the bar's layout has no graph button with this
    // id.
    bool Enabled(UINT id) const
    {
        auto* button = dynamic_cast<CGraphButton*>(wnd->layout.FindControlById(static_cast<int>(id)));
        return button && button->IsWindowEnabled();
    }
};

// A sequence whose media have field values of a table.
struct SFieldTable
{
    // The key is the medium's id and the field's id. A pair that is not in the table reads as an
    // empty string, just like a value stored empty.
    std::map<std::pair<MediaId, int>, std::string> values;
    std::string operator()(MediaId id, int field) const
    {
        auto it = values.find({id, field});
        return it == values.end() ? std::string() : it->second;
    }
};

} // namespace

TEST(EnjoyOptions, DurationsFromTheSettingsAndTheirLimits)
{
    // An ordinary show raises 0 and 2 to 3 and lowers 25 to 20. An import show has its lower limit
    // at 1, so there 2 stays 2 while 0 becomes 1, and 21 still becomes 20.
    struct
    {
        int stored;
        bool importShow;
        int expected;
    } const reads[] = {{0, false, 3}, {2, false, 3}, {7, false, 7}, {25, false, 20}, {0, true, 1},
                       {2, true, 2},  {21, true, 20}};
    for (const auto& r : reads)
        EXPECT_EQ(NormaliseShowDuration(r.stored, r.importShow), r.expected) << r.stored << " " << r.importShow;
    // The three second minimum belongs to transitions in an ordinary show; without transitions, or
    // in an import show even with them, it is one second.
    EXPECT_EQ(MinimumShowDuration(true, false), 3);
    EXPECT_EQ(MinimumShowDuration(false, false), 1);
    EXPECT_EQ(MinimumShowDuration(true, true), 1);
}

// The bar's buttons at the limits: with transitions the shortest is 3 s, in a plain show 1 s,
// and 20 s is the longest either way. Every transition keeps its second where the pictures it
// joins overlap.
TEST(EnjoyOptions, DurationButtonsStopAtTheLimits)
{
    // Four seconds is one step above the limit with transitions, so the first Shorter takes effect
    // and the second must not.
    SOptionShow show(4, "[Enjoy]\nTransitionNodes=20,\nDuration=4\n");
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 1));
    ASSERT_TRUE(show.wnd->GetSequence()->HasTransitions());
    // Each transition must start together with its next picture and end together with its previous
    // one. With 4000 ms pictures from 0, the second picture and the transition start at 3000 and
    // both the transition and the first picture end at 4000. A change of duration has to move the
    // starts as well as the lengths to keep this.
    const auto expectTransitions = [&](const char* when) {
        SCOPED_TRACE(when);
        CClipList* transitions = show.wnd->GetSequence()->GetTrack(kTransitionTrack);
        ASSERT_NE(transitions, nullptr);
        // Four pictures meet at three places. More entries are allowed, because a transition may
        // lack a neighbour on one side; for such a one the length alone is checked.
        ASSERT_GE(transitions->GetCount(), 3);
        for (const auto& c : *transitions) {
            const auto* t = static_cast<const CTransitionClip*>(c.get());
            EXPECT_EQ(t->length, 1000u);
            if (t->prev && t->next) {
                EXPECT_EQ(t->start, t->next->start);
                EXPECT_EQ(t->prev->start + t->prev->length, t->next->start + t->length);
            }
        }
    };
    EXPECT_EQ(show.wnd->GetDuration(), 4);
    expectTransitions("at the start");
    show.wnd->SendMessage(WM_COMMAND, kEnjoyShorterButton, 0);
    EXPECT_EQ(show.wnd->GetDuration(), 3);
    EXPECT_FALSE(show.Enabled(kEnjoyShorterButton));
    // Sends the command directly although the button is disabled, so the command itself has to
    // keep the limit.
    show.wnd->SendMessage(WM_COMMAND, kEnjoyShorterButton, 0);
    EXPECT_EQ(show.wnd->GetDuration(), 3);
    // The pictures follow the new length.
    EXPECT_EQ(show.wnd->GetSequence()->GetClip(kMainTrack, 1)->length, 3000u);
    expectTransitions("after Shorter");
    show.wnd->SendMessage(WM_COMMAND, kEnjoyLongerButton, 0);
    EXPECT_EQ(show.wnd->GetSequence()->GetClip(kMainTrack, 2)->length, 4000u);
    expectTransitions("after Longer");
    // Returns to 3 s, where Shorter was disabled, so that finding it enabled below comes from the
    // plain show's lower limit.
    show.wnd->SendMessage(WM_COMMAND, kEnjoyShorterButton, 0);

    // This command is a switch: sent once it takes the transitions off, sent again further down it
    // puts them back.
    show.wnd->SendMessage(WM_COMMAND, kEnjoyPlainButton, 0);
    EXPECT_TRUE(show.wnd->IsPlain());
    EXPECT_FALSE(show.wnd->GetSequence()->HasTransitions());
    EXPECT_TRUE(show.Enabled(kEnjoyShorterButton));
    // From 3 s two of the five presses reach 1 s and the other three must change nothing.
    for (int i = 0; i < 5; ++i)
        show.wnd->SendMessage(WM_COMMAND, kEnjoyShorterButton, 0);
    EXPECT_EQ(show.wnd->GetDuration(), 1);
    EXPECT_FALSE(show.Enabled(kEnjoyShorterButton));
    // From 1 s nineteen presses reach 20 s and the remaining six must change nothing.
    for (int i = 0; i < 25; ++i)
        show.wnd->SendMessage(WM_COMMAND, kEnjoyLongerButton, 0);
    EXPECT_EQ(show.wnd->GetDuration(), 20);
    EXPECT_FALSE(show.Enabled(kEnjoyLongerButton));
    EXPECT_EQ(show.wnd->GetSequence()->GetClip(kMainTrack, 0)->length, 20000u);

    // Back from the plain show: the transitions return and the length stays.
    show.wnd->SendMessage(WM_COMMAND, kEnjoyPlainButton, 0);
    EXPECT_TRUE(show.wnd->GetSequence()->HasTransitions());
    show.wnd->Exit();
    // Runs what the exit may have left in the message queue before the settings file is read.
    DispatchPendingMessages();
    EXPECT_EQ(show.Setting("Duration"), "20");
}

// Cancel leaves every mark as it was; the checks of a closed pane are kept in Main.cfg.
TEST(EnjoyOptions, CancelRestoresAndSettingsAreKept)
{
    // The transitions are numbered 0 to 58, so 500 and -2 name none of them and are dropped on
    // reading, while 3 and 7 stay.
    SOptionShow show(3, "[Enjoy]\nTransitionNodes=3,7,500,-2,\nDisplaySize=0\n");
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 1));
    CEnjoyOptionPane* pane = show.wnd->GetOptionPane();
    ASSERT_NE(pane, nullptr);
    // The pane object already holds the choices from the settings here, before its window has ever
    // been opened.
    EXPECT_EQ(pane->GetCheckedTransitions(), (std::vector<int>{3, 7}));
    EXPECT_EQ(show.wnd->GetDisplaySize(), 0);

    show.wnd->SendMessage(WM_COMMAND, kEnjoyOptionButton, 0);
    ASSERT_TRUE(pane->GetSafeHwnd());
    EXPECT_EQ(pane->CurrentTab(), kOptionTransitionTab);
    // The show's window is disabled as long as the pane is open, even though the pane does not run
    // modally here.
    EXPECT_FALSE(show.wnd->IsWindowEnabled());
    // Rows count from 0 and match the transition numbers: row 0 is added and row 3 taken out,
    // which turns 3,7 into 0,7.
    pane->SetRowChecked(0, true);
    pane->SetRowChecked(3, false);
    EXPECT_EQ(pane->GetCheckedTransitions(), (std::vector<int>{0, 7}));
    pane->SendMessage(WM_COMMAND, kOptionCancel, 0);
    // Closing destroys the pane's window but not the pane object, so the pointer stays usable and
    // the same pane is opened again below.
    EXPECT_FALSE(pane->GetSafeHwnd());
    EXPECT_TRUE(show.wnd->IsWindowEnabled());
    EXPECT_EQ(pane->GetCheckedTransitions(), (std::vector<int>{3, 7}));

    // Check all, then OK: every transition is kept for the next show.
    show.wnd->SendMessage(WM_COMMAND, kEnjoyOptionButton, 0);
    pane->SendMessage(WM_COMMAND, kOptionSelectAll, 0);
    pane->SendMessage(WM_COMMAND, kOptionOk, 0);
    EXPECT_EQ(pane->GetCheckedTransitions().size(), 59u);
    show.wnd->Exit();
    DispatchPendingMessages();
    const std::string nodes = show.Setting("TransitionNodes");
    EXPECT_EQ(nodes.substr(0, 6), "0,1,2,");
    // The stored list ends with a comma after its last number, so its last three characters are
    // the final transition, 58, and that comma.
    EXPECT_EQ(nodes.substr(nodes.size() - 3), "58,");
    EXPECT_EQ(show.Setting("DisplaySize"), "0");
}

// Escape closes the option pane as Cancel does, from the pane and from its list of rows; the show
// goes on.
TEST(EnjoyOptions, EscapeClosesThePaneAsCancel)
{
    SOptionShow show(3, "[Enjoy]\nTransitionNodes=3,7,\n");
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 1));
    CEnjoyOptionPane* pane = show.wnd->GetOptionPane();
    ASSERT_NE(pane, nullptr);
    // The second round opens the same pane again and relies on the first having put the marks back
    // to 3 and 7.
    for (bool fromList : {false, true}) {
        SCOPED_TRACE(fromList ? "from the list" : "from the pane");
        show.wnd->SendMessage(WM_COMMAND, kEnjoyOptionButton, 0);
        ASSERT_TRUE(pane->GetSafeHwnd());
        pane->SetRowChecked(0, true);
        // The list is asked for after the pane was opened, and the key goes to the list itself to
        // show that Escape also works when the list receives it.
        CWnd* target = fromList ? static_cast<CWnd*>(pane->List()) : pane;
        ASSERT_NE(target, nullptr);
        target->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
        DispatchPendingMessages();
        EXPECT_FALSE(pane->GetSafeHwnd());
        EXPECT_TRUE(show.wnd->IsWindowEnabled());
        EXPECT_EQ(pane->GetCheckedTransitions(), (std::vector<int>{3, 7}));
        EXPECT_TRUE(show.wnd->GetSafeHwnd()) << "the show goes on";
    }
    show.wnd->Exit();
    DispatchPendingMessages();
}

// OK in a plain show, without any change, still puts the transitions on and ends the plain show.
TEST(EnjoyOptions, OkEndsAPlainShow)
{
    // A transition is checked in the settings, yet the last argument 0 starts the show plain; OK
    // then has this choice to apply.
    SOptionShow show(3, "[Enjoy]\nTransitionNodes=20,\n");
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 0));
    EXPECT_TRUE(show.wnd->IsPlain());
    EXPECT_FALSE(show.wnd->GetSequence()->HasTransitions());
    show.wnd->SendMessage(WM_COMMAND, kEnjoyOptionButton, 0);
    CEnjoyOptionPane* pane = show.wnd->GetOptionPane();
    ASSERT_TRUE(pane->GetSafeHwnd());
    pane->SendMessage(WM_COMMAND, kOptionOk, 0);
    EXPECT_FALSE(show.wnd->IsPlain());
    EXPECT_TRUE(show.wnd->GetSequence()->HasTransitions());
}

// Captions from the field table: the values of the checked fields in their order, each cut at 32
// characters (a multi-byte character is never cut in two) and ended by a line feed; empty values
// add nothing and a slide without any value gets no caption.
TEST(EnjoyOptions, CaptionsFromFields)
{
    SOptionShow show(4);
    ASSERT_TRUE(show.wnd->StartShow(&show.frame, show.media, 0, 0));
    CEnjoySequence& sequence = *show.wnd->GetSequence();
    SFieldTable table;
    table.values[{0, kPropertyTitle}] = "Beach";
    table.values[{0, 3}] = "Anna";
    // Forty characters, eight over the limit: 32 of them and the line feed remain.
    table.values[{1, kPropertyTitle}] = std::string(40, 'x');
    table.values[{2, 3}] = "";
    // The é takes two bytes, so a cut after 32 bytes would leave half of it. Counted in characters
    // it still fits, and the caption keeps 33 bytes and the line feed.
    table.values[{3, kPropertyTitle}] = std::string(31, 'a') + "\xC3\xA9" + "tail"; // é is the 32nd character
    // The result counts the slides that got a caption: 0, 1 and 3. Slide 2 has one value and it is
    // empty. The table is passed by reference, not copied.
    const int attached = AttachFieldCaptions(sequence, {kPropertyTitle, 3}, std::cref(table));
    EXPECT_EQ(attached, 3);
    struct
    {
        int slide;
        const char* text; // null: no caption
    } const expected[] = {{0, "Beach\nAnna\n"}, {2, nullptr}};
    for (const auto& e : expected) {
        CEffectHandle* caption = sequence.GetClipCaption(e.slide);
        if (!e.text) {
            EXPECT_EQ(caption, nullptr) << e.slide;
            continue;
        }
        ASSERT_NE(caption, nullptr) << e.slide;
        EXPECT_STREQ(caption->GetText(0), e.text);
    }
    ASSERT_NE(sequence.GetClipCaption(1), nullptr);
    EXPECT_EQ(std::string(sequence.GetClipCaption(1)->GetText(0)), std::string(32, 'x') + "\n");
    ASSERT_NE(sequence.GetClipCaption(3), nullptr);
    EXPECT_EQ(std::string(sequence.GetClipCaption(3)->GetText(0)), std::string(31, 'a') + "\xC3\xA9\n");
    // Made again: the old captions go first.
    table.values.clear();
    // With no values left nothing is attached, yet the caption of slide 0 must be gone: the old
    // ones are removed even when no new one follows.
    EXPECT_EQ(AttachFieldCaptions(sequence, {kPropertyTitle}, std::cref(table)), 0);
    EXPECT_EQ(sequence.GetClipCaption(0), nullptr);
}

// The caption fields are kept as field ids: a field that is no longer offered is dropped instead
// of shifting the choice onto another row.
TEST(EnjoyOptions, CheckedFieldsAreFieldIds)
{
    // Offers a fixed choice of three fields, whose ids differ from their row numbers, so that a
    // mix-up of id and row would show.
    class CTestPane : public CEnjoyOptionPane
    {
    public:
        using CEnjoyOptionPane::CEnjoyOptionPane;
        std::vector<int> ListFields() override { return {2, 5, kPropertyTitle}; }
        std::string FieldName(int field) override { return "Field " + std::to_string(field); }
    };
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    CTempFolder folder;
    const std::string cfg = folder.Path("Main.cfg");
    // Fields 4 and 1 are not offered and 268 stands here twice, which tests both the dropping of
    // unknown fields and of repeats.
    WritePrivateProfileString("Enjoy", "CheckedFields", "268,4,1,2,268,", cfg.c_str());
    CWnd owner;
    owner.Create("", WS_POPUP, RECT{0, 0, 400, 500}, nullptr);
    {
        CTestPane pane(nullptr, cfg, folder.Path("AudioAlbum.cfg"), false);
        ASSERT_TRUE(pane.CreateAt(&owner, WS_POPUP, 0, 0, -1, -1));
        // Before any change the fields keep the order of the stored text: the title, which is 268,
        // and then 2.
        EXPECT_EQ(pane.CheckedFields(), (std::vector<int>{kPropertyTitle, 2}));
        pane.SendMessage(WM_COMMAND, kOptionTextTab, 0);
        ASSERT_NE(pane.List(), nullptr);
        EXPECT_EQ(pane.List()->GetItemCount(), 3);
        EXPECT_TRUE(pane.List()->GetCheck(0));
        EXPECT_FALSE(pane.List()->GetCheck(1));
        // Row 1 is field 5, the one row of the three that is still unchecked.
        pane.SetRowChecked(1, true);
        pane.SendMessage(WM_COMMAND, kOptionOk, 0);
        EXPECT_FALSE(pane.GetSafeHwnd());
    }
    std::string stored;
    GetPrivateProfileString("Enjoy", "CheckedFields", "", stored, cfg.c_str());
    // After OK the list follows the order of the rows, so 2 comes first although 268 was stored
    // before it.
    EXPECT_EQ(stored, "2,5,268,");
    owner.DestroyWindow();
    SetSkinLayoutFolder(nullptr);
}

// The lists are written with a comma after each number and read with or without the last one.
TEST(EnjoyOptions, CommaLists)
{
    EXPECT_EQ(ParseCommaIntList("3,7,12,"), (std::vector<int>{3, 7, 12}));
    EXPECT_EQ(ParseCommaIntList("3,7"), (std::vector<int>{3, 7}));
    // Reading stops at the first entry that is not a number, so the 5 behind it is lost too.
    EXPECT_EQ(ParseCommaIntList("4,x,5,"), (std::vector<int>{4}));
    EXPECT_EQ(ParseCommaIntList(""), std::vector<int>());
    // The optional second argument limits how many numbers are taken, here the first two of four.
    EXPECT_EQ(ParseCommaIntList("1,2,3,4,", 2), (std::vector<int>{1, 2}));
    EXPECT_EQ(FormatCommaIntList({3, 7, 12}), "3,7,12,");
    EXPECT_EQ(FormatCommaIntList({}), "");
}

// The music tab: check marks go into the audio album and Cancel takes them back; a removed entry
// stays removed after Cancel and is not brought back into the checked set.
TEST(EnjoyOptions, MusicChecksAndRemoval)
{
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    CTempFolder folder;
    const std::string album = folder.Path("AudioAlbum.cfg");
    std::vector<std::string> songs;
    for (const char* name : {"a.mp3", "b.mp3", "c.mp3"}) {
        songs.push_back(folder.Path(name));
        std::FILE* f = std::fopen(songs.back().c_str(), "wb");
        // The songs need to exist as files but hold no sound; their lengths are given in the album
        // written below.
        std::fputs("ID3", f);
        std::fclose(f);
    }
    {
        std::FILE* f = std::fopen(album.c_str(), "wb");
        // Nodes lists the checked entries by their index from 0, so 1 checks the second song.
        std::fprintf(f, "[Main]\nTotal=3\nNodes=1,\n[Audio0]\nPath=%s\nDuration=1000\n[Audio1]\nPath=%s\nDuration=2000\n"
                        "[Audio2]\nPath=%s\nDuration=3000\n",
                     songs[0].c_str(), songs[1].c_str(), songs[2].c_str());
        std::fclose(f);
    }
    CWnd owner;
    owner.Create("", WS_POPUP, RECT{0, 0, 400, 500}, nullptr);
    {
        CEnjoyOptionPane pane(nullptr, folder.Path("Main.cfg"), album, false);
        EXPECT_EQ(pane.GetCheckedMusic(), (std::vector<std::string>{songs[1]}));
        ASSERT_TRUE(pane.CreateAt(&owner, WS_POPUP, 0, 0, -1, -1));
        pane.SendMessage(WM_COMMAND, kOptionMusicTab, 0);
        ASSERT_NE(pane.List(), nullptr);
        ASSERT_EQ(pane.List()->GetItemCount(), 3);
        pane.SetRowChecked(0, true);
        EXPECT_EQ(pane.GetCheckedMusic(), (std::vector<std::string>{songs[0], songs[1]}));
        // Del on the second row: gone from the album, also after Cancel.
        pane.List()->SelectItem(1);
        // The deleted song is the one that was checked when the pane was made, so Cancel will want
        // to restore a mark whose entry no longer exists.
        pane.List()->SendMessage(WM_KEYDOWN, VK_DELETE, 0);
        DispatchPendingMessages();
        EXPECT_EQ(pane.List()->GetItemCount(), 2);
        pane.SendMessage(WM_COMMAND, kOptionCancel, 0);
        EXPECT_EQ(pane.Music().Entries().size(), 2u);
        // Cancel takes back the new mark on the first song, and the mark it would restore belonged
        // to the removed one, so nothing is left checked.
        EXPECT_EQ(pane.GetCheckedMusic(), std::vector<std::string>());
    }
    // A second album object reads the file afresh, which shows that the removal was written to
    // disk. The third song has moved up to index 1.
    CAudioAlbum reread(album, false);
    ASSERT_EQ(reread.Entries().size(), 2u);
    EXPECT_EQ(reread.Entries()[1].path, songs[2]);
    owner.DestroyWindow();
    SetSkinLayoutFolder(nullptr);
}

namespace {

std::string g_musicFilter;
// Holds NUL characters inside the text, so its size and not its first NUL tells where it ends.
std::string g_musicAnswer;

// Stands in for the file dialog: notes the filter it was offered and fills the caller's buffer
// with the prepared answer.
BOOL AnswerTwoSongs(OpenFileRequest* request)
{
    g_musicFilter.clear();
    // The filter is a row of NUL-ended strings closed by an empty one. Each step skips a string
    // and its NUL, and the parts are joined with bars, as in "Audio files|*.mp3;*.ogg|".
    for (const char* p = request->filter; p && *p; p += std::strlen(p) + 1)
        g_musicFilter += std::string(p) + "|";
    // An answer larger than the caller's buffer is not copied, and FALSE is returned instead.
    if (g_musicAnswer.size() > request->fileSize)
        return FALSE;
    // Copied by size, because a string copy would stop after the folder at the first NUL.
    std::memcpy(request->file, g_musicAnswer.data(), g_musicAnswer.size());
    return TRUE;
}

// Gives each file a length of 1000, since the test's files hold a single letter and no sound that
// could be measured.
std::uint32_t AnyLength(const char*, std::uint32_t*) { return 1000; }

} // namespace

// Import offers every file the desktop calls audio, several at once, and adds what was chosen.
TEST(EnjoyOptions, MusicImportOffersAudioTypes)
{
    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
    CTempFolder folder;
    for (const char* name : {"a.ogg", "b.flac"}) {
        std::FILE* f = std::fopen(folder.Path(name).c_str(), "wb");
        std::fputs("x", f);
        std::fclose(f);
    }
    const std::string song = folder.Path("a.ogg");
    // The dialog's multi-select answer: the folder, each name, a final NUL.
    g_musicAnswer = song.substr(0, song.rfind('/')) + std::string("\0a.ogg\0b.flac\0\0", 15);
    const OpenFileDialogHook before = SetOpenFileDialogHook(&AnswerTwoSongs);
    auto* const measureBefore = CAudioAlbum::measure;
    CAudioAlbum::measure = &AnyLength;
    CWnd owner;
    owner.Create("", WS_POPUP, RECT{0, 0, 400, 500}, nullptr);
    {
        CEnjoyOptionPane pane(nullptr, folder.Path("Main.cfg"), folder.Path("AudioAlbum.cfg"), false);
        ASSERT_TRUE(pane.CreateAt(&owner, WS_POPUP, 0, 0, -1, -1));
        pane.SendMessage(WM_COMMAND, kOptionMusicTab, 0);
        pane.SendMessage(WM_COMMAND, kOptionImport, 0);
        // The part before the first bar is the filter's name; what follows are its patterns,
        // separated by semicolons.
        const std::string patterns = g_musicFilter.substr(g_musicFilter.find('|') + 1);
        EXPECT_EQ(g_musicFilter.rfind("Audio files|", 0), 0u) << g_musicFilter;
        // The semicolon on either side makes the whole pattern match and not just its beginning;
        // the one put in front lets the first pattern match too.
        for (const char* wanted : {"*.mp3", "*.ogg", "*.flac", "*.wav", "*.m4a"})
            EXPECT_NE((";" + patterns).find(std::string(";") + wanted + ";"), std::string::npos) << wanted;
        EXPECT_EQ(patterns.find("*.jpg"), std::string::npos);
        ASSERT_EQ(pane.Music().Entries().size(), 2u);
        // The path is put together from the folder and the second name of the answer, and the
        // songs keep the order in which the dialog gave them.
        EXPECT_EQ(pane.Music().Entries()[1].path, folder.Path("b.flac"));
        pane.SendMessage(WM_COMMAND, kOptionCancel, 0);
    }
    owner.DestroyWindow();
    CAudioAlbum::measure = measureBefore;
    SetOpenFileDialogHook(before);
    SetSkinLayoutFolder(nullptr);
}
