#include "Main/sequence/export/MovieExportDlg.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/movie/disc/MenuStill.h"
#include "Main/movie/output/MovieFormats.h"
#include "Main/movie/output/MovieSizeProbe.h"
#include "Main/movie/ui/SaveMovieFile.h"
#include "Main/sequence/export/AuthorDlg.h"
#include "Main/sequence/export/BurningDlg.h"
#include "Main/sequence/export/MovieFileSave.h"
#include "Main/sequence/model/clips/AudioFileClip.h"
#include "Main/sequence/model/clips/Clip.h"
#include "Main/sequence/model/clips/ClipList.h"
#include "Main/sequence/model/project/StoryProjectSettings.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/sequence/playerwindow/PlayerControlBar.h"
#include "Main/ui/dialogs/DiscBurnProgress.h"
#include "Main/ui/dialogs/LongOperation.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/base/WinMessages.h"
#include "Platform/burn/DiscRecorder.h"
#include "Platform/shell/RevealInFileManager.h"
#include "Platform/ui/dialogs/FileDialog.h"
#include "Platform/ui/dialogs/MessageBox.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// What each of the movie's GOPs (15 pictures from its start on) shows, for the size measure,
// which takes each kind in its share: a dissolve, a moving clip (each clip its own), a cut from
// one clip to the next, a held photo or title with a caption, one without.
std::vector<std::int64_t> GopKindsOf(const CMediaSequence& sequence, std::uint32_t duration, double frameRate)
{
    const double rate = frameRate > 0 ? frameRate : 25.0;
    constexpr int kGop = CMovieSizeProbe::kGopPictures;
    const int pictures = static_cast<int>(std::ceil(duration * rate / 1000.0 - 1e-6));
    std::vector<std::int64_t> kinds;
    for (int g = 0; g * kGop < pictures; ++g) {
        const double from = g * kGop * 1000.0 / rate, to = std::min<double>(duration, (g + 1) * kGop * 1000.0 / rate);
        const auto meets = [&](const CClip* c) { return c->start < to && c->End() > from; };
        std::int64_t kind = 0;
        for (int t = 0; CClip* c = sequence.GetClip(kTransitionTrack, t); ++t)
            if (meets(c))
                kind = 4'000'000;
        int met = 0;
        for (int i = 0; CClip* c = sequence.GetClip(kMainTrack, i); ++i) {
            if (!meets(c))
                continue;
            ++met;
            if (kind == 0 && c->kind == eClipVideo)
                kind = 3'000'000 + i;
            else if (kind == 0 && c->GetCaption())
                kind = 1'000'000;
        }
        if (kind < 3'000'000 && met > 1)
            kind = 2'000'000;
        kinds.push_back(kind);
    }
    return kinds;
}

constexpr UINT kEstimate = 1037;
constexpr UINT kBrowse = 4213;
constexpr UINT kDiscCombo = 4304;
constexpr UINT kTvCombo = 4306;
constexpr UINT kFileRadio = 4307;
constexpr UINT kBurnRadio = 4308;
constexpr UINT kMenuCheck = 4309;
constexpr UINT kPathEdit = 4310;
constexpr UINT kBurnReason = 4311;

constexpr unsigned kReplaceText = 14047;
constexpr unsigned kCannotWriteText = 14090;
constexpr unsigned kFailedText = 14091;
constexpr unsigned kSavedText = 14092;
constexpr unsigned kCancelledText = 14093;
constexpr unsigned kFilterText = 14094;
constexpr unsigned kOwnVideoText = 14098;
constexpr unsigned kCannotMakeText = 14130;
constexpr unsigned kSaveButtonText = 14175;
constexpr unsigned kBurnButtonText = 14176;
constexpr unsigned kNoRecorderText = 17500;
constexpr unsigned kEmptyStoryboardText = 17501;
constexpr unsigned kDvdFileText = 18009;
constexpr unsigned kSongsLeftOutText = 17520;
constexpr unsigned kSongMissingText = 17521;
constexpr unsigned kSongUnreadableText = 17522;
constexpr unsigned kSongRateText = 17523;
constexpr unsigned kSongLayoutText = 17524;
constexpr int kBurningText = 18005;
constexpr unsigned kBurntText = 18006;
constexpr unsigned kBurntToImageText = 18022;
constexpr unsigned kNotBurntText = 18007;
constexpr int kStopBurningText = 18008;
constexpr unsigned kMeasuringText = 17526;

