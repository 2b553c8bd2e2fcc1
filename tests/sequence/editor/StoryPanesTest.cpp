/*
 * Drives the storyboard editor's panes and clip dialogs as a user would and checks what reaches
 * the timeline, the project settings and the settings file. An SEditor supplies the surroundings:
 * a storyboard view that owns the timeline, a player opened on it, and the link through which the
 * panes reach both. A test gives a pane its data through replaceable functions, shows it, sends
 * commands or calls its handlers, then reads the state back. Message boxes and beeps go to the
 * globals g_messages and g_beeps, which a new SEditor empties. The resource handle, skin folder
 * and hooks are process-wide, so each editor sets them before its windows and puts them back at
 * its end.
 */
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/effects/captions/CaptionEffectHandle.h"
#include "Main/effects/effects/TransitionHolder.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/sequence/editor/ClipInfoDialogs.h"
#include "Main/sequence/editor/FontFamilyList.h"
#include "Main/sequence/editor/StoryFrameRender.h"
#include "Main/sequence/editor/MusicPane.h"
#include "Main/sequence/editor/ProjectSettingsPane.h"
#include "Main/sequence/editor/TextClipPane.h"
#include "Main/sequence/editor/TransitionPane.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/ui/controls/GraphCombo.h"
#include "Main/ui/controls/GraphList.h"
#include "Main/ui/controls/TimeCodeEdit.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/base/Profile.h"
#include "Platform/ui/dialogs/Dialog.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/resources/LanguageModule.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestResources.h"
#include "tests/support/WaveFile.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

namespace {

std::vector<std::string> g_messages;
int g_beeps = 0;

// Answers at once with IDOK, so a refused value cannot stop the run at a modal box. A null text is
// kept as an empty entry, which keeps the number of messages right.
int RecordMessage(void*, const char* text, const char*, UINT)
{
    g_messages.push_back(text ? text : "");
    return IDOK;
}

// The path names no real file, so these clips serve for lengths, captions and order, not for
// pixels. The media id is what a pane's fieldText receives, hence captions such as "Picture 100".
std::unique_ptr<CClip> Picture(std::uint32_t length, int mediaId)
{
    auto c = std::make_unique<CImageClip>("/nonexistent/p.jpg");
    c->length = length;
    c->mediaId = mediaId;
    return c;
}

std::unique_ptr<CEffectHandle> Caption(int effect, const char* text)
{
    auto caption = std::make_unique<CEffectHandle>(effect);
    caption->SetText(text, 0);
    return caption;
}

// A storyboard view in the editor's mode with `clips` pictures of 5 s (media ids 100 ...), a
// player on its timeline, the English texts, the program's skin and a private data folder.
struct SEditor
{
    // Declared first and so destroyed last: the folder outlives the view and the player, which
    // both work with the settings file in it.
    CTempFolder folder;
    CWnd parent;
    CStoryboardView view;
    std::unique_ptr<CPlayerControlBar> player;
    SStoryEditorLink link;
    LanguageModule* module = nullptr;
    HLANGMODULE previousModule = nullptr;
    MessageBoxHook previousBox = nullptr;
    // The sizes asked for through link.resizePlayer. The player is not really resized, so a test
    // can check both how often and with what size it was asked.
    std::vector<std::pair<int, int>> resized;

    // Resources, skin and hooks come before the windows, and the clips before the player, which is
    // opened on the filled timeline. A test that changes clips later and wants them shown has to
    // call ReloadSource.
    explicit SEditor(int clips)
    {
        std::string error;
        module = LoadLanguageModule(TAVELOR_DATA "/Resource0.lang", &error);
        TestResources().languageModule = module;
        previousModule = AfxSetResourceHandle(module);
        TestResources().uiFolder = TAVELOR_PROGRAM_SKIN;
        TestResources().dataFolder = folder.Path();
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        previousBox = SetMessageBoxHook(&RecordMessage);
        SetMessageBeepHook([](UINT) { ++g_beeps; });
        g_messages.clear();
        g_beeps = 0;
        parent.Create("", WS_POPUP, RECT{0, 0, 900, 700}, nullptr);
        view.CreateView(&parent, RECT{0, 400, 900, 700});
        view.SetMode(2);
        view.settings = CStoryProjectSettings(folder.Path("SBProjSetting.cfg").c_str());
        view.settings.LoadProjectSettings();
        for (int k = 0; k < clips; ++k)
            view.GetTimeline()->InsertClip(Picture(5000, 100 + k), k);
        // The clips went straight into the timeline, so the view's scroll range is brought up to
        // date once after the loop.
        view.UpdateScrollRange();
        player = std::make_unique<CPlayerControlBar>(folder.Path("SBProjSetting.cfg").c_str());
        player->Create(&parent, WS_CHILD | WS_VISIBLE, nullptr);
        player->Open(view.GetTimeline(), 320, 240, 1, view.GetSafeHwnd(), 1);
        link.view = &view;
        link.player = player.get();
        // The lambda holds this, and link holds pointers to the members, so an SEditor must stay
        // where it was built.
        link.resizePlayer = [this](int w, int h) { resized.emplace_back(w, h); };
    }
    // The player goes first, since it was opened on the view's timeline and knows the view's
    // window. The language module is freed last, after the previous resource handle is back, so
    // that no lookup can reach a freed module.
    ~SEditor()
    {
        player->Stop(0);
        player->DestroyWindow();
        player.reset();
        view.DestroyWindow();
        parent.DestroyWindow();
        SetMessageBeepHook(nullptr);
        SetMessageBoxHook(previousBox);
        SetSkinLayoutFolder(nullptr);
        TestResources().languageModule = nullptr;
        AfxSetResourceHandle(previousModule);
        TestResources().dataFolder.clear();
        FreeLanguageModule(module);
    }
    CStoryTimeline& Timeline() { return *view.GetTimeline(); }
    // ASSERT_TRUE leaves just this function: when Create fails the test is marked failed but runs
    // on after Show.
    template <typename Pane> void Show(Pane& pane) { ASSERT_TRUE(pane.Create(&parent, WS_CHILD | WS_VISIBLE, &kPlace)); }
    static constexpr RECT kPlace{0, 0, 386, 300};
};

// Reads the wording from the loaded language module, so the message checks compare ids and not
// fixed English sentences.
std::string Text(unsigned id)
{
    char text[260];
    AppResources().LoadUIString(id, text);
    return text;
}

} // namespace

