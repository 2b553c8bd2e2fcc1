#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/ScreenFormat.h"
#include "Main/library/items/MediaItemFactory.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"
#include "Main/sequence/storyboard/StoryboardView.h"
#include "Main/sequence/videotools/MediaEditPane.h"
#include "Main/sequence/videotools/MediaPreviewLoader.h"
#include "Main/sequence/videotools/SnapshotSettings.h"
#include "Main/sequence/videotools/SnapshotSettingsDlg.h"
#include "Main/sequence/videotools/VideoControlBar.h"
#include "Main/sequence/videotools/VideoEditOps.h"
#include "Main/ui/skin/SkinLayoutFile.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Wnd.h"
#include "tests/library/LibraryFixture.h"
#include "tests/movie/mux/ProgramStreamTestSupport.h"
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/AviStreamStart.h"
#include "tests/support/FlashBeepFacts.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

using namespace library_fixture;

namespace {

// The file status as the shell keeps it: every record's file is present.
class CPresentFiles final : public IShellLibrary
{
public:
    explicit CPresentFiles(CMediaLibrary& library) : m_library(library) {}
    int GetFileStatus(MediaId id) override { return m_library.GetFileInfo(id) ? 0 : -1; }
    void SetFileStatus(MediaId, int) override {}
    int GetMediaKind(MediaId id) override { return m_library.GetMediaKind(id); }
    const CMediaFileInfo* GetFileInfo(MediaId id) override { return m_library.GetFileInfo(id); }
    std::unique_ptr<CMediaItem> CreateMediaItem(MediaId id) override { return m_library.CreateMediaItem(id); }
    int UpdateMedia(CMediaItem* item, int mode) override { return m_library.UpdateMedia(item, mode); }
    std::unique_ptr<CImageBase> GetLargeThumbnail(MediaId, int) override { return nullptr; }
    std::unique_ptr<CImageBase> LoadPreview(CMediaItem*, int) override { return nullptr; }

private:
    CMediaLibrary& m_library;
};

// A library of its own, made the program's, and a private per-user folder for option.cfg.
struct SLibrary
{
    CLibraryFolders folders;
    std::unique_ptr<CMediaLibrary> mediaLibrary;
    CScopedEnv config;
    CPresentFiles files;
    SLibrary()
        : mediaLibrary(folders.MakeLoaded()), config("XDG_CONFIG_HOME", folders.root.Path("xdg").c_str()), files(*mediaLibrary)
    {
        g_mediaLibrary = mediaLibrary.get();
        SetShellServices(&files, nullptr);
    }
    ~SLibrary()
    {
        SetShellServices(nullptr, nullptr);
        g_mediaLibrary = nullptr;
    }
    MediaId Add(const std::string& path)
    {
        return mediaLibrary->AddMedia(path.c_str(), nullptr, 0, 1, 0, 0, 0, nullptr);
    }
    std::string Media(const std::string& name) const { return folders.root.Path(name); }
};

std::int32_t RangeLength(MediaId id) { return g_mediaLibrary->GetFileInfo(id)->rangeLength; }

// The loader's pane: one player, a list of media, and the media the loader moved on to.
class CPreviewHost final : public IMediaPreviewHost
{
public:
    CPreviewHost(CPlayerControlBar& bar, std::vector<MediaId> list) : m_bar(bar), m_list(std::move(list)) {}

    CPlayerControlBar* PreviewPlayer() override { return &m_bar; }
    MediaId NextMedia(MediaId id) override
    {
        for (std::size_t k = 0; k + 1 < m_list.size(); ++k)
            if (m_list[k] == id)
                return m_list[k + 1];
        return -1;
    }
    bool PlaybackContinues() override { return keepOn; }
    void PreviewMovedOn(MediaId id) override { movedOn.push_back(id); }

    bool keepOn = false;
    std::vector<MediaId> movedOn;

private:
    CPlayerControlBar& m_bar;
    std::vector<MediaId> m_list;
};

// The edit pane as the right pane holds it: a parent window, the pane with its tools and player.
struct SPane
{
    CWnd parent;
    CMediaEditPane pane;
    explicit SPane(SVideoToolsHost host = {})
    {
        SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
        parent.Create("", WS_POPUP, RECT{0, 0, 800, 500}, nullptr);
        pane.SetHost(host);
        EXPECT_TRUE(pane.CreatePane(&parent, RECT{0, 0, 700, 480}));
    }
    ~SPane()
    {
        pane.DestroyWindow();
        parent.DestroyWindow();
        SetSkinLayoutFolder(nullptr);
    }
    CPlayerControlBar* Player() const { return pane.Player(); }
    CVideoControlBar* Tools() const { return pane.Tools(); }
};

// ffmpeg's frame number n of the file, whole size or scaled (area averaging) to w x h.
SRgbPicture FfmpegFrame(const std::string& video, int n, int w = 0, int h = 0)
{
    std::string filter = "select=eq(n\\," + std::to_string(n) + ")";
    if (w > 0)
        filter += ",scale=" + std::to_string(w) + ":" + std::to_string(h) + ":flags=area";
    return PpmFromCommand("ffmpeg -nostdin -loglevel error -i " + ShellQuote(video) + " -vf \"" + filter +
                          "\" -frames:v 1 -f image2pipe -vcodec ppm -");
}

} // namespace