constexpr UINT_PTR kProbeTimer = 1;
constexpr UINT kProbeTimerMs = 100;

// The choices of the disc and TV system lists, in list order.
constexpr eMpegPreset kDiscChoices[] = {eMpegPresetDvd, eMpegPresetVcd, eMpegPresetSvcd};
constexpr const char* kDiscNames[] = {"DVD", "VCD", "SVCD"};
constexpr eTvSystem kTvChoices[] = {eTvNtsc, eTvPal};
constexpr const char* kTvNames[] = {"NTSC", "PAL"};

// The list index of a choice, -1 for none.
template <typename T, std::size_t N>
int ChoiceIndex(const T (&choices)[N], T value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (choices[i] == value)
            return static_cast<int>(i);
    return -1;
}

// The choice at a list index; `none` outside the list (no selection).
template <typename T, std::size_t N>
T ChoiceAt(const T (&choices)[N], int index, T none)
{
    return index >= 0 && index < static_cast<int>(N) ? choices[index] : none;
}

// The songs of the music track the movie cannot play, each once, a line each with the reason;
// empty when every song can be played.
std::string UnusableSongs(const CStoryTimeline& timeline)
{
    std::string lines;
    std::vector<std::string> checked;
    const CClipList* music = timeline.GetTrack(kMusicTrack);
    for (int i = 0; music && i < music->GetCount(); ++i) {
        const auto* song = dynamic_cast<const CAudioFileClip*>(music->GetAt(i));
        if (!song || std::find(checked.begin(), checked.end(), song->GetPath()) != checked.end())
            continue;
        checked.push_back(song->GetPath());
        const std::string reason = SongFaultText(CAudioFileClip::CheckFile(song->GetPath()));
        if (!reason.empty())
            lines += "\n" + song->GetPath() + ": " + reason;
    }
    return lines;
}

SMovieExportHost& Host()
{
    static SMovieExportHost host;
    return host;
}

} // namespace

void SetMovieExportHost(SMovieExportHost host)
{
    Host() = std::move(host);
}

std::string SongFaultText(const SMusicCheck& check)
{
    switch (check.fault) {
    case eMusicUsable: break;
    case eMusicMissing: return UiText(kSongMissingText);
    case eMusicUnreadable: return UiText(kSongUnreadableText);
    case eMusicRate: return FormatUiText(kSongRateText, std::to_string(check.rate));
    case eMusicLayout: return UiText(kSongLayoutText);
    }
    return {};
}

CExportDlg::CExportDlg(CWnd* parent, CStoryTimeline* timeline, CPlayerControlBar* player,
                       const CStoryProjectSettings* project)
    : CBaseDialog(IDD_MOVIE_EXPORT, parent)
    , m_timeline(timeline)
    , m_player(player)
    , m_project(project)
    , m_settingsPath(AppResources().GetDataFolder() + "/SBProjSetting.cfg")
{
    BindControl(kDiscCombo, &m_discCombo);
    BindControl(kTvCombo, &m_tvCombo);
    std::string folder;
    GetPrivateProfileString("ProjSetting", "ExportPath", "", folder, m_settingsPath.c_str());
    if (folder.empty() || !IsFolder(folder.c_str())) {
        if (!GetShellFolder(eShellDocuments, folder, false) || !IsFolder(folder.c_str()))
            folder = GetUserFolder();
    }
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    m_outputPath = folder + "Untitled.mpg";
}

CExportDlg::~CExportDlg()
{
    // The folder of the last file mode export is where the next one starts.
    if (m_fileMode && !m_outputPath.empty()) {
        const std::string folder = IsFolder(m_outputPath.c_str()) ? m_outputPath : FolderOf(m_outputPath);
        if (!folder.empty())
            WritePrivateProfileString("ProjSetting", "ExportPath", folder.c_str(), m_settingsPath.c_str());
    }
}