// The duration rules and the output formats, against the numbers the user is told.
TEST(ProjectSettingsRules, DurationsAndFormats)
{
    // With a 3000 ms transition the edge lies between 6999 and 7000 ms. The last row shows that
    // twice the transition is not enough by itself: 80 = 2 x 40 is still refused.
    struct
    {
        int proposed, current, transition;
        bool allowed;
    } const clips[] = {
        {6999, 8000, 3000, false}, {7000, 8000, 3000, true}, {9000, 8000, 3000, true}, {80, 5000, 40, false},
    };
    for (const auto& c : clips)
        EXPECT_EQ(ClipDurationAllowed(c.proposed, c.current, c.transition), c.allowed) << c.proposed;
    // The first two rows fix the edge at 2000 ms for clips of 7000 and 5000 ms. With clips of 1000
    // ms, 40 ms is taken whether the current value is 0 or 3000, while 80 is refused.
    struct
    {
        int proposed, current, picture, text;
        bool allowed;
    } const transitions[] = {
        {2000, 1000, 7000, 5000, true}, {2001, 1000, 7000, 5000, false}, {40, 0, 1000, 1000, true},
        {80, 40, 1000, 1000, false},    {40, 3000, 1000, 1000, true},
    };
    for (const auto& t : transitions)
        EXPECT_EQ(TransitionDurationAllowed(t.proposed, t.current, t.picture, t.text), t.allowed) << t.proposed;
    // Half the shorter clip is the usual bound: min(5000, 4000) / 2 = 2000. Very short clips
    // differ: half of 80 would be 40, yet 60 is expected. A value already under the bound, such as
    // 500, comes back unchanged.
    EXPECT_EQ(LimitTransitionToClips(3000, 5000, 4000), 2000);
    EXPECT_EQ(LimitTransitionToClips(100, 80, 5000), 60);
    EXPECT_EQ(LimitTransitionToClips(500, 5000, 4000), 500);

    int w = 0, h = 0;
    EXPECT_TRUE(OutputFrameSize(eMpegPresetVcd, eTvPal, &w, &h));
    EXPECT_EQ(w, 352);
    EXPECT_EQ(h, 288);
    EXPECT_TRUE(OutputFrameSize(eMpegPresetSvcd, eTvNtsc, &w, &h));
    EXPECT_EQ(w, 480);
    EXPECT_EQ(h, 480);
    // Set to -1 so that the check after the two refused formats can tell that a failed call leaves
    // the output alone.
    w = h = -1;
    EXPECT_FALSE(OutputFrameSize(eMpegPresetMpeg2, eTvNtsc, &w, &h));
    EXPECT_FALSE(OutputFrameSize(eMpegPresetDvd, eTvNone, &w, &h));
    EXPECT_EQ(w, -1);
    // The size text is parsed only when it holds two numbers around the "X".
    EXPECT_TRUE(ParseFrameSizeText("720 X 576", &w, &h));
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 576);
    for (const char* bad : {"", "720", "720 X", "X 576", "abc X def"})
        EXPECT_FALSE(ParseFrameSizeText(bad, &w, &h)) << bad;
}