// The dialog shows and writes the five settings; its box is "do not show again"; a folder typed
// that does not exist is ignored.
TEST(SnapshotSettings, DialogReadsAndWritesTheSettings)
{
    CEnglishDialogScope english;
    CTempFolder folder;
    const std::string options = folder.Path("option.cfg");
    const std::string snaps = folder.Path("snaps");
    std::filesystem::create_directories(snaps);
    SSnapshotSettings start;
    start.savePath = snaps;
    start.keepSize = 1;
    start.width = 320;
    start.height = 240;
    start.showDialog = 1;
    ASSERT_EQ(SaveSnapshotSettings(options, start), 1);

    CSnapshotSettingsDlg dialog(nullptr, options);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(dialog.GetDlgItemText(kSnapshotFolderEdit), snaps);
        EXPECT_EQ(dialog.IsDlgButtonChecked(kSnapshotKeepSizeRadio), static_cast<UINT>(BST_CHECKED));
        EXPECT_FALSE(dialog.GetDlgItem(kSnapshotWidthEdit)->IsWindowEnabled());
        EXPECT_EQ(dialog.IsDlgButtonChecked(kSnapshotNoDialogBox), static_cast<UINT>(BST_UNCHECKED));
        dialog.CheckDlgButton(kSnapshotKeepSizeRadio, BST_UNCHECKED);
        dialog.CheckDlgButton(kSnapshotOwnSizeRadio, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(kSnapshotOwnSizeRadio, BN_CLICKED), 0);
        EXPECT_TRUE(dialog.GetDlgItem(kSnapshotWidthEdit)->IsWindowEnabled());
        dialog.SetDlgItemText(kSnapshotWidthEdit, "640");
        dialog.SetDlgItemText(kSnapshotHeightEdit, "480");
        dialog.SetDlgItemText(kSnapshotFolderEdit, (snaps + "/missing").c_str());
        dialog.CheckDlgButton(kSnapshotNoDialogBox, BST_CHECKED);
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_EQ(dialog.DoModal(), IDOK);
    const SSnapshotSettings after = LoadSnapshotSettings(options);
    EXPECT_EQ(after.savePath, snaps);
    EXPECT_EQ(after.keepSize, 0);
    EXPECT_EQ(after.width, 640);
    EXPECT_EQ(after.height, 480);
    EXPECT_EQ(after.showDialog, 0);
    EXPECT_EQ(ReadIniInt(options.c_str(), "SnapShot", "SnapDlgShow", -1), 0);

    // Unticked again: the dialog comes before the next snapshot.
    CSnapshotSettingsDlg again(nullptr, options);
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(again.IsDlgButtonChecked(kSnapshotNoDialogBox), static_cast<UINT>(BST_CHECKED));
        EXPECT_TRUE(again.GetDlgItem(kSnapshotWidthEdit)->IsWindowEnabled());
        again.CheckDlgButton(kSnapshotNoDialogBox, BST_UNCHECKED);
        again.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
    ASSERT_EQ(again.DoModal(), IDOK);
    EXPECT_EQ(LoadSnapshotSettings(options).showDialog, 1);
}

// A library video opens in the pane's player; the key frame makes the shown frame (2.0 s) the
// thumbnail, as ffmpeg decodes that frame; the snapshot writes it as a JPEG at the video's size (or
// the size asked for) and the file joins the library; a music file disables both and refuses them.
TEST(VideoControlBar, KeyFrameAndSnapshot)
{
    SLibrary l;
    const std::string clip = l.Media("pal.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"gradients=size=720x576:rate=25:duration=3:speed=0.05:seed=7\" -c:v mpeg2video -q:v 2 " +
                       ShellQuote(clip)));
    const MediaId id = l.Add(clip);
    ASSERT_GE(id, 0);
    l.mediaLibrary->SetSelected(id, 1);
    int asked = 0;
    SVideoToolsHost host;
    host.askSnapshotSettings = [&](CWnd*) {
        ++asked;
        return IDOK;
    };
    SPane p(host);
    p.pane.ShowMedia(id);
    ASSERT_NE(p.Player()->GetSource(), nullptr);
    EXPECT_TRUE(p.Tools()->IsButtonEnabled("SnapShot"));
    EXPECT_TRUE(p.Tools()->IsButtonEnabled("keyFrame"));
    EXPECT_TRUE(p.Tools()->IsButtonEnabled("saveAs"));
    // Near, then exact (see the player's frame-step test).
    ASSERT_EQ(p.Player()->SeekTo(1500, 1), 1);
    ASSERT_EQ(p.Player()->SeekTo(2000, 1), 1);

    p.Tools()->MakeKeyFrame();
    EXPECT_EQ(g_mediaLibrary->GetFileInfo(id)->pictureOffset, 2000);
    std::unique_ptr<CImageBase> thumbnail = l.mediaLibrary->LoadThumbnail(id);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 96);
    const SRgbPicture theirs = FfmpegFrame(clip, 50, thumbnail->width, thumbnail->height);
    ASSERT_FALSE(theirs.rgb.empty());
    EXPECT_GE(PsnrOf(RgbOf(thumbnail.get()), theirs), 35.0);

    SSnapshotSettings s;
    s.savePath = l.Media("snaps");
    std::filesystem::create_directories(s.savePath);
    s.showDialog = 0;
    ASSERT_EQ(SaveSnapshotSettings(SnapshotOptionsPath(), s), 1);
    const std::string shot = p.Tools()->TakeSnapshot();
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(p.Tools()->SnapshotFolder(), s.savePath + "/");
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(shot)), "720 576");
    EXPECT_GE(PsnrOf(JpegPixels(shot), FfmpegFrame(clip, 50)), 32.0);
    EXPECT_GE(l.mediaLibrary->FindMedia(shot.c_str()), 0);

    // Resized, after the dialog said OK.
    s.keepSize = 0;
    s.width = 640;
    s.height = 576;
    s.showDialog = 1;
    ASSERT_EQ(SaveSnapshotSettings(SnapshotOptionsPath(), s), 1);
    const std::string resized = p.Tools()->TakeSnapshot();
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(resized.empty());
    EXPECT_NE(resized, shot);
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(resized)), "640 576");
    // The video's right-click menu takes the same snapshot.
    const auto files = [&] {
        const auto all = std::filesystem::directory_iterator(s.savePath);
        return std::distance(begin(all), end(all));
    };
    ASSERT_EQ(files(), 2);
    p.Player()->GetDisplay()->SendMessage(WM_COMMAND, 14025, 0);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(files(), 3);
    // Cancelled: nothing written.
    host.askSnapshotSettings = [](CWnd*) { return IDCANCEL; };
    p.pane.SetHost(host);
    EXPECT_EQ(p.Tools()->TakeSnapshot(), "");

    const std::string wav = l.Media("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=2\" -c:a pcm_s16le " + ShellQuote(wav)));
    const MediaId music = l.Add(wav);
    p.pane.ShowMedia(music);
    EXPECT_EQ(p.Player()->GetEngineKind(), CPlayerControlBar::eEngineMusic);
    EXPECT_FALSE(p.Tools()->IsButtonEnabled("SnapShot"));
    EXPECT_FALSE(p.Tools()->IsButtonEnabled("keyFrame"));
    s.showDialog = 0;
    SaveSnapshotSettings(SnapshotOptionsPath(), s);
    EXPECT_EQ(p.Tools()->TakeSnapshot(), "");
}

