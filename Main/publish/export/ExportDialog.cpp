#include "Main/publish/export/ExportDialog.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/publish/export/FolderTarget.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/timeline/StoryTimeline.h"
#include "Main/ui/dialogs/DiscBurnProgress.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/LanguageTexts.h"
#include "Platform/base/Profile.h"
#include "Platform/burn/DiscStaging.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/dialogs/FolderChooser.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace {

constexpr UINT kSizeCombo = 2233;
constexpr UINT kTargetEdit = 2255;
constexpr UINT kNameEdit = 2260;
constexpr UINT kDiscLabel = 2261;
constexpr UINT kDiscRadio = 2278;
constexpr UINT kFolderRadio = 2279;
constexpr UINT kBrowse = 2280;
constexpr UINT kKeepRadio = 2281;
constexpr UINT kResizeRadio = 2282;
constexpr UINT kSnapshotRadio = 2283;
constexpr UINT kCopyVideoRadio = 2284;

constexpr int kProgressText = 18910;
constexpr unsigned kBrowseTitleText = 18911;
constexpr unsigned kNotInLibraryText = 18912;
constexpr unsigned kSizeRowText = 18913;
constexpr unsigned kNoRecorderText = 18914;
constexpr unsigned kFailedText = 18915;
constexpr unsigned kNotWrittenText = 18916;
constexpr int kDiscWritingText = 18917;
constexpr int kDiscStopText = 18918;
constexpr unsigned kExportsFolderText = 18919;
constexpr unsigned kDiscWrittenText = 18920;
constexpr unsigned kImageWrittenText = 18921;

constexpr char kSection[] = "ExportSetting";
constexpr int kNameLimit = 90;
constexpr int kJpegQuality = 90;

