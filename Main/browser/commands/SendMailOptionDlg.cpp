#include "Main/browser/commands/SendMailOptionDlg.h"

#include "Main/browser/commands/MailCopies.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/resources/AppResources.h"
#include "Main/mediafiles/DisplayPictures.h"
#include "Main/mediafiles/PictureFiles.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/shell/MailHandoff.h"
#include "Platform/shell/ShellOpen.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/dialogs/MessageBox.h"
#include "Platform/ui/windows/Cursor.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

constexpr UINT kDialogId = 1102;
constexpr UINT kFirstSizeRadio = 1224;
constexpr UINT kSizeText = 1286;
constexpr UINT kQualityCombo = 1288;
constexpr UINT kSpeedCombo = 1289;
constexpr UINT kTimeText = 1290;
constexpr UINT kPreviewButton = 1302;
constexpr std::size_t kMaxMedia = 100;
constexpr int kMailFolderHours = 24;

constexpr unsigned kSceneNoteText = 11036;
constexpr unsigned kTooManyText = 11038;
constexpr unsigned kMissingText = 11039;
constexpr unsigned kUnreadableText = 11080;
constexpr unsigned kSizeFormatText = 11081;
constexpr unsigned kTimeFormatText = 11082;
constexpr unsigned kNotSentText = 17920;

struct SSpeed
{
    unsigned text;
    int value;
};
const SSpeed kSpeeds[] = {{11086, 533}, {11087, 3840}, {11088, 7680}, {11089, 15360}};

// One file however its path is spelled; a file not found compares by its absolute path.
bool SameFile(const std::string& a, const std::string& b)
{
    if (a.empty() || b.empty())
        return false;
    if (IsSameFile(a.c_str(), b.c_str()))
        return true;
    std::error_code error;
    const fs::path x = fs::absolute(a, error).lexically_normal(), y = fs::absolute(b, error).lexically_normal();
    return !error && x == y;
}

} // namespace

CSendMailOptionDlg::CSendMailOptionDlg(CWnd* parent, MailMediaLookup lookup, int sizeChoice, int quality)
    : CBaseDialog(kDialogId, parent), m_lookup(std::move(lookup)), m_choice(sizeChoice < 0 || sizeChoice > 3 ? 2 : sizeChoice),
      m_quality(ClampMailQuality(quality))
{
    // The copies of e-mails sent a day ago or more have long been read by the mail program.
    RemoveOldMailFolders(std::string(), kMailFolderHours);
}

CSendMailOptionDlg::~CSendMailOptionDlg()
{
    // Files the mail program took stay for it to read; the others go, with their folder.
    if (m_sent)
        return;
    DeleteMadeFiles();
    if (!m_folder.empty()) {
        std::error_code error;
        fs::remove(m_folder, error);
    }
}