// Save as writes the shown piece as a new MPEG file through the movie output: the pictures of the
// piece pass through unchanged in number, the file joins the library after the video, and the
// whole video or a target that is the video itself writes nothing.
TEST(VideoControlBar, SaveAsWritesThePieceAsANewFile)
{
    SLibrary l;
    CEnglishDialogScope english;
    const std::string clip = l.Media("pal.mpg");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=720x576:rate=25:duration=4 -f lavfi -i "
                       "sine=frequency=440:sample_rate=48000:duration=4 -target pal-dvd -c:a mp2 -b:a 224k -ac 2 " +
                       ShellQuote(clip)));
    const MediaId id = l.Add(clip);
    ASSERT_GE(id, 0);
    std::string target = l.Media("piece.mpg");
    int asked = 0;
    SVideoToolsHost host;
    std::vector<std::pair<MediaId, MediaId>> placed;
    host.askSavePath = [&](CWnd*) {
        ++asked;
        return target;
    };
    host.placeAfter = [&](MediaId anchor, MediaId media) { placed.emplace_back(anchor, media); };
    SPane p(host);
    l.mediaLibrary->SetSelected(id, 1);
    p.pane.ShowMedia(id);
    ASSERT_TRUE(p.Tools()->IsButtonEnabled("saveAs"));
    p.Tools()->SaveVideoAs();
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(std::filesystem::exists(target));

    // Split at 2 s (near, then exact): the shown piece is the first 50 pictures.
    ASSERT_EQ(p.Player()->SeekTo(1500, 1), 1);
    ASSERT_EQ(p.Player()->SeekTo(2000, 1), 1);
    p.Tools()->SplitAtPosition();
    ASSERT_EQ(RangeLength(id), 2000);
    placed.clear();
    target = clip;
    p.Tools()->SaveVideoAs();
    EXPECT_EQ(asked, 1);
    target = l.Media("piece.mpg");
    p.Tools()->SaveVideoAs();
    EXPECT_EQ(asked, 2);
    ASSERT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::stoi(RunCommand("ffprobe -v error -select_streams v -count_frames -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 " + ShellQuote(target))),
              50);
    const MediaId made = l.mediaLibrary->FindMedia(target.c_str());
    EXPECT_GE(made, 0);
    EXPECT_EQ(placed, (std::vector<std::pair<MediaId, MediaId>>{{id, made}}));
    ASSERT_EQ(CEnglishDialogScope::Messages().size(), 3u);
    EXPECT_NE(CEnglishDialogScope::Messages()[0].find("whole video"), std::string::npos);
    EXPECT_NE(CEnglishDialogScope::Messages()[1].find("is the video itself"), std::string::npos);
    EXPECT_NE(CEnglishDialogScope::Messages()[2].find("saved as"), std::string::npos);
}

namespace {

// What ffmpeg finds in a written piece: its flashes and beeps (a beep out of a quarter of a second
// of quiet), and the video stream's rate.
struct SPieceFacts : SFlashBeepFacts
{
    std::string rate;
};

SPieceFacts MeasurePiece(const std::string& path, const std::string& scratch)
{
    SPieceFacts facts;
    static_cast<SFlashBeepFacts&>(facts) = MeasureFlashesAndBeeps(path, scratch, 0.25);
    facts.rate = RunCommand("ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 " +
                            ShellQuote(path));
    // Only the rate (a stream with side data adds more fields).
    facts.rate.erase(std::min(facts.rate.find_first_of(",\r\n "), facts.rate.size()));
    return facts;
}

// A rate as ffmpeg is given it ("30000/1001").
double RateOf(const std::string& fps)
{
    const std::size_t slash = fps.find('/');
    return slash == std::string::npos ? std::stod(fps) : std::stod(fps.substr(0, slash)) / std::stod(fps.substr(slash + 1));
}

std::string TimesOf(const std::vector<double>& times)
{
    std::string text;
    for (double t : times)
        text += std::to_string(t) + " ";
    return text;
}

} // namespace