// The pane on a storyboard: the format buttons, the field list's position, the validators'
// messages and the apply button with and without the whole storyboard.
TEST(ProjectSettingsPane, EditsAndApplies)
{
    SEditor editor(3);
    CStoryProjectSettings& s = editor.view.settings;
    s.Type = eMpegPresetDvd;
    s.TVFormat = eTvNtsc;
    s.ImgDuration = 8000;
    s.TransDuration = 3000;
    s.TextClipDuration = 8000;
    // Position 7 lies beyond the two fields offered below, so opening the pane must bring it back
    // to 0. The setting holds a place in the list, not a property id.
    s.FieldID = 7;
    s.AddField = 1;
    CProjectSettingsPane pane(&editor.link);
    // Set before the pane is shown, because opening it already fills the field list and corrects
    // FieldID. The number in each pair is the field id later handed to fieldText.
    pane.listFields = [] { return std::vector<std::pair<std::string, int>>{{"Title", kPropertyTitle}, {"Place", 3}}; };
    pane.fieldText = [](int mediaId, int field) {
        return field == kPropertyTitle ? "Picture " + std::to_string(mediaId) : "";
    };
    editor.Show(pane);
    EXPECT_EQ(s.FieldID, 0);
    EXPECT_EQ(pane.FieldCombo()->GetCurSel(), 0);
    // Storyboard mode (the editor) puts no captions on at opening.
    EXPECT_EQ(editor.Timeline().GetClipCaption(0), nullptr);

    // The settings start as DVD and NTSC, so these two commands have to change both the format and
    // the TV system; the 352 X 288 size follows from the pair.
    pane.SendMessage(WM_COMMAND, 102);
    pane.SendMessage(WM_COMMAND, 105);
    EXPECT_EQ(s.Type, eMpegPresetVcd);
    EXPECT_EQ(s.TVFormat, eTvPal);
    EXPECT_EQ(pane.SizeCombo()->GetLBText(0), "352 X 288");
    EXPECT_EQ(s.Width, 352);
    EXPECT_EQ(s.Height, 288);
    // The choice is in the settings file at once, for Make movie and a start after a crash.
    {
        std::ifstream file(editor.folder.Path("SBProjSetting.cfg"));
        std::stringstream text;
        text << file.rdbuf();
        for (const char* line : {"Type=2", "TVFormat=2", "Width=352", "Height=288"})
            EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
    }

    // 6999 ms is refused with the message, 7000 ms taken.
    EXPECT_EQ(CProjectSettingsPane::ValidateClipDuration(&pane, 6999, 8000), 0);
    // An ASSERT, as the next line reads element 0. The count of one also shows that opening the
    // pane and pressing the format buttons raised no message.
    ASSERT_EQ(g_messages.size(), 1u);
    EXPECT_EQ(g_messages[0], Text(14086));
    EXPECT_EQ(CProjectSettingsPane::ValidateClipDuration(&pane, 7000, 8000), 1);
    // These are the 7000 and 5000 ms clips of the rules table, where 2001 ms is one too many for a
    // transition that now stands at 1000 ms.
    pane.PictureEdit()->SetTimeMs(7000, 0);
    pane.TextEdit()->SetTimeMs(5000, 0);
    EXPECT_EQ(CProjectSettingsPane::ValidateTransitionDuration(&pane, 2001, 1000), 0);
    EXPECT_EQ(g_messages.back(), Text(14087));

    // Cancelled: the storyboard stays as it was.
    editor.Timeline().AttachText(1, Caption(8, "Mine"));
    // Stands for the question before applying: 0 is a cancel, 1 an agreement. The edit already
    // holds 7000 ms, so a picture still at 5000 ms proves that the cancel held.
    pane.confirmApply = [] { return 0; };
    pane.SendMessage(WM_COMMAND, 107);
    EXPECT_EQ(editor.Timeline().GetClip(kMainTrack, 0)->length, 5000u);
    EXPECT_EQ(editor.Timeline().GetClipCaption(0), nullptr);
    EXPECT_TRUE(editor.resized.empty());

    pane.confirmApply = [] { return 1; };
    pane.SendMessage(WM_COMMAND, 107);
    EXPECT_EQ(editor.Timeline().GetClip(kMainTrack, 0)->length, 7000u);
    // Captions come from fieldText for the pictures that had none; clip 1 keeps the "Mine"
    // attached before. An ASSERT, because the text is read through this pointer next.
    ASSERT_NE(editor.Timeline().GetClipCaption(0), nullptr);
    EXPECT_STREQ(editor.Timeline().GetClipCaption(0)->GetText(0), "Picture 100");
    EXPECT_STREQ(editor.Timeline().GetClipCaption(1)->GetText(0), "Mine");
    EXPECT_STREQ(editor.Timeline().GetClipCaption(2)->GetText(0), "Picture 102");
    // One request in all: the format buttons and the cancelled apply asked for none.
    ASSERT_EQ(editor.resized.size(), 1u);
    EXPECT_EQ(editor.resized[0], std::make_pair(352, 288));
    pane.DestroyWindow();
    EXPECT_EQ(s.ImgDuration, 7000);
    EXPECT_EQ(s.TextClipDuration, 5000);
}