int CSendMailOptionDlg::RemoveOldMailFolders(const std::string& base, int maxAgeHours)
{
    const std::string parent = base.empty() ? GetTempFolder() : base;
    if (parent.empty())
        return 0;
    std::error_code error;
    const auto oldest = fs::file_time_type::clock::now() - std::chrono::hours(maxAgeHours);
    int removed = 0;
    for (fs::directory_iterator it(parent, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        // "mail" is the folder all e-mails once shared.
        if ((name != "mail" && name.rfind("mail-", 0) != 0) || !it->is_directory(error) || it->is_symlink(error))
            continue;
        std::error_code ageError;
        const auto changed = fs::last_write_time(it->path(), ageError);
        if (ageError || changed > oldest)
            continue;
        std::error_code removeError;
        if (fs::remove_all(it->path(), removeError) > 0 && !removeError)
            ++removed;
    }
    return removed;
}

int CSendMailOptionDlg::SetMediaIds(const std::vector<MediaId>& ids)
{
    if (ids.empty())
        return 0;
    if (ids.size() > kMaxMedia) {
        MessageBoxA(GetParent() ? GetParent()->GetSafeHwnd() : nullptr, UiText(kTooManyText).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
        return 0;
    }
    // Each file once, in the order first given: the pieces of a split clip (one media or two), a
    // picture placed twice, or one file named by a link or another spelling of its path are one
    // file, which one attachment carries whole. A video scene goes as its own frame picture, so
    // scenes count by id.
    m_ids.clear();
    std::vector<std::string> files; // the file of each id kept; empty for a scene or an unknown id
    for (MediaId id : ids) {
        if (std::find(m_ids.begin(), m_ids.end(), id) != m_ids.end())
            continue;
        std::string path;
        int kind = 0;
        if (!m_lookup || !m_lookup(id, &path, &kind) || kind == eMediaVideoScene)
            path.clear();
        if (!path.empty() && std::any_of(files.begin(), files.end(), [&path](const std::string& file) { return SameFile(file, path); }))
            continue;
        m_ids.push_back(id);
        files.push_back(path);
    }
    m_stale = true;
    return 1;
}

void CSendMailOptionDlg::DeleteMadeFiles()
{
    std::error_code error;
    for (const std::string& file : m_made)
        fs::remove(file, error);
    m_made.clear();
}

void CSendMailOptionDlg::BuildCopies(bool note)
{
    CWaitCursor wait;
    DeleteMadeFiles();
    m_files.clear();
    if (m_folder.empty()) {
        // A name no other e-mail has: the moment and a number, the folder made only when new.
        const auto stamp = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
        std::error_code error;
        for (int n = 0; n < 1000 && m_folder.empty(); ++n) {
            const std::string candidate = GetTempFolder() + "/mail-" + std::to_string(stamp) + "-" + std::to_string(n);
            if (fs::create_directory(candidate, error))
                m_folder = candidate;
        }
    }
    const std::string folder = m_folder.empty() ? GetTempFolder() + "/mail" : m_folder;
    const HWND owner = GetSafeHwnd();
    bool scenes = false;
    for (MediaId id : m_ids) {
        std::string path;
        int kind = 0;
        std::error_code error;
        if (!m_lookup || !m_lookup(id, &path, &kind) || path.empty() || !fs::exists(path, error)) {
            MessageBoxA(owner, FormatUiText(kMissingText, path).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
            continue;
        }
        SMailCopy copy;
        if (kind == eMediaVideoScene) {
            // A scene is sent as its frame picture.
            int w = -1, h = -1;
            if (m_choice != 0)
                MailPictureSize(m_choice, &w, &h);
            if (std::unique_ptr<CImageBase> frame = LoadMediaPicture(path.c_str(), id, w, h)) {
                fs::create_directories(folder, error);
                const std::string out = UniqueMailName(folder, fs::path(path).filename().string(), ".jpg");
                if (SaveJpeg(frame.get(), out.c_str(), m_quality))
                    copy.path = out, copy.made = true;
            }
            scenes = true;
        } else {
            copy = PrepareMailPicture(kind, path, m_choice, m_quality, folder);
        }
        if (copy.path.empty()) {
            MessageBoxA(owner, FormatUiText(kUnreadableText, path).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
            continue;
        }
        m_files.push_back(copy.path);
        if (copy.made)
            m_made.push_back(copy.path);
    }
    if (note && scenes)
        MessageBoxA(owner, UiText(kSceneNoteText).c_str(), "Tavelor", MB_OK | MB_ICONINFORMATION);
    m_stale = false;
}

BOOL CSendMailOptionDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    CheckDlgButton(kFirstSizeRadio + static_cast<UINT>(m_choice), 1);
    if (auto* quality = dynamic_cast<CComboBox*>(GetDlgItem(kQualityCombo))) {
        int selected = 0;
        for (int q = 60; q <= 95; q += 5) {
            const int index = quality->AddString(std::to_string(q).c_str());
            quality->SetItemData(index, static_cast<std::uintptr_t>(q));
            if (q <= m_quality)
                selected = index;
        }
        quality->SetCurSel(selected);
        m_quality = static_cast<int>(quality->GetItemData(selected));
    }
    if (auto* speed = dynamic_cast<CComboBox*>(GetDlgItem(kSpeedCombo))) {
        for (const SSpeed& s : kSpeeds)
            speed->SetItemData(speed->AddString(UiText(s.text).c_str()), static_cast<std::uintptr_t>(s.value));
        speed->SetCurSel(0);
    }
    EnableQuality();
    UpdateEstimate(true);
    return TRUE;
}

void CSendMailOptionDlg::EnableQuality()
{
    if (CWnd* quality = GetDlgItem(kQualityCombo))
        quality->EnableWindow(m_choice != 0);
}

void CSendMailOptionDlg::UpdateEstimate(bool recompute)
{
    if (recompute) {
        int w = 0, h = 0;
        MailPictureSize(m_choice, &w, &h);
        double bytes = 0;
        for (MediaId id : m_ids) {
            // A media whose file is gone is left out of the mail, and so out of its size.
            std::string path;
            int kind = 0;
            std::error_code error;
            if (m_lookup && (!m_lookup(id, &path, &kind) || !fs::exists(path, error)))
                continue;
            bytes += EstimateJpegSize(id, w, h, m_quality);
        }
        m_kilobytes = static_cast<int>((bytes + 500.0) / 1024.0);
        SetDlgItemText(kSizeText, FormatUiText(kSizeFormatText, std::to_string(m_kilobytes)).c_str());
    }
    int speed = kSpeeds[0].value;
    if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kSpeedCombo)); combo && combo->GetCurSel() >= 0)
        speed = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
    const double exact = static_cast<double>(m_kilobytes) / speed * 100.0;
    const int seconds = exact < 1.0 ? 1 : static_cast<int>(exact);
    char time[64];
    std::snprintf(time, sizeof time, "%d min %d sec", seconds / 60, seconds % 60);
    std::string text = UiText(kTimeFormatText);
    const std::size_t first = text.find("%d"), second = first == std::string::npos ? first : text.find("%d", first + 2);
    if (second != std::string::npos) {
        text.replace(second, 2, std::to_string(seconds % 60));
        text.replace(first, 2, std::to_string(seconds / 60));
    } else {
        text = time;
    }
    SetDlgItemText(kTimeText, text.c_str());
}