// Save as writes a piece of every clip the player plays at the clip's own speed, or says why not.
// Each clip flashes white and beeps at 2 and 3 s (a picture of every rate starts there, or within
// a millisecond); its piece from 1 s to 3.5 s must come out at the rate MPEG names for the clip
// (its own, or twice a rate MPEG has not), with the flashes a second apart, each beep with its
// flash, the sound ending with the pictures, and the file decoding without an error. A clip MPEG
// cannot carry is refused, naming why, before a name is asked for. An AVI whose pictures start
// after its sound (by its stream header: 0.16 s, and on both sides of 10 s) counts the piece from
// its first picture, as every clip does, its sound beeping only from there on: with 0.16 s its
// first flash 0.84 s into the piece. The pieces of the clips whose pictures start seconds late run
// from their first picture (read as the player reads a clip, from its start) or from 1 s.
TEST(VideoControlBar, SaveAsKeepsEveryClipsSpeedOrSaysWhy)
{
    struct SCase
    {
        const char* name;
        const char* size;
        const char* fps;
        int soundRate;
        const char* options;
        const char* written; // ffprobe's rate of the piece; null: refused with `refusal` in the message
        const char* refusal = nullptr;
        double picturesLate = 0; // the pictures' start after the sound's, set in the AVI stream header (s)
        bool videoCd = false; // the piece is a Video CD
        int pieceStart = 1000; // ms; a piece from 0 is read from the clip's start, without a seek
    };
    // MPEG program streams name only MPEG's rates; the other files come at any.
    constexpr const char* kMpeg1 = "mpg:-c:v mpeg1video -q:v 4 -c:a mp2 -b:a 192k -f mpeg";
    constexpr const char* kMpeg2 = "mpg:-c:v mpeg2video -q:v 4 -c:a mp2 -b:a 192k -f vob";
    constexpr const char* kVcd = "mpg:-target ntsc-vcd";
    constexpr const char* kAvi = "avi:-c:v mpeg4 -q:v 5 -c:a pcm_s16le";
    constexpr const char* kMov = "mov:-c:v libx264 -pix_fmt yuv420p -c:a aac";
    const SCase cases[] = {
        {"MPEG-1 23.976", "320x240", "24000/1001", 44100, kMpeg1, "24000/1001"},
        {"MPEG-1 24", "320x240", "24", 48000, kMpeg1, "24/1"},
        {"MPEG-1 25", "320x240", "25", 44100, kMpeg1, "25/1"},
        // At the Video CD's sizes and sound rate a piece is a Video CD: its pictures are copied
        // when they fit the disc, and coded again when they do not (these are of a variable rate).
        {"MPEG-1 VCD-size 25", "352x288", "25", 44100, kMpeg1, "25/1", nullptr, 0, true},
        {"MPEG-1 VCD-size 29.97", "352x240", "30000/1001", 44100, kMpeg1, "30000/1001", nullptr, 0, true},
        {"VCD 29.97", "352x240", "30000/1001", 44100, kVcd, "30000/1001", nullptr, 0, true},
        {"MPEG-1 29.97", "320x240", "30000/1001", 48000, kMpeg1, "30000/1001"},
        {"MPEG-1 50", "320x240", "50", 48000, kMpeg1, "50/1"},
        {"MPEG-1 59.94", "320x240", "60000/1001", 44100, kMpeg1, "60000/1001"},
        {"MPEG-1 60", "320x240", "60", 44100, kMpeg1, "60/1"},
        {"MPEG-2 23.976", "720x480", "24000/1001", 48000, kMpeg2, "24000/1001"},
        {"MPEG-2 24", "720x480", "24", 48000, kMpeg2, "24/1"},
        {"MPEG-2 25", "720x576", "25", 48000, kMpeg2, "25/1"},
        {"MPEG-2 29.97", "720x480", "30000/1001", 48000, kMpeg2, "30000/1001"},
        {"MPEG-2 50", "720x576", "50", 48000, kMpeg2, "50/1"},
        {"MPEG-2 59.94", "720x480", "60000/1001", 48000, kMpeg2, "60000/1001"},
        {"MPEG-2 60", "640x480", "60", 44100, kMpeg2, "60/1"},
        {"AVI 12", "320x240", "12", 22050, kAvi, "24/1"},
        {"AVI 15", "320x240", "15", 44100, kAvi, "30/1"},
        {"AVI 23.976", "320x240", "24000/1001", 48000, kAvi, "24000/1001"},
        {"AVI 24", "352x288", "24", 44100, kAvi, "24/1"},
        {"AVI 25", "320x240", "25", 48000, kAvi, "25/1"},
        {"AVI 29.97", "320x240", "30000/1001", 48000, kAvi, "30000/1001"},
        {"AVI 50", "320x240", "50", 44100, kAvi, "50/1"},
        {"AVI 59.94", "320x240", "60000/1001", 48000, kAvi, "60000/1001"},
        {"AVI 60", "320x240", "60", 48000, kAvi, "60/1"},
        {"QuickTime 12", "320x240", "12", 48000, kMov, "24/1"},
        {"QuickTime 15", "320x240", "15", 32000, kMov, "30/1"},
        {"QuickTime 23.976", "320x240", "24000/1001", 48000, kMov, "24000/1001"},
        {"QuickTime 24", "320x240", "24", 44100, kMov, "24/1"},
        {"QuickTime 25", "320x240", "25", 48000, kMov, "25/1"},
        {"QuickTime 29.97", "320x240", "30000/1001", 48000, kMov, "30000/1001"},
        {"QuickTime 50", "320x240", "50", 48000, kMov, "50/1"},
        {"QuickTime 59.94", "320x240", "60000/1001", 48000, kMov, "60000/1001"},
        {"QuickTime 60", "320x240", "60", 48000, kMov, "60/1"},
        {"AVI wider than MPEG", "4112x16", "25", 48000, kAvi, nullptr, "(4112 x 16) are larger"},
        {"AVI 25 pictures late", "320x240", "25", 44100, kAvi, "25/1", nullptr, 0.16},
        {"AVI 25 pictures 10 s late", "320x240", "25", 44100, kAvi, "25/1", nullptr, 10, false, 0},
        {"AVI 30 pictures 10.5 s late", "320x240", "30", 44100, kAvi, "30/1", nullptr, 10.5, false, 0},
        {"AVI 25 pictures 12 s late", "320x240", "25", 44100, kAvi, "25/1", nullptr, 12, false, 0},
        {"AVI 25 pictures 30 s late", "320x240", "25", 44100, kAvi, "25/1", nullptr, 30, false, 0},
        {"AVI 25 pictures 30 s late, from 1 s", "320x240", "25", 44100, kAvi, "25/1", nullptr, 30},
    };
    SLibrary l;
    CEnglishDialogScope english;
    std::string target;
    int asked = 0;
    SVideoToolsHost host;
    host.askSavePath = [&](CWnd*) {
        ++asked;
        return target;
    };
    SPane p(host);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.options;
        const std::string clip = l.Media(std::string(c.name).replace(std::string(c.name).find(' '), 1, "-") + "." +
                                         kind.substr(0, kind.find(':')));
        // Flashes and beeps on the file's whole seconds, or where the pictures start seconds late
        // 0.6 s past the picture's whole seconds (so that none falls on the piece's ends); the
        // sound runs from the file's start, beeping only from 0.2 s into the piece.
        const std::string late = std::to_string(c.picturesLate);
        const std::string phase = std::to_string(c.picturesLate >= 1 ? std::fmod(c.picturesLate + 0.6, 1.0) : 0.0);
        ASSERT_TRUE(Ffmpeg(
            "-threads 1 -f lavfi -i " +
            ShellQuote(std::string("color=c=black:s=") + c.size + ":r=" + c.fps + ":d=4,drawbox=t=fill:c=white:enable='lt(mod(t+" +
                       late + "-" + phase + "+1e-4,1),0.1)*gt(t+" + late + ",1.5)'") +
            " -f lavfi -i " +
            ShellQuote("aevalsrc='if(lt(mod(t-" + phase + ",1),0.06)*gt(t," + late + "+" + std::to_string(c.pieceStart / 1000.0 + 0.2) + "),0.6*sin(2*PI*1000*t),0)':s=" +
                       std::to_string(c.soundRate) + ":d=" + std::to_string(4 + c.picturesLate)) +
            " -ac 2 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact " + kind.substr(kind.find(':') + 1) +
            " " + ShellQuote(clip)));
        if (c.picturesLate > 0) {
            ASSERT_TRUE(SetAviStreamStart(clip, "vids", static_cast<std::uint32_t>(std::lround(c.picturesLate * RateOf(c.fps)))));
        }
        const MediaId id = l.Add(clip);
        ASSERT_GE(id, 0);
        std::unique_ptr<CMediaItem> piece = l.mediaLibrary->CreateMediaItem(id);
        ASSERT_NE(piece, nullptr);
        piece->fileInfo.rangeStart = c.pieceStart;
        piece->fileInfo.rangeLength = 2500;
        ASSERT_EQ(l.mediaLibrary->StoreItemInfo(piece.get(), id), 1);
        target = l.Media(std::string("piece-") + std::to_string(&c - cases) + ".mpg");
        CEnglishDialogScope::Messages().clear();
        asked = 0;
        p.Tools()->SaveVideoAs(id);
        ASSERT_EQ(CEnglishDialogScope::Messages().size(), 1u);
        const std::string& said = CEnglishDialogScope::Messages()[0];
        if (!c.written) {
            EXPECT_NE(said.find(c.refusal), std::string::npos) << said;
            EXPECT_EQ(asked, 0);
            EXPECT_FALSE(std::filesystem::exists(target));
            continue;
        }
        ASSERT_NE(said.find("saved as"), std::string::npos) << said;
        const SPieceFacts facts = MeasurePiece(target, l.Media("piece.raw"));
        SCOPED_TRACE("flashes " + TimesOf(facts.flashes) + "beeps " + TimesOf(facts.beeps));
        EXPECT_EQ(facts.rate, c.written);
        ASSERT_EQ(facts.flashes.size(), 2u);
        ASSERT_EQ(facts.beeps.size(), 2u);
        // The clip's own speed: its flashes a second apart, within a picture of the source.
        EXPECT_NEAR(facts.flashes[1] - facts.flashes[0], 1.0, 1.0 / RateOf(c.fps) + 0.002);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(facts.beeps[k], facts.flashes[k], 0.04) << "beep " << k;
        if (c.picturesLate > 0) {
            const double first = std::fmod(std::stod(phase) - c.picturesLate + 100, 1.0);
            EXPECT_NEAR(facts.flashes[0] - facts.picturesStart, first, 1.0 / RateOf(c.fps) + 0.002)
                << "the piece starts where asked from the first picture";
        }
        // The piece's length, in pictures and in sound.
        EXPECT_NEAR(facts.picturesEnd - facts.picturesStart, 2.5, 0.3);
        EXPECT_NEAR(facts.soundEnd, facts.picturesEnd, 0.04)
            << "pictures end at " << facts.picturesEnd << " s, sound at " << facts.soundEnd << " s";
        int code = 0;
        EXPECT_EQ(RunCommand("ffmpeg -nostdin -v error -xerror -i " + ShellQuote(target) + " -f null - 2>&1", &code),
                  "");
        EXPECT_EQ(code, 0);
        // Read from the disc at 75 sectors a second, a Video CD brings every picture and sound
        // frame by its decoding time.
        if (c.videoCd) {
            std::ifstream in(target, std::ios::binary);
            const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            for (const int id : {0xE0, 0xC0}) {
                const SStdReport read = RunStdModel(file, id, 75, 2324, 2352);
                EXPECT_GT(read.units, 0) << id;
                EXPECT_EQ(read.underflows, 0) << id << ": up to " << read.worstLate27 / 27000 << " ms late";
                EXPECT_EQ(read.overflows, 0) << id;
            }
        }
    }
}