// Opening the pane shortens a transition longer than half the shorter clip length.
TEST(ProjectSettingsPane, OpeningLimitsTheTransition)
{
    SEditor editor(1);
    CStoryProjectSettings& s = editor.view.settings;
    s.ImgDuration = 5000;
    s.TextClipDuration = 4000;
    s.TransDuration = 3000;
    CProjectSettingsPane pane(&editor.link);
    // No fields at all, so opening must also cope with an empty list.
    pane.listFields = [] { return std::vector<std::pair<std::string, int>>(); };
    editor.Show(pane);
    // min(5000, 4000) / 2 = 2000, and the lowered value must stand in the settings as well as in
    // the edit.
    EXPECT_EQ(s.TransDuration, 2000);
    EXPECT_EQ(pane.TransitionEdit()->GetTimeMs(), 2000);
}

// Covers the pane's plain functions without a window: where an effect id sits in the lists, where
// a new title goes, and how the title settings are read and written.
TEST(TextClipPane, EffectsModesAndSettings)
{
    // The list position does not follow the id: in kind 0, effect 8 is at place 0 and effect 6 at
    // 17. Effects 26 and 35 both answer kind 2, place 0, so the pair cannot always be turned back
    // into the id.
    struct
    {
        int effect, kind, index;
    } const effects[] = {{8, 0, 0}, {6, 0, 17}, {17, 0, 7}, {22, 1, 2}, {19, 1, 7}, {26, 2, 0}, {34, 2, 8}, {35, 2, 0}};
    for (const auto& e : effects) {
        int kind = -1, index = -1;
        EffectKindAndIndex(e.effect, &kind, &index);
        EXPECT_EQ(kind, e.kind) << e.effect;
        EXPECT_EQ(index, e.index) << e.effect;
    }
    // A set, so the number counts distinct effect ids over the three kinds; an id listed twice
    // would make the total fall short of the entries.
    std::set<int> all;
    for (int kind = 0; kind < 3; ++kind)
        for (const STextEffect& e : TextEffectsOfKind(kind))
            all.insert(e.effectId);
    EXPECT_EQ(all.size(), 35u);

    // Mode 0 inserts at the start and mode 1 at the end. Mode 3 goes before the selected clip (2
    // gives 2) and mode 4 after it (2 gives 3); with nothing selected, -1, both give 0.
    struct
    {
        int mode, selection, count, index;
    } const inserts[] = {{0, 3, 5, 0}, {1, 3, 5, 5}, {3, 2, 5, 2}, {3, -1, 5, 0}, {4, -1, 5, 0}, {4, 2, 5, 3}};
    for (const auto& c : inserts)
        EXPECT_EQ(TextClipInsertIndex(c.mode, c.selection, c.count), c.index) << c.mode << " " << c.selection;

    CTempFolder folder;
    const std::string path = folder.Path("SBProjSetting.cfg");
    // Two keys are written and the others left out, so the load shows both parsing and defaults:
    // white text and add mode 2 are defaults.
    WritePrivateProfileString("TitleWndSetting", "TextBackColor", "0,128,255", path.c_str());
    WritePrivateProfileString("TitleWndSetting", "FontSize", "30", path.c_str());
    STitleSettings s = LoadTitleSettings(path);
    EXPECT_EQ(s.textColor, 0xFFFFFFu);
    // Red is the high byte: "0,128,255" becomes 0x00, 0x80, 0xFF.
    EXPECT_EQ(s.backColor, 0x0080FFu);
    EXPECT_EQ(s.fontSize, 30);
    EXPECT_EQ(s.addMode, 2);
    // The file is read back as raw text, which shows that the defaulted white is now written out
    // and that the back colour survives the round trip in the same form.
    SaveTitleSettings(path, s);
    std::string text;
    GetPrivateProfileString("TitleWndSetting", "TextColor", "", text, path.c_str());
    EXPECT_EQ(text, "255,255,255");
    GetPrivateProfileString("TitleWndSetting", "TextBackColor", "", text, path.c_str());
    EXPECT_EQ(text, "0,128,255");
}