BOOL CSendMailOptionDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    const UINT id = LOWORD(wParam);
    const WORD code = HIWORD(wParam);
    if (id >= kFirstSizeRadio && id < kFirstSizeRadio + 4) {
        m_choice = static_cast<int>(id - kFirstSizeRadio);
        m_stale = true;
        EnableQuality();
        UpdateEstimate(true);
        return TRUE;
    }
    if (id == kQualityCombo && code == CBN_SELCHANGE) {
        if (auto* combo = dynamic_cast<CComboBox*>(GetDlgItem(kQualityCombo)); combo && combo->GetCurSel() >= 0)
            m_quality = static_cast<int>(combo->GetItemData(combo->GetCurSel()));
        m_stale = true;
        UpdateEstimate(true);
        return TRUE;
    }
    if (id == kSpeedCombo && code == CBN_SELCHANGE) {
        UpdateEstimate(false);
        return TRUE;
    }
    if (id == kPreviewButton) {
        BuildCopies(false);
        if (!m_files.empty())
            ShellOpen(m_files.front().c_str());
        return TRUE;
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

void CSendMailOptionDlg::OnOK()
{
    if (m_stale)
        BuildCopies(true);
    if (!m_files.empty()) {
        CWaitCursor wait;
        m_sent = SendMailAttachments(m_files);
    }
    if (!m_sent && !m_files.empty())
        MessageBoxA(GetSafeHwnd(), UiText(kNotSentText).c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
    CBaseDialog::OnOK();
}