namespace {

// The shape a file's pictures are shown at by ffmpeg (width x sample aspect / height); with
// `content`, of their part that is not black (cropdetect), which bars drawn into the frame leave out.
double FfmpegShape(const std::string& path, bool content)
{
    std::istringstream probe(RunCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                        "stream=width,height,sample_aspect_ratio -of default=nw=1 " + ShellQuote(path)));
    double width = 0, height = 0, sar = 1;
    for (std::string line; std::getline(probe, line);) {
        int a = 0, b = 0;
        if (std::sscanf(line.c_str(), "width=%lf", &width) == 1 || std::sscanf(line.c_str(), "height=%lf", &height) == 1)
            continue;
        if (std::sscanf(line.c_str(), "sample_aspect_ratio=%d:%d", &a, &b) == 2 && a > 0 && b > 0)
            sar = static_cast<double>(a) / b;
    }
    if (content) {
        const std::string found = RunCommand("ffmpeg -nostdin -i " + ShellQuote(path) +
                                             " -vf cropdetect=limit=64:round=2:reset=0 -f null - 2>&1");
        const std::size_t at = found.rfind(" w:");
        int w = 0, h = 0;
        if (at == std::string::npos || std::sscanf(found.c_str() + at, " w:%d h:%d", &w, &h) != 2)
            return 0;
        width = w, height = h;
    }
    return height > 0 ? width * sar / height : 0;
}

// The aspect_ratio_information of the file's first MPEG sequence header, -1 without one.
int MpegAspectCode(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = FileBytes(path);
    for (std::size_t i = 0; i + 8 <= bytes.size(); ++i)
        if (bytes[i] == 0 && bytes[i + 1] == 0 && bytes[i + 2] == 1 && bytes[i + 3] == 0xB3)
            return bytes[i + 7] >> 4;
    return -1;
}

// The shape the program shows a file's pictures at: its own still of the file at the size it is
// shown, the part of it that is not black.
double ProgramShape(const std::string& path)
{
    std::unique_ptr<CMediaItem> item = CreateMediaItem(path.c_str(), 0, -1);
    std::unique_ptr<CImageBase> still = item ? item->LoadPicture(0, 0, 32, nullptr) : nullptr;
    if (!still)
        return 0;
    const SRgbPicture rgb = RgbOf(still.get());
    int left = rgb.width, right = -1, top = rgb.height, bottom = -1;
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x)
            if (rgb.rgb[(static_cast<std::size_t>(y) * rgb.width + x) * 3 + 1] > 64)
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
    return right >= left && bottom >= top ? static_cast<double>(right - left + 1) / (bottom - top + 1) : 0;
}

} // namespace