std::string StemOf(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The default parent folder of exports: "<Pictures>/Tavelor Exports" (the home folder stands in for
// a missing Pictures folder).
std::string DefaultExportPath()
{
    std::string pictures;
    if (!GetShellFolder(eShellPictures, pictures, false) || !IsFolder(pictures.c_str()))
        pictures = GetUserFolder();
    while (pictures.size() > 1 && pictures.back() == '/')
        pictures.pop_back();
    return pictures + "/" + UiText(kExportsFolderText);
}

bool ReadFlag(const char* key, const std::string& path)
{
    std::string value;
    GetPrivateProfileString(kSection, key, "1", value, path.c_str());
    return value != "0";
}

} // namespace

int CExportDialog::ReadWidth(int stored)
{
    return stored > 1280 || stored < 200 ? 640 : stored;
}

std::string CExportDialog::CleanName(const std::string& name)
{
    std::string clean;
    for (char c : name)
        if (!IsRefusedFileNameChar(static_cast<unsigned char>(c)) && c != '.')
            clean.push_back(c);
    return clean;
}

CExportDialog::CExportDialog(CWnd* parent, CStoryTimeline* timeline)
    : CBaseDialog(IDD_MEDIA_EXPORT, parent)
    , m_timeline(timeline)
    , m_settingsPath(AppResources().DataPath("Main.cfg"))
{
    BindControl(kNameEdit, &m_nameEdit);
    BindControl(kSizeCombo, &m_sizeCombo);
    GetPrivateProfileString(kSection, "ExportPath", "", m_exportPath, m_settingsPath.c_str());
    if (m_exportPath.empty() || !IsFolder(m_exportPath.c_str()))
        m_exportPath = DefaultExportPath();
    GetPrivateProfileString(kSection, "ExportName", "Export", m_exportName, m_settingsPath.c_str());
    if (m_exportName.empty())
        m_exportName = "Export";
    std::string width;
    GetPrivateProfileString(kSection, "ImgWidth", "800", width, m_settingsPath.c_str());
    m_imgWidth = ReadWidth(std::atoi(width.c_str()));
    m_location = ReadFlag("Location", m_settingsPath) ? 1 : 0;
    m_imageSize = ReadFlag("ImageSize", m_settingsPath) ? 1 : 0;
    m_movieSet = ReadFlag("MovieSet", m_settingsPath) ? 1 : 0;
    BuildTarget();
}

CExportDialog::~CExportDialog()
{
    const std::string& path = m_settingsPath;
    WritePrivateProfileString(kSection, "ExportPath", m_exportPath.c_str(), path.c_str());
    WritePrivateProfileString(kSection, "ExportName", m_exportName.c_str(), path.c_str());
    WritePrivateProfileString(kSection, "ImgWidth", std::to_string(m_imgWidth).c_str(), path.c_str());
    WritePrivateProfileString(kSection, "Location", m_location ? "1" : "0", path.c_str());
    WritePrivateProfileString(kSection, "ImageSize", m_imageSize ? "1" : "0", path.c_str());
    WritePrivateProfileString(kSection, "MovieSet", m_movieSet ? "1" : "0", path.c_str());
}

void CExportDialog::BuildTarget()
{
    if (m_nameEdit.GetSafeHwnd())
        m_exportName = CleanName(m_nameEdit.GetText());
    // One name, one component: it fits the file system's 255 bytes with room for a unique suffix.
    m_exportName = FitExportName(m_exportName);
    m_target = m_exportName.empty() ? m_exportPath : m_exportPath + "/" + m_exportName;
    if (!GetSafeHwnd())
        return;
    SetDlgItemText(kTargetEdit, m_target.c_str());
    if (!m_recorderDrive.empty())
        SetDlgItemText(kDiscLabel, (m_recorderDrive + ": " + m_exportName).c_str());
}

BOOL CExportDialog::OnInitDialog()
{
    const BOOL result = CBaseDialog::OnInitDialog();
    m_nameEdit.SetLimitText(kNameLimit);
    if (!m_timeline || m_timeline->GetClipCount() < 1) {
        MessageBeep(MB_ICONWARNING);
        EndDialog(IDCANCEL);
        return result;
    }
    // The default name: the first event name among the clips' media.
    const int field = g_fieldRoles[kRoleEvent];
    std::string name;
    if (g_mediaLibrary && field >= 0)
        for (int i = 0; i < m_timeline->GetClipCount() && name.empty(); ++i) {
            const MediaId id = m_timeline->GetClipMediaId(i);
            std::string text;
            if (id != -1 && g_mediaLibrary->GetFieldText(id, field, 0, text))
                name = CleanName(text);
        }
    m_nameEdit.SetText((name.empty() ? m_exportName : name).c_str());
    CDiscStaging probe;
    if (!probe.GetRecorderDrive(&m_recorderDrive))
        m_recorderDrive.clear();
    if (m_recorderDrive.empty() || !probe.CanBurn()) {
        m_recorderDrive.clear();
        m_location = 0;
        if (CWnd* radio = GetDlgItem(kDiscRadio))
            radio->EnableWindow(FALSE);
        SetDlgItemText(kDiscLabel, UiText(kNoRecorderText).c_str());
    }
    CheckDlgButton(kDiscRadio, m_location ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kFolderRadio, m_location ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(kKeepRadio, m_imageSize ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kResizeRadio, m_imageSize ? BST_UNCHECKED : BST_CHECKED);
    CheckDlgButton(kSnapshotRadio, m_movieSet ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kCopyVideoRadio, m_movieSet ? BST_UNCHECKED : BST_CHECKED);
    for (int width : kWidths) {
        char row[64];
        std::snprintf(row, sizeof row, UiText(kSizeRowText).c_str(), width, width / 4 * 3);
        m_sizeCombo.AddString(row);
    }
    const int* found = std::find(std::begin(kWidths), std::end(kWidths), m_imgWidth);
    m_sizeCombo.SetCurSel(found == std::end(kWidths) ? -1 : static_cast<int>(found - std::begin(kWidths)));
    BuildTarget();
    ApplyLocation();
    return result;
}

void CExportDialog::ApplyLocation()
{
    for (UINT id : {kTargetEdit, kBrowse})
        if (CWnd* control = GetDlgItem(id))
            control->EnableWindow(m_location ? FALSE : TRUE);
    m_sizeCombo.EnableWindow(m_imageSize ? FALSE : TRUE);
}

void CExportDialog::Browse()
{
    const std::string title = UiText(kBrowseTitleText);
    BrowseFolderRequest request;
    request.owner = GetSafeHwnd();
    request.title = title.c_str();
    request.initialFolder = m_exportPath.c_str();
    std::string folder;
    if (!BrowseForFolder(request, folder) || !IsFolder(folder.c_str()))
        return;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    m_exportPath = folder;
    BuildTarget();
}

BOOL CExportDialog::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kNameEdit && code == EN_CHANGE) {
        BuildTarget();
        return TRUE;
    }
    if (id == kSizeCombo && code == CBN_SELCHANGE) {
        const int row = m_sizeCombo.GetCurSel();
        if (row >= 0 && row < static_cast<int>(std::size(kWidths)))
            m_imgWidth = kWidths[row];
        return TRUE;
    }
    if (code == BN_CLICKED) {
        switch (id) {
        case kDiscRadio:
        case kFolderRadio: m_location = id == kDiscRadio ? 1 : 0; ApplyLocation(); return TRUE;
        case kKeepRadio:
        case kResizeRadio: m_imageSize = id == kKeepRadio ? 1 : 0; ApplyLocation(); return TRUE;
        case kBrowse: Browse(); return TRUE;
        default: break;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CExportDialog::OnOK()
{
    BuildTarget();
    m_movieSet = IsDlgButtonChecked(kSnapshotRadio) == BST_CHECKED ? 1 : 0;
    CBaseDialog::OnOK();
}

bool CExportDialog::PutFile(const std::string& source, const std::string& name)
{
    if (m_staging)
        return m_staging->CopyFile(source, m_stagedFolder + name);
    return m_folderTarget->CopyFile(source, name);
}

bool CExportDialog::PutPicture(CImageBase* picture, const std::string& source, const std::string& name)
{
    if (!m_staging)
        return static_cast<CFolderTarget*>(m_folderTarget.get())->SavePicture(picture, source, name);
    // Staged through a private temporary file, which goes afterwards.
    std::string temporary;
    if (!CreateTempFileBeside((GetTempFolder() + "/export.jpg").c_str(), &temporary))
        return false;
    const bool put =
        SaveJpeg(picture, temporary.c_str(), kJpegQuality) == 1 && m_staging->CopyFile(temporary, m_stagedFolder + name);
    DeleteFileAt(temporary.c_str());
    return put;
}

bool CExportDialog::ExportPicture(CClip* clip)
{
    const std::string path = static_cast<CImageClip*>(clip)->fileInfo.path;
    const std::string name = FileNameOf(path);
    if (m_imageSize)
        return PutFile(path, name);
    // Fitted into ImgWidth x ImgWidth, never enlarged; re-encoded pictures are JPEG files.
    std::unique_ptr<CImageBase> picture;
    try {
        picture = LoadImageFile(path.c_str(), m_imgWidth, m_imgWidth, 0, 32, 1);
    } catch (...) {
        picture.reset();
    }
    return picture && PutPicture(picture.get(), path, JpegNameOf(name));
}

bool CExportDialog::ExportVideo(CClip* clip)
{
    auto* video = static_cast<CItemClip*>(clip);
    CMpegVideoItem* item = video->GetItem();
    const std::string path = video->GetPath() ? video->GetPath() : "";
    if (path.empty())
        return false;
    int mediaIndex = 0, scene = 0;
    const bool isScene = item && SplitVideoSceneId(item->mediaId, &mediaIndex, &scene);
    std::string name = FileNameOf(path);
    if (!m_movieSet && !isScene)
        return PutFile(path, name);
    const int w = m_imgWidth, h = m_imgWidth * 3 / 4;
    CRasterImage picture(w, h, 32);
    if (!picture.pixels)
        return false;
    FillImageRect(&picture, 0, 0, w, h, 0);
    // Every video kind the items read draws its picture (.mov and .wmv files as well as .mpg, .avi
    // and .qt): a snapshot left black tells the user nothing.
    if (item) {
        RECT placed{};
        item->DrawStartFrame(&picture, &placed, 1);
    }
    if (isScene) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", scene);
        name = StemOf(name) + "(" + hex + ").jpg";
    } else {
        name = JpegNameOf(name);
    }
    return PutPicture(&picture, path, name);
}

int CExportDialog::RunExport()
{
    m_error.clear();
    m_done.clear();
    const int count = m_timeline ? m_timeline->GetClipCount() : 0;
    if (count < 1)
        return 0;
    {
        CWaitCursor wait;
        if (m_timeline->HasVideoNotInLibrary() &&
            MessageBoxA(GetSafeHwnd(), UiText(kNotInLibraryText).c_str(), "Tavelor", MB_OKCANCEL | MB_ICONWARNING) != IDOK)
            return 0;
    }
    CWnd* owner = GetParent();
    if (m_location) {
        m_staging = std::make_unique<CDiscStaging>();
        // Only what this program staged before goes; nothing of anyone else's.
        m_staging->ClearStagedFiles();
        const std::string folder = m_staging->MakeStagedFolder(m_exportName.empty() ? "Export" : m_exportName);
        const std::string& root = m_staging->StagingFolder();
        if (folder.empty() || folder.compare(0, root.size(), root) != 0) {
            m_error = FormatUiText(kFailedText, m_exportName);
            return 0;
        }
        m_stagedFolder = folder.substr(root.size());
        while (!m_stagedFolder.empty() && m_stagedFolder.front() == '/')
            m_stagedFolder.erase(0, 1);
    } else {
        auto folder = std::make_unique<CFolderTarget>();
        folder->SetTarget(m_target);
        if (!IsFolder(m_target.c_str())) {
            m_error = FormatUiText(kFailedText, m_target);
            return 0;
        }
        m_folderTarget = std::move(folder);
    }
    bool stopped = false;
    {
        std::unique_ptr<CProgressWindow> progress;
        try {
            progress = std::make_unique<CProgressWindow>(owner ? owner->GetSafeHwnd() : nullptr);
            progress->SetTextId(kProgressText, 1);
        } catch (...) {
            progress.reset();
        }
        for (int i = 0; i < count && !stopped; ++i) {
            CClip* clip = m_timeline->GetClip(kMainTrack, i);
            // Text clips have no file to export.
            bool done = true;
            if (clip && clip->kind == eClipPicture)
                done = ExportPicture(clip);
            else if (clip && clip->kind == eClipVideo)
                done = ExportVideo(clip);
            if (!done) {
                std::string file;
                if (clip && clip->kind == eClipPicture)
                    file = static_cast<CImageClip*>(clip)->fileInfo.path;
                else if (clip && static_cast<CItemClip*>(clip)->GetPath())
                    file = static_cast<CItemClip*>(clip)->GetPath();
                m_error = FormatUiText(kFailedText, file);
                stopped = true;
            } else if (progress && !progress->SetPos(static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(count))) {
                stopped = true;
            }
        }
    }
    if (m_staging) {
        m_staging->RecordStaged(m_staging->StagingFolder() + "/" + m_stagedFolder);
        if (stopped)
            return 0;
        bool burnt = false;
        if (m_staging->CanBurn()) {
            CDiscBurnProgress burning(owner ? owner->GetSafeHwnd() : nullptr, kDiscWritingText, kDiscStopText);
            burnt = m_staging->Burn(&burning);
        }
        if (!burnt) {
            m_error = FormatUiText(kNotWrittenText, m_staging->StagingFolder());
            if (!m_staging->FailureText().empty())
                m_error += "\n\n" + m_staging->FailureText();
            return 0;
        }
        // A disc has no window of its own to show: the user is told where the files went, the
        // image file by its path when the recorder writes one.
        std::string drive;
        m_staging->GetRecorderDrive(&drive);
        if (drive.compare(0, 6, "stdio:") == 0)
            m_done = FormatUiText(kImageWrittenText, drive.substr(6));
        else
            m_done = FormatUiText(kDiscWrittenText, m_staging->RecorderName() + " (" + drive + ")");
        return 1;
    }
    if (stopped)
        return 0;
    ShellOpen(m_target.c_str());
    return 1;
}