std::string CExportDlg::NormalisedPath(const std::string& typed)
{
    std::string path;
    for (char c : typed) {
        if (c == '\\')
            c = '/';
        if (c == '/' && !path.empty() && path.back() == '/')
            continue;
        path.push_back(c);
    }
    if (path.size() > 4095)
        path.resize(4095);
    return path;
}

BOOL CExportDlg::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    // The Project tab's choice as it stands, not as the file last kept it.
    CStoryProjectSettings settings(m_settingsPath.c_str());
    if (m_project)
        settings = *m_project;
    else
        settings.LoadProjectSettings();
    if (IsDiscPreset(settings.Type))
        m_discType = settings.Type;
    if (settings.TVFormat == eTvNtsc || settings.TVFormat == eTvPal)
        m_tvSystem = settings.TVFormat;
    // Without a recorder burning stays greyed, with the reason beside it.
    CDiscRecorder& recorder = TheDiscRecorder();
    m_recorderAvailable = recorder.GetStateFlag();
    for (const char* disc : kDiscNames)
        m_discCombo.AddString(disc);
    for (const char* tv : kTvNames)
        m_tvCombo.AddString(tv);
    m_discCombo.SetCurSel(ChoiceIndex(kDiscChoices, m_discType));
    m_tvCombo.SetCurSel(ChoiceIndex(kTvChoices, m_tvSystem));
    SetDlgItemText(kPathEdit, m_outputPath.c_str());
    m_recorderReason = recorder.Reason();
    CheckDlgButton(kFileRadio, BST_CHECKED);
    CheckDlgButton(kMenuCheck, BST_UNCHECKED);
    ApplyModeRule(0);
    ShowEstimate();
    if (Host().stopFolderMonitor)
        m_monitorStopped = Host().stopFolderMonitor();
    return result;
}

void CExportDlg::OnDestroy()
{
    StopProbe();
    // The player takes the timeline again where it was.
    if (m_playerReleased && m_player) {
        m_player->ReloadSource();
        m_player->SeekTo(m_playerPosition, 1);
    }
    m_playerReleased = false;
    if (m_monitorStopped && Host().startFolderMonitor)
        Host().startFolderMonitor();
    m_monitorStopped = false;
    CBaseDialog::OnDestroy();
}

void CExportDlg::ApplyModeRule(int fromRadio)
{
    auto enable = [this](UINT id, bool on) {
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(on ? TRUE : FALSE);
    };
    if (!fromRadio) {
        const bool fileOnly = m_discType == eMpegPresetDvd || !m_recorderAvailable;
        if (fileOnly) {
            CheckDlgButton(kFileRadio, BST_CHECKED);
            CheckDlgButton(kBurnRadio, BST_UNCHECKED);
        }
        enable(kBurnRadio, !fileOnly);
        enable(kMenuCheck, !fileOnly);
    }
    m_fileMode = IsDlgButtonChecked(kFileRadio) == BST_CHECKED ? 1 : 0;
    enable(kPathEdit, m_fileMode != 0);
    enable(kBrowse, m_fileMode != 0);
    enable(kMenuCheck, !m_fileMode);
    // Beside the burn choice: why it is greyed.
    const std::string reason = !m_recorderAvailable            ? FormatUiText(kNoRecorderText, m_recorderReason)
                               : m_discType == eMpegPresetDvd ? UiText(kDvdFileText)
                                                              : std::string();
    SetDlgItemText(kBurnReason, reason.c_str());
    SetDlgItemText(IDOK, UiText(m_fileMode ? kSaveButtonText : kBurnButtonText).c_str());
}

void CExportDlg::ShowMegabytes(double megabytes)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2f MB", megabytes);
    SetDlgItemText(kEstimate, text);
}

void CExportDlg::StopProbe()
{
    if (!m_probe)
        return;
    KillTimer(kProbeTimer);
    m_probe.reset();
    if (m_timeline)
        m_timeline->postingMode = m_probePosting;
}