// Save as keeps the shape a clip is shown at, by ffmpeg and by the program: square-sample clips of
// 4:3, 16:9 and other sizes at 12, 15, 25 and 29.97 pictures a second (coded again as MPEG-1 with
// square samples, whatever TV rate they have), and MPEG clips of TV size with their own sample
// shapes (a Video CD's, a DVD's 4:3 and 16:9, MPEG-1's wide samples), copied or coded again with
// their own aspect code. The program shows the clip at ffmpeg's shape; the piece's pictures fill
// its frame (no bars) and are shown within 2 % of the clip's shape.
TEST(VideoControlBar, SaveAsKeepsTheClipsShape)
{
    struct SCase
    {
        const char* name;
        const char* size;
        const char* fps;
        const char* options;
        int code; // the piece's aspect code
    };
    constexpr const char* kAvi = "avi:-c:v mpeg4 -q:v 5 -c:a pcm_s16le -ar 48000";
    constexpr const char* kMov = "mov:-c:v libx264 -pix_fmt yuv420p -c:a aac -ar 48000";
    const SCase cases[] = {
        {"AVI 4:3 12", "640x480", "12", kAvi, 1},
        {"AVI 4:3 15", "640x480", "15", kAvi, 1},
        {"AVI 4:3 25", "640x480", "25", kAvi, 1},
        {"AVI 4:3 29.97", "640x480", "30000/1001", kAvi, 1},
        {"AVI 640x352 29.97", "640x352", "30000/1001", kAvi, 1},
        {"QuickTime 16:9 12", "640x360", "12", kMov, 1},
        {"QuickTime 16:9 15", "640x360", "15", kMov, 1},
        {"QuickTime 16:9 25", "640x360", "25", kMov, 1},
        {"QuickTime 16:9 29.97", "640x360", "30000/1001", kMov, 1},
        {"MPEG-1 4:3 25 copied", "640x480", "25", "mpg:-c:v mpeg1video -q:v 4 -c:a mp2 -ar 44100 -f mpeg", 1},
        {"MPEG-1 16:9 29.97 copied", "640x360", "30000/1001", "mpg:-c:v mpeg1video -q:v 4 -c:a mp2 -ar 48000 -f mpeg", 1},
        {"VCD PAL", "352x288", "25", "mpg:-target pal-vcd -aspect 4:3", 8},
        {"VCD NTSC", "352x240", "30000/1001", "mpg:-target ntsc-vcd -aspect 4:3", 12},
        // MPEG-1's codes name a sample's shape: square, and the two widest (1.815 and 1.738 here).
        {"VCD PAL square samples", "352x288", "25", "mpg:-target pal-vcd -aspect 352:288", 1},
        {"VCD PAL code 2", "352x288", "25", "mpg:-target pal-vcd -aspect 16:9", 2},
        {"VCD PAL code 3", "352x288", "25", "mpg:-target pal-vcd -aspect 1.7383", 3},
        {"DVD PAL 4:3 copied", "720x576", "25", "mpg:-target pal-dvd -aspect 4:3 -c:a mp2 -b:a 224k", 2},
        {"DVD PAL 16:9 copied", "720x576", "25", "mpg:-target pal-dvd -aspect 16:9 -c:a mp2 -b:a 224k", 3},
        // AC-3 sound: the piece is coded again.
        {"DVD NTSC 16:9", "720x480", "30000/1001", "mpg:-target ntsc-dvd -aspect 16:9", 3},
        {"MPEG-2 16:9 50", "720x576", "50", "mpg:-c:v mpeg2video -q:v 4 -aspect 16:9 -c:a mp2 -ar 48000 -f vob", 3},
    };
    SLibrary l;
    CEnglishDialogScope english;
    std::string target;
    SVideoToolsHost host;
    host.askSavePath = [&](CWnd*) { return target; };
    SPane p(host);
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string kind = c.options;
        std::string name = c.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        const std::string clip = l.Media(name + "." + kind.substr(0, kind.find(':')));
        ASSERT_TRUE(Ffmpeg("-threads 1 -f lavfi -i " +
                           ShellQuote(std::string("color=c=white:s=") + c.size + ":r=" + c.fps + ":d=3") +
                           " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 -ac 2 -fflags +bitexact "
                           "-flags:v +bitexact -flags:a +bitexact " + kind.substr(kind.find(':') + 1) + " " +
                           ShellQuote(clip)));
        const MediaId id = l.Add(clip);
        ASSERT_GE(id, 0);
        std::unique_ptr<CMediaItem> piece = l.mediaLibrary->CreateMediaItem(id);
        ASSERT_NE(piece, nullptr);
        piece->fileInfo.rangeStart = 500;
        piece->fileInfo.rangeLength = 2000;
        ASSERT_EQ(l.mediaLibrary->StoreItemInfo(piece.get(), id), 1);
        target = l.Media("piece-" + name + ".mpg");
        CEnglishDialogScope::Messages().clear();
        p.Tools()->SaveVideoAs(id);
        ASSERT_EQ(CEnglishDialogScope::Messages().size(), 1u);
        ASSERT_NE(CEnglishDialogScope::Messages()[0].find("saved as"), std::string::npos) << CEnglishDialogScope::Messages()[0];
        const double clipShape = FfmpegShape(clip, false);
        ASSERT_GT(clipShape, 0);
        EXPECT_EQ(MpegAspectCode(target), c.code);
        EXPECT_NEAR(FfmpegShape(target, false) / clipShape, 1.0, 0.02) << "the frame's shape, by ffmpeg";
        EXPECT_NEAR(FfmpegShape(target, true) / clipShape, 1.0, 0.02) << "the pictures' shape, by ffmpeg";
        const double ourClipShape = ProgramShape(clip);
        ASSERT_GT(ourClipShape, 0);
        EXPECT_NEAR(ourClipShape / clipShape, 1.0, 0.02) << "the clip's shape, as the program shows it";
        EXPECT_NEAR(ProgramShape(target) / ourClipShape, 1.0, 0.02) << "the pictures' shape, as the program shows them";
    }
}

namespace {

// The PSNR (dB) of a piece's pictures against the clip's from its picture `first` on, both scaled
// to 320 x 240, picture by picture; 0 when ffmpeg finds none.
double PieceAgainstClipPsnr(const std::string& piece, const std::string& clip, int first)
{
    const std::string found = RunCommand(
        "ffmpeg -nostdin -i " + ShellQuote(piece) + " -i " + ShellQuote(clip) +
        " -lavfi \"[0:v]setpts=PTS-STARTPTS,scale=320:240,setsar=1[a];[1:v]trim=start_frame=" + std::to_string(first) +
        ",setpts=PTS-STARTPTS,scale=320:240,setsar=1[b];[a][b]psnr=shortest=1\" -f null - 2>&1");
    const std::size_t at = found.rfind("average:");
    return at == std::string::npos ? 0 : std::atof(found.c_str() + at + 8);
}

} // namespace