// The font list is fontconfig's family list less the families no file of which FreeType opens.
TEST(TextClipPane, FontListMatchesFontconfig)
{
    // fc-list prints several names of one family on a line, parted by commas. They are split and
    // put in a set, since many faces repeat a name.
    std::set<std::string> expected;
    std::istringstream lines(RunCommand("fc-list : family"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream names(line);
        for (std::string name; std::getline(names, name, ',');)
            if (!name.empty())
                expected.insert(name);
    }
    const std::vector<std::string> found = ListFontFamilies();
    EXPECT_TRUE(std::is_sorted(found.begin(), found.end()));
    // Equal sizes of set and vector prove that no family is listed twice.
    const std::set<std::string> got(found.begin(), found.end());
    EXPECT_EQ(got.size(), found.size());
    // This direction is strict: a name fontconfig does not know is an error. The other direction
    // is looser and lets two names be absent, for families whose files do not open.
    for (const std::string& name : got)
        EXPECT_TRUE(expected.count(name)) << name;
    // Every family whose files are all readable is offered.
    EXPECT_GE(got.size() + 2, expected.size());
}

// A family is offered when one of its faces has characters, under each name its faces give, once,
// in byte order; faces without characters and empty names offer nothing.
TEST(TextClipPane, FontListTakesFamiliesWithCharacters)
{
    // Each entry is one face: its family names and whether it has characters. "Serif Empty" has no
    // usable face and drops out, "Late Sans" is saved by its second face, and the doubled "Bold
    // Only" must come out once.
    const std::vector<SInstalledFont> fonts = {
        {{"Serif Empty"}, false},
        {{"Late Sans"}, false},
        {{"Late Sans"}, true}, // a later face of the family opens
        {{"Noto Sans JP", "\xe3\x83\x8e\xe3\x83\x88", ""}, true},
        {{"noto sans"}, true},
        {{"Bold Only", "Bold Only"}, true},
        {{}, true},
    };
    // Byte order puts capitals before small letters, so "noto sans" follows "Noto Sans JP" and
    // stays a family of its own; names with bytes above 0x7F come last.
    const std::vector<std::string> expected = {"Bold Only", "Late Sans", "Noto Sans JP", "noto sans", "\xe3\x83\x8e\xe3\x83\x88"};
    EXPECT_EQ(FontFamiliesOf(fonts), expected);
    EXPECT_TRUE(FontFamiliesOf({}).empty());
}

// Adding before the third clip, loading a clip's caption, and live edits that only touch a
// captioned clip.
TEST(TextClipPane, AddsLoadsAndEditsCaptions)
{
    SEditor editor(4);
    editor.view.settings.TextClipDuration = 4000;
    // Attached to clip 3, but the title inserted at 2 pushes it on, which is why it is loaded as
    // clip 4 further down.
    editor.Timeline().AttachText(3, Caption(22, "Title"));
    editor.Timeline().GetClipCaption(3)->SetText("Subtitle", 1);
    CFontFamily missing("No Such Font Family");
    editor.Timeline().GetClipCaption(3)->SetFontFamily(&missing);
    CTextClipPane pane(&editor.link, editor.folder.Path("SBProjSetting.cfg"));
    // A fixed list keeps the font positions the same on every machine.
    pane.listFonts = [] { return std::vector<std::string>{"Alpha Sans", "Beta Serif"}; };
    editor.view.SelectClip(2);
    editor.Show(pane);
    // Combo and pane index both start at 1, so the later check that an unknown family leaves the
    // entry alone has a known value to compare with.
    pane.FontCombo()->SetCurSel(1);
    pane.fontIndex = 1;

    // Mode 3 with the third clip selected: a title clip before it, then edited in place.
    pane.AddCombo()->SetCurSel(3);
    pane.OnAddModeChanged();
    pane.Edit1()->SetText("Hello");
    // Cleared here so that the 1 expected after OnAdd can come from the adding alone.
    editor.Timeline().musicRefill = 0;
    pane.OnAdd();
    ASSERT_EQ(editor.Timeline().GetClipCount(), 5);
    const CClip* inserted = editor.Timeline().GetClip(kMainTrack, 2);
    EXPECT_EQ(inserted->kind, eClipText);
    // From TextClipDuration set at the top, not the 5000 ms of the pictures.
    EXPECT_EQ(inserted->length, 4000u);
    ASSERT_NE(editor.Timeline().GetClipCaption(2), nullptr);
    EXPECT_STREQ(editor.Timeline().GetClipCaption(2)->GetText(0), "Hello");
    // Adding moves the combo on to mode 2, in which the add button is off and the controls change
    // the clip just inserted. The size step below therefore reaches its caption without another
    // call.
    EXPECT_EQ(pane.AddCombo()->GetCurSel(), 2);
    EXPECT_FALSE(pane.AddEnabled());
    EXPECT_EQ(editor.Timeline().musicRefill, 1);
    pane.StepSize(4);
    EXPECT_FLOAT_EQ(editor.Timeline().GetClipCaption(2)->GetFontSize(), 30.0f);

    // The clip with effect 22: kind 1 at list position 2; its unknown font keeps the entry.
    EXPECT_EQ(pane.LoadClipCaption(4), 1);
    EXPECT_EQ(pane.textKind, 1);
    EXPECT_EQ(pane.effectIndex, 2);
    EXPECT_EQ(pane.KindCombo()->GetCurSel(), 1);
    EXPECT_EQ(pane.line2, "Subtitle");
    ASSERT_NE(pane.Edit2(), nullptr);
    EXPECT_EQ(pane.Edit2()->GetText(), "Subtitle");
    EXPECT_EQ(pane.FontCombo()->GetCurSel(), 1);

    // A clip without caption: a size change touches no clip.
    editor.view.SelectClip(0);
    // 0 means that the clip has no caption to load.
    EXPECT_EQ(pane.LoadClipCaption(0), 0);
    pane.StepSize(5);
    // The timeline now has captions on clips 2 and 4. The step changed the pane's own size, so
    // neither of them may show that size.
    for (int i = 0; i < editor.Timeline().GetClipCount(); ++i) {
        if (CEffectHandle* c = editor.Timeline().GetClipCaption(i)) {
            EXPECT_NE(c->GetFontSize(), static_cast<float>(pane.fontSize)) << i;
        }
    }
    pane.DestroyWindow();
}

// Mode 4 with nothing selected puts the title first; an empty table cannot be added.
TEST(TextClipPane, InsertsFirstAndRefusesAnEmptyTable)
{
    SEditor editor(2);
    CTextClipPane pane(&editor.link, editor.folder.Path("SBProjSetting.cfg"));
    pane.listFonts = [] { return std::vector<std::string>{"Alpha Sans"}; };
    editor.view.ClearSelection();
    editor.Show(pane);
    pane.AddCombo()->SetCurSel(4);
    pane.OnAddModeChanged();
    pane.OnAdd();
    ASSERT_EQ(editor.Timeline().GetClipCount(), 3);
    EXPECT_EQ(editor.Timeline().GetClip(kMainTrack, 0)->kind, eClipText);

    // After an add the combo stands at mode 2, where adding is off. Mode 1 is chosen first so that
    // the refusal below is due to the empty table and not to the mode.
    pane.AddCombo()->SetCurSel(1);
    pane.OnAddModeChanged();
    pane.KindCombo()->SetCurSel(2);
    pane.OnKindChanged(false);
    ASSERT_NE(pane.Table(), nullptr);
    // Compared with the count just before, since earlier steps may have beeped. The refusal is a
    // single beep and leaves the three clips as they are.
    const int beeps = g_beeps;
    pane.OnAdd();
    EXPECT_EQ(g_beeps, beeps + 1);
    EXPECT_EQ(editor.Timeline().GetClipCount(), 3);
    pane.DestroyWindow();
}

namespace {

// A WAV file of the given number of 16-bit mono samples at 8 kHz.
void WriteWav(const std::string& path, int samples)
{
    // The mask keeps samples between 0 and 16383, which fits 16 bits: sample 42 gives 42 x 397 =
    // 16674 and is stored as 290.
    WriteMonoWave(path, 8000, static_cast<std::uint32_t>(samples),
                  [](std::uint32_t i) { return static_cast<std::int16_t>((i * 397) & 0x3FFF); });
}

// A second opinion from ffprobe. No output, or text that atof reads as 0, counts as no sound.
bool FfprobeHearsSound(const std::string& path)
{
    const std::string duration = RunCommand("ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 " +
                                            ShellQuote(path) + " 2>/dev/null");
    return !duration.empty() && std::atof(duration.c_str()) > 0.0;
}

} // namespace

TEST(MusicPane, ChecksDeletesAndAdds)
{
    SEditor editor(2);
    const std::string a = editor.folder.Path("a.wav"), b = editor.folder.Path("b.wav"), silent = editor.folder.Path("c.wav");
    WriteWav(a, 16000);
    WriteWav(b, 8000);
    WriteWav(silent, 0);
    CMusicPane pane(&editor.link, editor.folder.Path("AudioAlbum.cfg"));
    editor.Show(pane);
    // The file without samples is turned away; the result counts the files taken, not those
    // offered. The loop below confirms with ffprobe that it was the silent one.
    EXPECT_EQ(pane.AddFiles({a, b, silent}), 2);
    EXPECT_EQ(pane.List()->GetItemCount(), 2);
    for (const std::string& path : {a, b, silent})
        EXPECT_EQ(FfprobeHearsSound(path), path != silent) << path;

    // A row clicked twice keeps its box and marks the change each time.
    editor.Timeline().musicRefill = 0;
    pane.ToggleRow(0);
    EXPECT_EQ(editor.Timeline().musicRefill, 1);
    editor.Timeline().musicRefill = 0;
    pane.ToggleRow(0);
    EXPECT_EQ(editor.Timeline().musicRefill, 1);
    // Two toggles bring the box back to where it began, so rows just added start unchecked.
    EXPECT_FALSE(pane.Album().Entries()[0].checked);
    // Unchecking what is unchecked changes nothing.
    editor.Timeline().musicRefill = 0;
    pane.UncheckAll();
    EXPECT_EQ(editor.Timeline().musicRefill, 0);
    // Deleting unchecked rows marks nothing; deleting checked ones marks the change.
    pane.List()->SetItemState(0, 0, LVIS_SELECTED);
    // Row 0 lost its selection on the line before, so the delete takes row 1 alone and one entry
    // stays.
    pane.List()->SelectItem(1);
    pane.DeleteSelected();
    EXPECT_EQ(editor.Timeline().musicRefill, 0);
    EXPECT_EQ(pane.Album().Entries().size(), 1u);
    pane.CheckAll();
    EXPECT_EQ(editor.Timeline().musicRefill, 1);
    // CheckAll set the flag, so it is cleared again to let the delete of a checked row show its
    // own mark.
    editor.Timeline().musicRefill = 0;
    pane.List()->SelectItem(0);
    pane.DeleteSelected();
    EXPECT_EQ(editor.Timeline().musicRefill, 1);
    EXPECT_EQ(pane.List()->GetItemCount(), 0);
    pane.DestroyWindow();
}

TEST(TransitionPane, AddsRepeatsAndActivates)
{
    SEditor editor(3);
    editor.view.settings.TransDuration = 1000;
    // On for effects while the transition album must still report 0: the two modes keep separate
    // repeat settings.
    editor.view.settings.EffectRepeat = 1;
    CTransitionPane pane(&editor.link);
    pane.SetMode(kTransitionAlbum);
    editor.Show(pane);
    EXPECT_EQ(pane.GetRepeat(), 0);
    // Guards the choice of item 2 below.
    ASSERT_GT(pane.Album()->GetItemCount(), 2);
    // Nothing current: the selection goes to the seam of clip 0.
    editor.view.ClearSelection();
    pane.Album()->SelectItem(2);
    pane.AddSelected();
    // An index of 0 or more means that a transition is there, a negative one that there is none.
    // With repeat off the clips behind stay without.
    EXPECT_GE(editor.Timeline().GetInTransitionIndex(0), 0);
    EXPECT_LT(editor.Timeline().GetInTransitionIndex(1), 0);
    // A double click puts one transition in front of the current clip; with none current, nowhere.
    EXPECT_EQ(pane.Activate(1), 1);
    // Activate answered 1 although nothing was current and nothing was added, so its result does
    // not tell whether a transition went in.
    EXPECT_LT(editor.Timeline().GetInTransitionIndex(1), 0);
    editor.view.SelectClip(2);
    EXPECT_EQ(pane.Activate(0), 1);
    EXPECT_GE(editor.Timeline().GetInTransitionIndex(2), 0);
    pane.DestroyWindow();
    // Closing the window resets the mode, so the same pane object needs SetMode again before it is
    // shown a second time.
    EXPECT_EQ(pane.Mode(), 0);

    // The effect album with its own "Repeat": every clip gets an effect.
    pane.SetMode(kEffectAlbum);
    editor.Show(pane);
    EXPECT_EQ(pane.GetRepeat(), 1);
    EXPECT_EQ(pane.Album()->GetItemCount(), 23);
    pane.Album()->SelectItem(5);
    pane.AddSelected();
    // Repeat is on, so one selected entry goes to all three clips; entry 5 of the album gives
    // effect type 5.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(editor.Timeline().GetClipPictureEffect(i)->GetType(), 5) << i;
    pane.ToggleRepeat();
    EXPECT_EQ(editor.view.settings.EffectRepeat, 0);
    EXPECT_EQ(editor.view.settings.TransitionRepeat, 0);
    pane.DestroyWindow();
}

namespace {

// Runs the dialog with the steps done once it shows; answers its end.
template <typename Dialog> int RunDialog(Dialog& dialog, std::function<void()> steps)
{
    // The zero timer fires once DoModal runs its event loop. The steps must end the dialog
    // themselves, or DoModal does not return.
    QTimer::singleShot(0, [steps] { steps(); });
    return dialog.DoModal();
}

std::unique_ptr<CClip> Title(std::uint32_t length)
{
    auto t = std::make_unique<CTextClip>();
    t->length = length;
    return t;
}

} // namespace

// 3725400 ms is 1 h, 2 min, 5 s and 400 ms; the last field counts frames of 40 ms, 400 / 40 = 10.
TEST(ClipInfoDialogs, TimeCodeOfAVideo) { EXPECT_EQ(FormatVideoDuration(3725400), "01:02:05.10"); }

// Closing with OK without an edit: a title within a frame keeps its length, a picture takes the
// edit's; the limits of each kind.
TEST(ClipInfoDialogs, LengthsAndLimits)
{
    SEditor editor(2);
    editor.Timeline().InsertClip(Title(7010), 2);
    editor.Timeline().GetClip(kMainTrack, 0)->length = 7010;
    // The length was written straight into the clip, so the timeline has to work out its total
    // again.
    editor.Timeline().UpdateLength();

    CClipInfoDlg title(&editor.link, &editor.parent);
    ASSERT_EQ(title.Setup(2, 0), 1);
    // 600040 ms is one 40 ms frame over ten minutes and is refused for a title; command 4261 then
    // closes the dialog with OK.
    EXPECT_EQ(RunDialog(title, [&] {
                  EXPECT_EQ(title.DurationEdit()->SetTimeMs(600040, 1), 0);
                  title.SendMessage(WM_COMMAND, 4261);
              }),
              IDOK);
    // The edit works in 40 ms frames, so 7010 ms shows as 175 x 40 = 7000. The difference is under
    // a frame and the title keeps its exact length, while the picture below takes the 7000.
    EXPECT_EQ(editor.Timeline().GetClip(kMainTrack, 2)->length, 7010u);

    CImgClipInfoDlg picture(&editor.link, &editor.parent);
    ASSERT_EQ(picture.Setup(0), 1);
    EXPECT_EQ(RunDialog(picture, [&] { picture.SendMessage(WM_COMMAND, 4261); }), IDOK);
    EXPECT_EQ(editor.Timeline().GetClip(kMainTrack, 0)->length, 7000u);

    CImgClipInfoDlg longer(&editor.link, &editor.parent);
    ASSERT_EQ(longer.Setup(1), 1);
    RunDialog(longer, [&] {
        // 35999000 ms is 9:59:59, far beyond the title's limit but accepted for a picture.
        EXPECT_EQ(longer.DurationEdit()->SetTimeMs(35999000, 1), 1);
        longer.SendMessage(WM_COMMAND, 4261);
    });
    EXPECT_EQ(editor.Timeline().GetClip(kMainTrack, 1)->length, 35999000u);

    CImgClipInfoDlg outside(&editor.link, &editor.parent);
    // There are three clips, 0 to 2. Setup answers 0 for one past the end, and the dialog must not
    // be run then.
    EXPECT_EQ(outside.Setup(3), 0);
}

// A clip between two 1000 ms transitions cannot go below 2000 ms; the mark after the last clip
// opens that clip's outgoing transition.
TEST(ClipInfoDialogs, TransitionsBoundTheLength)
{
    SEditor editor(3);
    CStoryTimeline& timeline = editor.Timeline();
    // Seams 1 and 2 lie on either side of clip 1; seam 3 is the one after the last clip.
    ASSERT_GE(timeline.InsertTransitionClip(1, 1, 1000), 0);
    ASSERT_GE(timeline.InsertTransitionClip(2, 2, 1000), 0);
    ASSERT_GE(timeline.InsertTransitionClip(3, 3, 1000), 0);
    CImgClipInfoDlg picture(&editor.link, &editor.parent);
    ASSERT_EQ(picture.Setup(1), 1);
    // 1000 + 1000 = 2000 ms is the least the clip may have, so 1999 is refused. Command 2 cancels,
    // and the accepted 2000 must not reach the clip, which stays at 5000.
    RunDialog(picture, [&] {
        EXPECT_EQ(picture.DurationEdit()->SetTimeMs(1999, 1), 0);
        EXPECT_EQ(picture.DurationEdit()->SetTimeMs(2000, 1), 1);
        picture.SendMessage(WM_COMMAND, 2);
    });
    EXPECT_EQ(timeline.GetClip(kMainTrack, 1)->length, 5000u);

    CClipInfoDlg fade(&editor.link, &editor.parent);
    ASSERT_EQ(fade.Setup(3, 1), 1);
    // The dialog was opened by the mark's index 3; the same transition is found here from clip 2
    // as its outgoing one.
    const int out = timeline.GetOutTransitionIndex(2);
    ASSERT_GE(out, 0);
    RunDialog(fade, [&] {
        EXPECT_EQ(fade.DurationEdit()->GetTimeMs(), 1000);
        fade.DurationEdit()->SetTimeMs(1200, 1);
        fade.SendMessage(WM_COMMAND, 4261);
    });
    EXPECT_EQ(timeline.GetClip(kTransitionTrack, out)->length, 1200u);
    EXPECT_EQ(timeline.musicRefill, 1);
}

// The editor's snapshot renders the storyboard's frame at the project's size, not the player's:
// a 720 x 576 frame of the picture, and the player goes on showing the timeline at 320 x 240.
TEST(StoryFrameRender, TheFrameAtTheProjectsSize)
{
    // No ready-made pictures, since their files do not exist and this test needs real pixels.
    SEditor editor(0);
    const SRgbColor green{20, 170, 60};
    auto picture = CRasterImage::CreateFilled(400, 300, 24, &green);
    const std::string file = editor.folder.Path("green.jpg");
    ASSERT_TRUE(SaveJpeg(picture.get(), file.c_str(), 95));
    auto clip = std::make_unique<CImageClip>(file.c_str());
    clip->length = 5000;
    ASSERT_GE(editor.Timeline().InsertClip(std::move(clip), 0), 0);
    // The player was opened on an empty timeline, so it has to reload before it can seek to the
    // new clip.
    editor.player->ReloadSource();
    editor.player->SeekTo(1000, 1);
    std::unique_ptr<CRasterImage> frame = RenderStoryFrame(editor.Timeline(), 1000, 720, 576);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->width, 720);
    EXPECT_EQ(frame->height, 576);
    // The middle of the frame, away from any border around the picture. Red is in the high byte,
    // and the tolerance of 12 allows for JPEG loss and colour conversion.
    const std::uint32_t middle = GetPixelColor(frame.get(), 360, 288);
    EXPECT_NEAR(static_cast<int>((middle >> 16) & 0xFF), 20, 12);
    EXPECT_NEAR(static_cast<int>((middle >> 8) & 0xFF), 170, 12);
    EXPECT_NEAR(static_cast<int>(middle & 0xFF), 60, 12);
    // Reloading and seeking after the snapshot shows that rendering at 720 x 576 left the timeline
    // usable by the player at its own size.
    editor.player->ReloadSource();
    EXPECT_EQ(editor.player->SeekTo(1000, 1), 1);
    std::unique_ptr<CRasterImage> shown = editor.player->CaptureDisplay();
    ASSERT_NE(shown, nullptr);
    EXPECT_LE(shown->width, 320);
}