void CExportDlg::ShowEstimate()
{
    StopProbe();
    const std::uint32_t duration = m_timeline && m_timeline->GetClipCount() > 0 ? m_timeline->GetDuration() : 0;
    MediaFormat format;
    if (duration > 0 && MovieFormatOf(m_discType, m_tvSystem, &format)) {
        // The preset's nominal rate is far from what the coder writes (a held photo costs little, a
        // moving clip much): the timeline is coded in part and measured. The player lets go of it
        // meanwhile, as for the export itself.
        if (m_player && m_player->GetSource() == m_timeline && !m_playerReleased) {
            m_playerPosition = m_player->GetPosition();
            m_player->Stop(0);
            m_playerReleased = true;
        }
        m_probePosting = m_timeline->postingMode;
        m_timeline->postingMode = 2;
        m_probe = std::make_unique<CMovieSizeProbe>(m_timeline, format, m_discType,
                                                    GopKindsOf(*m_timeline, duration, format.frameRate));
        if (m_probe->Start()) {
            SetDlgItemText(kEstimate, UiText(kMeasuringText).c_str());
            SetTimer(kProbeTimer, kProbeTimerMs);
            return;
        }
        StopProbe();
    }
    ShowMegabytes(EstimatedMovieMegabytes(duration, m_discType));
}

void CExportDlg::OnTimer(UINT_PTR id)
{
    if (id != kProbeTimer) {
        CBaseDialog::OnTimer(id);
        return;
    }
    if (!m_probe || !m_probe->Finished())
        return;
    const double bytes = m_probe->Bytes();
    StopProbe();
    // A measure that failed leaves the preset's nominal rate.
    ShowMegabytes(bytes > 0 ? bytes / (1024.0 * 1024.0)
                            : EstimatedMovieMegabytes(m_timeline ? m_timeline->GetDuration() : 0, m_discType));
}