// Save as of the clips users have keeps their pictures, their shape and their sound: DVD clips
// with AC-3 sound (coded again) and with layer II sound (copied), 4:3 and 16:9; DV clips in AVI
// files of PAL 4:3, NTSC 4:3 and PAL 16:9, whose samples are not square; a 16:9 MPEG-4 QuickTime
// movie. Each piece, from 0.49 s (inside a picture at either rate) for 1.6 s, is shown by ffmpeg
// within 2 % of the clip's shape, its pictures are the clip's (PSNR against them), and each beep
// comes within 40 ms of its flash. The screen is one of 24 bits, as most X displays are: the
// pictures of clips coded again come in the screen's kind.
TEST(VideoControlBar, SaveAsKeepsPicturesShapeAndSoundOfUsersClips)
{
    struct SCase
    {
        const char* name;
        const char* size;
        const char* fps;
        const char* options; // extension:ffmpeg's output options
    };
    const SCase cases[] = {
        {"DVD PAL 4:3 AC-3", "720x576", "25", "mpg:-target pal-dvd -aspect 4:3"},
        {"DVD PAL 16:9 AC-3", "720x576", "25", "mpg:-target pal-dvd -aspect 16:9"},
        {"DVD NTSC 4:3 AC-3", "720x480", "30000/1001", "mpg:-target ntsc-dvd -aspect 4:3"},
        {"DVD PAL 16:9 MP2", "720x576", "25", "mpg:-target pal-dvd -aspect 16:9 -c:a mp2 -b:a 224k"},
        {"DV PAL 4:3", "720x576", "25", "avi:-c:v dvvideo -aspect 4:3 -pix_fmt yuv420p -c:a pcm_s16le -ar 48000"},
        {"DV NTSC 4:3", "720x480", "30000/1001", "avi:-c:v dvvideo -aspect 4:3 -pix_fmt yuv411p -c:a pcm_s16le -ar 48000"},
        {"DV PAL 16:9", "720x576", "25", "avi:-c:v dvvideo -aspect 16:9 -pix_fmt yuv420p -c:a pcm_s16le -ar 48000"},
        {"MPEG-4 QuickTime 16:9", "640x360", "25", "mov:-c:v mpeg4 -q:v 3 -c:a aac -ar 48000"},
    };
    SLibrary l;
    CEnglishDialogScope english;
    std::string target;
    SVideoToolsHost host;
    host.askSavePath = [&](CWnd*) { return target; };
    SPane p(host);
    SetScreenFormatSource([] { return SScreenFormat{1024, 768, 24}; });
    struct SScreenBack
    {
        ~SScreenBack() { SetScreenFormatSource(nullptr); }
    } screenBack;
    // The clips are made, and the pieces measured, side by side; the pieces are saved one by one.
    constexpr int kPieceStart = 490;
    const auto nameOf = [](const SCase& c) {
        std::string name = c.name;
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '-';
        return name;
    };
    const auto clipOf = [&](const SCase& c) {
        const std::string kind = c.options;
        return l.Media(nameOf(c) + "." + kind.substr(0, kind.find(':')));
    };
    std::vector<std::future<bool>> made;
    for (const SCase& c : cases)
        made.push_back(std::async(std::launch::async, [&c, clip = clipOf(c)] {
            // Moving pictures that flash white at 1 s and 2 s, a beep with each flash.
            const std::string kind = c.options;
            return Ffmpeg("-threads 1 -f lavfi -i " +
                          ShellQuote(std::string("testsrc2=s=") + c.size + ":r=" + c.fps +
                                     ":d=2.2,drawbox=t=fill:c=white:enable='lt(mod(t+1e-4,1),0.1)*gt(t,0.5)'") +
                          " -f lavfi -i " +
                          ShellQuote("aevalsrc='if(lt(mod(t,1),0.06)*gt(t,0.5),0.6*sin(2*PI*1000*t),0)':s=48000:d=2.2") +
                          " -ac 2 -fflags +bitexact -flags:v +bitexact -flags:a +bitexact " +
                          kind.substr(kind.find(':') + 1) + " " + ShellQuote(clip));
        }));
    for (std::size_t i = 0; i < made.size(); ++i)
        ASSERT_TRUE(made[i].get()) << cases[i].name;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const MediaId id = l.Add(clipOf(c));
        ASSERT_GE(id, 0);
        std::unique_ptr<CMediaItem> piece = l.mediaLibrary->CreateMediaItem(id);
        ASSERT_NE(piece, nullptr);
        piece->fileInfo.rangeStart = kPieceStart;
        piece->fileInfo.rangeLength = 1600;
        ASSERT_EQ(l.mediaLibrary->StoreItemInfo(piece.get(), id), 1);
        target = l.Media("piece-" + nameOf(c) + ".mpg");
        CEnglishDialogScope::Messages().clear();
        p.Tools()->SaveVideoAs(id);
        ASSERT_EQ(CEnglishDialogScope::Messages().size(), 1u);
        ASSERT_NE(CEnglishDialogScope::Messages()[0].find("saved as"), std::string::npos) << CEnglishDialogScope::Messages()[0];
    }
    struct SMeasured
    {
        double clipShape, pieceShape, psnr;
        SFlashBeepFacts facts;
    };
    std::vector<std::future<SMeasured>> measured;
    for (const SCase& c : cases)
        measured.push_back(std::async(std::launch::async, [&, clip = clipOf(c), name = nameOf(c)] {
            const std::string piece = l.Media("piece-" + name + ".mpg");
            return SMeasured{FfmpegShape(clip, false), FfmpegShape(piece, false),
                             PieceAgainstClipPsnr(piece, clip, static_cast<int>(kPieceStart / 1000.0 * RateOf(c.fps))),
                             MeasureFlashesAndBeeps(piece, l.Media(name + ".raw"), 0.25)};
        }));
    for (std::size_t i = 0; i < measured.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const SMeasured m = measured[i].get();
        ASSERT_GT(m.clipShape, 0);
        EXPECT_NEAR(m.pieceShape / m.clipShape, 1.0, 0.02) << "the frame's shape, by ffmpeg";
        // Bars, a squeezed picture or broken pictures all fall far below this.
        EXPECT_GE(m.psnr, 30.0) << "the pictures";
        SCOPED_TRACE("flashes " + TimesOf(m.facts.flashes) + "beeps " + TimesOf(m.facts.beeps));
        ASSERT_EQ(m.facts.flashes.size(), 2u);
        ASSERT_EQ(m.facts.beeps.size(), 2u);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(m.facts.beeps[k], m.facts.flashes[k], 0.04) << "beep " << k;
    }
}

