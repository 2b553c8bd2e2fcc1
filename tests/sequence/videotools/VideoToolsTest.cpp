#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/util/AppMessages.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/sequence/playerwindow/PlayerDisplayWnd.h"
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
#include "tests/sequence/SequenceTestSupport.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/ui/dialogs/DialogTestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <functional>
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