BOOL CExportDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kDiscCombo && code == CBN_SELCHANGE) {
        m_discType = ChoiceAt(kDiscChoices, m_discCombo.GetCurSel(), eMpegPresetMpeg1);
        ShowEstimate();
        ApplyModeRule(0);
        return TRUE;
    }
    if (id == kTvCombo && code == CBN_SELCHANGE) {
        m_tvSystem = ChoiceAt(kTvChoices, m_tvCombo.GetCurSel(), eTvNone);
        // The picture size and rate follow the TV system, and the size with them.
        ShowEstimate();
        return TRUE;
    }
    if ((id == kFileRadio || id == kBurnRadio) && code == BN_CLICKED) {
        ApplyModeRule(1);
        return TRUE;
    }
    if (id == kBrowse && code == BN_CLICKED) {
        Browse();
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CExportDlg::Browse()
{
    const std::string filter = UiText(kFilterText) + "|*.mpg||";
    CFileDialog dialog(FALSE, "mpg", "Untitled", OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_OVERWRITEPROMPT,
                       filter.c_str(), this);
    dialog.m_ofn.initialDir = FolderOf(NormalisedPath(GetDlgItemText(kPathEdit)));
    if (dialog.DoModal() != IDOK || dialog.GetPathName().empty())
        return;
    m_outputPath = dialog.GetPathName();
    SetDlgItemText(kPathEdit, m_outputPath.c_str());
}

void CExportDlg::Say(unsigned textId, UINT icon, const std::string& argument)
{
    MessageBoxA(GetSafeHwnd(), FormatUiText(textId, argument).c_str(), "Tavelor", MB_OK | icon);
}

void CExportDlg::OnOK()
{
    if (!m_fileMode) {
        BurnOK();
        return;
    }
    m_outputPath = NormalisedPath(GetDlgItemText(kPathEdit));
    SetDlgItemText(kPathEdit, m_outputPath.c_str());
    const std::string folder = FolderOf(m_outputPath);
    if (m_outputPath.empty() || m_outputPath.back() == '/' || IsFolder(m_outputPath.c_str()) ||
        (!folder.empty() && !IsFolder(folder.c_str()) && !CreateFolderChain(folder))) {
        Say(kCannotWriteText, MB_ICONWARNING);
        return;
    }
    if (PathExists(m_outputPath.c_str())) {
        if (MessageBoxA(GetSafeHwnd(), FormatUiText(kReplaceText, m_outputPath).c_str(), "Tavelor",
                        MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return;
        const std::string resolved = ResolvedPath(m_outputPath.c_str());
        if (m_timeline && (m_timeline->UsesVideoFile(m_outputPath.c_str(), 0) ||
                           m_timeline->UsesVideoFile(resolved.c_str(), 0))) {
            Say(kOwnVideoText, MB_ICONWARNING, m_outputPath);
            return;
        }
    }
    if (Export())
        EndDialog(m_lastResult == kMovieDone ? IDOK : IDCANCEL);
}

void CExportDlg::OnCancel()
{
    if (m_writing) {
        CLongOperation::StopAll();
        return;
    }
    CBaseDialog::OnCancel();
}

void CExportDlg::BurnOK()
{
    CDiscRecorder& recorder = TheDiscRecorder();
    int answer;
    std::string volume;
    m_withMenu = IsDlgButtonChecked(kMenuCheck) == BST_CHECKED;
    // The authoring dialog reads the clips for its pictures: no measure may read them meanwhile.
    StopProbe();
    ShowWindow(SW_HIDE);
    if (m_withMenu) {
        // The authoring dialog goes on to the burning dialog itself; its picture is burnt later.
        m_author = std::make_unique<CAuthorDlg>(this, m_timeline, recorder, m_discType, m_tvSystem);
        answer = m_author->DoModal();
        if (answer == IDOK && !m_author->Confirmed())
            answer = IDCANCEL;
        volume = m_author->VolumeName();
        m_driveIndex = m_author->DriveIndex();
    } else {
        CBurningDlg burning(this, recorder);
        answer = burning.DoModal();
        if (answer == IDOK && !burning.Confirmed())
            answer = IDCANCEL;
        volume = burning.VolumeName();
        m_driveIndex = burning.DriveIndex();
    }
    if (answer == kDialogBack) {
        m_author.reset();
        ShowWindow(SW_SHOW);
        ShowEstimate();
        return;
    }
    if (answer != IDOK) {
        m_author.reset();
        EndDialog(IDCANCEL);
        return;
    }
    // The movie goes to a private temporary file that only this export knows.
    std::string path;
    if (!CreateUniqueFile(GetProcessTempFolder().c_str(), "burn", ".mpg", &path)) {
        Say(kCannotWriteText, MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return;
    }
    m_burnPath = path;
    m_volumeName = volume;
    if (Export())
        EndDialog(m_lastResult == kMovieDone ? IDOK : IDCANCEL);
    else
        EndDialog(IDCANCEL);
    DeleteFileAt(m_burnPath.c_str());
    m_burnPath.clear();
    m_author.reset();
}

bool CExportDlg::BurnMovie(const std::string& movie)
{
    CDiscRecorder& recorder = TheDiscRecorder();
    SCompilation compilation;
    compilation.svcd = m_discType == eMpegPresetSvcd ? 1 : 0;
    // A Video CD shows no JPEG: the composed menu becomes a one-picture MPEG stream first.
    std::string still;
    if (m_withMenu) {
        std::unique_ptr<CImageBase> menu;
        if (m_author && !m_author->MenuPicturePath().empty())
            menu = LoadImageFile(m_author->MenuPicturePath().c_str(), -1, -1, 0, 32, 0);
        const bool made = menu && CreateUniqueFile(GetProcessTempFolder().c_str(), "menu", ".mpg", &still);
        if (!made || !WriteMenuStill(menu.get(), m_discType, m_tvSystem, still)) {
            if (made)
                DeleteFileAt(still.c_str());
            m_burnFailure = "the menu picture could not be made into a still";
            return false;
        }
        compilation.items.push_back({still, kItemPicture});
    }
    compilation.items.push_back({movie, kItemMovie});
    CDiscBurnProgress progress(GetSafeHwnd(), kBurningText, kStopBurningText);
    // A disc is not given up halfway for a close: the close waits for the burn.
    const CLongOperation burning;
    recorder.SetCallback(&progress);
    recorder.SetVolumeName(m_volumeName);
    recorder.SetCompilation(compilation);
    const int result = recorder.Burn();
    recorder.SetCallback(nullptr);
    m_burnFailure = recorder.LastFailure();
    if (!still.empty())
        DeleteFileAt(still.c_str());
    return result == 0;
}

bool CExportDlg::Export()
{
    MediaFormat format;
    if (!m_timeline || !MovieFormatOf(m_discType, m_tvSystem, &format)) {
        Say(kCannotMakeText, MB_ICONWARNING);
        return false;
    }
    if (m_timeline->GetClipCount() == 0) {
        Say(kEmptyStoryboardText, MB_ICONINFORMATION);
        return false;
    }
    // The player lets go of the timeline: one reader at a time (a measure of its size too).
    StopProbe();
    const bool hadPlayer = m_player && m_player->GetSource() == m_timeline;
    if (hadPlayer)
        m_player->Stop(0);
    m_timeline->postingMode = 2;
    // Making a movie is no edit: the music laid again to the movie's end is the storyboard's own
    // rule, made again whenever it is needed, so the storyboard keeps its changed state.
    const std::uint8_t modified = m_timeline->modified;
    m_timeline->ExtendMusic();
    // A song the movie cannot play is left out, silent where it would play: the user is told which
    // and why before the movie is made.
    if (const std::string songs = UnusableSongs(*m_timeline); !songs.empty())
        Say(kSongsLeftOutText, MB_ICONWARNING, songs);
    ShowWindow(SW_HIDE);
    m_writing = true;
    const int result =
        SaveMovieWithProgress(GetSafeHwnd(), m_timeline, format, m_discType, m_fileMode ? m_outputPath : m_burnPath,
                              &m_saveReason);
    m_writing = false;
    m_timeline->postingMode = 1;
    m_timeline->modified = modified;
    if (hadPlayer) {
        m_player->ReloadSource();
        m_player->SeekTo(0, 1);
    }
    m_playerReleased = false;
    Finished(result);
    return true;
}

void CExportDlg::Finished(int result)
{
    m_lastResult = result < 0 ? kMovieFailed : result;
    if (result == -1 || result == -2 || (result != kMovieDone && result != kMovieCancelled)) {
        // A full disk or a file that cannot be written: the system's own reason after the advice;
        // a movie that could not be made: the step that failed.
        std::string text = FormatUiText(result == -1   ? kCannotMakeText
                                        : result == -2 ? kCannotWriteText
                                                       : kFailedText,
                                        std::string());
        if (!m_saveReason.empty())
            text += "\n\n" + m_saveReason;
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    if (result == kMovieCancelled) {
        Say(kCancelledText, MB_ICONINFORMATION);
        return;
    }
    if (!m_fileMode) {
        m_burnFailure.clear();
        const bool burnt = BurnMovie(m_burnPath);
        if (burnt) {
            // A disc image is a file the user looks for: its path is named.
            const std::vector<SRecorderDrive>& drives = TheDiscRecorder().GetDriveList();
            const std::string address = m_driveIndex >= 0 && static_cast<std::size_t>(m_driveIndex) < drives.size()
                                            ? drives[static_cast<std::size_t>(m_driveIndex)].address
                                            : std::string();
            if (address.compare(0, 6, "stdio:") == 0)
                Say(kBurntToImageText, MB_ICONINFORMATION, address.substr(6));
            else
                Say(kBurntText, MB_ICONINFORMATION);
            return;
        }
        m_lastResult = kMovieFailed;
        // The recorder's own reason, and where its log is, after the general advice.
        std::string text = UiText(kNotBurntText);
        if (!m_burnFailure.empty())
            text += "\n\n" + m_burnFailure;
        MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return;
    }
    if (CMediaLibrary* library = g_mediaLibrary) {
        const MediaId known = library->FindMedia(m_outputPath.c_str());
        if (known == -1) {
            library->BeginImportSession(nullptr, nullptr, nullptr, 1);
            library->AddMedia(m_outputPath.c_str(), nullptr, 0, 0, 1, 0, 0, nullptr);
            library->EndImportSession();
        } else {
            library->StoreItemInfo(nullptr, known);
        }
        if (Host().refreshViews)
            Host().refreshViews();
    }
    Say(kSavedText, MB_ICONINFORMATION, m_outputPath);
    if (Host().reveal)
        Host().reveal(m_outputPath);
    else
        RevealInFileManager(m_outputPath.c_str());
}

int RunMovieExport(CWnd* parent, CStoryTimeline* timeline, CPlayerControlBar* player,
                   const CStoryProjectSettings* project)
{
    CExportDlg dialog(parent, timeline, player, project);
    return dialog.DoModal() == IDOK ? IDOK : IDCANCEL;
}