// A scene added to the storyboard (the browser's Add to Storyboard, the pane's Add, a drop) is its
// stretch of the video: a 3 s scene from 1.5 s makes a clip of 3 s from 1.5 s, not the whole video.
TEST(StoryboardView, ASceneAddsItsStretchOfTheVideo)
{
    SLibrary l;
    const std::string clip = l.Media("scenes.mpg");
    ASSERT_TRUE(Ffmpeg("-threads 1 -f lavfi -i testsrc=size=320x240:rate=25:duration=8 -c:v mpeg1video -q:v 4 " +
                       ShellQuote(clip)));
    const MediaId video = l.Add(clip);
    ASSERT_GE(video, 0);
    CSceneManager& scenes = *l.mediaLibrary->GetSceneManager(0);
    scenes.OpenMedia(video);
    scenes.AddScene(-1, CVideoScene(0, 1500, nullptr));
    scenes.AddScene(-1, CVideoScene(1500, 3000, nullptr));
    scenes.AddScene(-1, CVideoScene(4500, 3500, nullptr));
    CWnd parent;
    parent.Create("", WS_POPUP, RECT{0, 0, 540, 440}, nullptr);
    CStoryboardView view;
    view.CreateView(&parent, RECT{0, 0, 500, 400});
    view.SetMode(1);
    ASSERT_EQ(view.AppendMediaIds({MakeVideoSceneId(video, 1), video}), 2);
    const auto range = [&](int i) {
        auto* c = static_cast<CItemClip*>(view.GetTimeline()->GetClip(kMainTrack, i));
        int start = -1, length = -1;
        c->GetItem()->GetRange(&start, &length);
        return std::vector<std::uint32_t>{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length), c->length};
    };
    EXPECT_EQ(range(0), (std::vector<std::uint32_t>{1500, 3000, 3000})) << "the scene";
    EXPECT_EQ(range(1)[0], 0u) << "the whole video";
    EXPECT_NEAR(range(1)[2], 8000, 50) << "the whole video";
    EXPECT_NEAR(view.GetTimeline()->GetDuration(), 11000, 50);
    view.DestroyWindow();
    parent.DestroyWindow();
}

// The edit mode's player shows a clip with square samples at its own shape, a 16:9 QuickTime movie
// or AVI at 16:9, not squeezed into a TV's 4:3 between bars.
TEST(MediaEditPane, ThePlayerShowsSquareSampleClipsAtTheirShape)
{
    struct SCase
    {
        const char* name;
        const char* size;
        const char* options;
    };
    const SCase cases[] = {
        {"wide.mov", "640x360", "-c:v mpeg4 -q:v 3"},
        {"wide.avi", "640x360", "-c:v mpeg4 -q:v 3"},
        {"tv.mov", "640x480", "-c:v mpeg4 -q:v 3"},
        {"wide.mpg", "640x360", "-c:v mpeg1video -q:v 3 -f mpeg"},
    };
    SLibrary l;
    SPane p;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = l.Media(c.name);
        ASSERT_TRUE(Ffmpeg(std::string("-threads 1 -f lavfi -i color=c=white:s=") + c.size + ":r=25:d=2 " + c.options +
                           " " + ShellQuote(clip)));
        const MediaId id = l.Add(clip);
        ASSERT_GE(id, 0);
        p.pane.ShowMedia(id);
        ASSERT_EQ(p.Player()->SeekTo(1000, 1), 1);
        const std::unique_ptr<CRasterImage> shown = p.Player()->CaptureDisplay();
        ASSERT_NE(shown, nullptr);
        const SRgbPicture rgb = RgbOf(shown.get());
        int left = rgb.width, right = -1, top = rgb.height, bottom = -1;
        for (int y = 0; y < rgb.height; ++y)
            for (int x = 0; x < rgb.width; ++x)
                if (rgb.rgb[(static_cast<std::size_t>(y) * rgb.width + x) * 3 + 1] > 128)
                    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        ASSERT_GE(right, left);
        int w = 0, h = 0;
        std::sscanf(c.size, "%dx%d", &w, &h);
        EXPECT_NEAR(static_cast<double>(right - left + 1) / (bottom - top + 1) / (static_cast<double>(w) / h), 1.0, 0.02)
            << right - left + 1 << " x " << bottom - top + 1 << " shown of a frame of " << rgb.width << " x " << rgb.height;
    }
}

// The loader opens what it is given once, ignores pictures, and with PlaybackContinue goes on
// through the list at each end of play (telling its owner), stopping at the list's end.
TEST(MediaPreviewLoader, OpensOnceAndPlaysOnThroughTheList)
{
    SLibrary l;
    std::vector<MediaId> list;
    for (int i = 0; i < 3; ++i) {
        const std::string clip = l.Media("clip" + std::to_string(i) + ".mpg");
        ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=160x120:rate=25:duration=1 -c:v mpeg1video -q:v 4 " + ShellQuote(clip)));
        list.push_back(l.Add(clip));
    }
    const std::string wav = l.Media("tone.wav");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i \"sine=frequency=440:sample_rate=44100:duration=1\" -c:a pcm_s16le " + ShellQuote(wav)));
    list.push_back(l.Add(wav));
    const std::string picture = l.Media("photo.jpg");
    CRasterImage grey(64, 48, 24);
    FillImageRect(&grey, 0, 0, 64, 48, 0x808080);
    ASSERT_EQ(SaveJpeg(&grey, picture.c_str(), 90), 1);
    const MediaId photo = l.Add(picture);
    for (MediaId id : list)
        ASSERT_GE(id, 0);
    ASSERT_GE(photo, 0);

    SetSkinLayoutFolder(TAVELOR_PROGRAM_SKIN);
    CWnd owner;
    owner.Create("", WS_POPUP, RECT{0, 0, 10, 10}, nullptr);
    CPlayerControlBar bar;
    ASSERT_TRUE(bar.CreateAt(nullptr, WS_POPUP, 0, 0, 465, 368));
    CPreviewHost host(bar, list);
    CMediaPreviewLoader loader(host, owner.GetSafeHwnd());

    EXPECT_EQ(loader.Open(&bar, list[0], 1), 1);
    CMediaItem* first = loader.Item();
    EXPECT_EQ(loader.Open(&bar, list[0], 1), 0);
    EXPECT_EQ(loader.Item(), first);
    EXPECT_EQ(loader.Open(&bar, photo, 1), 0);
    EXPECT_EQ(loader.Item(), first);

    loader.OpenAndPlay(list[0]);
    loader.OnPlayEnded();
    EXPECT_EQ(loader.Item()->mediaId, list[0]);
    EXPECT_TRUE(host.movedOn.empty());
    host.keepOn = true;
    for (std::size_t k = 1; k < list.size(); ++k) {
        loader.OnPlayEnded();
        ASSERT_NE(loader.Item(), nullptr);
        EXPECT_EQ(loader.Item()->mediaId, list[k]);
        EXPECT_EQ(bar.GetPlayState(), CPlayerControlBar::ePlaying);
    }
    EXPECT_EQ(bar.GetEngineKind(), CPlayerControlBar::eEngineMusic);
    loader.OnPlayEnded();
    EXPECT_EQ(loader.CurrentId(), -1);
    EXPECT_EQ(loader.Item()->mediaId, list.back());
    EXPECT_EQ(host.movedOn, std::vector<MediaId>(list.begin() + 1, list.end()));
    loader.Close();
    EXPECT_EQ(loader.Item(), nullptr);
    bar.DestroyWindow();
    owner.DestroyWindow();
    SetSkinLayoutFolder(nullptr);
}
