/*
 * Shows library entries whose files are missing, helps find where the files went, and writes the
 * outcome back to the library. OnFindMissingFiles fills m_search with entries before the dialog
 * opens; locating by hand or searching drives then puts a result in m_search, and AcceptFound
 * applies it to the current entry and tries the same path change on the others. Until the dialog
 * is finished, finds exist only in those entries. OK stores them, Cancel marks the entries as
 * missing, and removal stores the finds and deletes the rest. m_committed ensures that closing
 * does not process the entries twice.
 */
#include "Main/shell/upkeep/FindMissingFilesDlg.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/core/util/AppMessages.h"
#include "Main/core/util/MyError.h"
#include "Main/import/model/ImportRefusals.h"
#include "Main/mediafiles/ShellServices.h"
#include "Main/shell/app/MediaApp.h"
#include "Main/shell/app/UIMessage.h"
#include "Main/shell/options/AppOptions.h"
#include "Main/ui/dialogs/EFileDialog.h"
#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/windows/UiApplication.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT kListControl = 1330;
constexpr UINT kMissingCountLabel = 1321;
constexpr UINT kRelocatedCountLabel = 1325;
constexpr unsigned kOneMissingText = 18173;
constexpr unsigned kOneFoundText = 18174;
constexpr UINT kStoredPicturePlace = 1322;
constexpr UINT kFoundPicturePlace = 1320;
constexpr UINT kLocateButton = 1323;
constexpr UINT kSearchDrivesButton = 1324;
constexpr UINT kRemoveButton = 1340;
constexpr UINT kPathColumnText = 15078;
constexpr UINT kNewPathColumnText = 15079;
// Thumbnails are remade at this size when a relocated file changed.
constexpr int kThumbnailSize = 96;

} // namespace

CFindMissingFilesDlg::CFindMissingFilesDlg(CWnd* parent, IMissingFilesHost* host)
    : CBaseDialog(IDD_FIND_MISSING_FILES, parent), m_host(host), m_stored(2), m_found(2)
{
    // The two picture places are created by callbacks, so the dialog's own picture windows appear
    // with the template item's rectangle and id.
    BindControl(kListControl, &m_list);
    BindControl(kStoredPicturePlace, [this](const SDialogItem& item, const RECT& rect) {
        return m_stored.Create("", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, this, item.id);
    });
    BindControl(kFoundPicturePlace, [this](const SDialogItem& item, const RECT& rect) {
        return m_found.Create("", WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, rect, this, item.id);
    });
}

// The window is destroyed here, while the list and picture members its messages may reach are
// still alive.
CFindMissingFilesDlg::~CFindMissingFilesDlg()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

std::string CFindMissingFilesDlg::LibraryPath(MediaId id) const
{
    std::string path;
    if (m_host)
        m_host->GetMediaPath(id, path);
    return path;
}

BOOL CFindMissingFilesDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    // The labels keep their template texts after the counts.
    m_missingLabel = GetDlgItemText(kMissingCountLabel).substr(0, 250);
    m_relocatedLabel = GetDlgItemText(kRelocatedCountLabel).substr(0, 250);
    const std::uint32_t face = GetSysColor(COLOR_BTNFACE);
    // GetSysColor keeps red in the lowest byte, and this swaps red with blue: 0x112233 becomes
    // 0x332211. Green stays in the middle.
    m_stored.SetBackColor(((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF));
    m_found.SetBackColor(((face & 0xFF) << 16) | (face & 0xFF00) | ((face >> 16) & 0xFF));
    RECT list;
    m_list.GetClientRect(&list);
    const int half = static_cast<int>(list.right / 2);
    m_list.InsertColumn(theApp.LoadUIString(kPathColumnText), LVCFMT_LEFT, half);
    m_list.InsertColumn(theApp.LoadUIString(kNewPathColumnText), LVCFMT_LEFT, half);
    for (std::size_t row = 0; row < m_search.entries.size(); ++row) {
        const CMissingFileSearch::SEntry& entry = m_search.entries[row];
        m_list.SetCellText(static_cast<int>(row), 0, LibraryPath(entry.mediaId).c_str(), nullptr);
        m_list.SetCellText(static_cast<int>(row), 1, entry.newPath.c_str(), nullptr);
        m_list.SetItemData(static_cast<int>(row), entry.mediaId);
    }
    SelectRow(0);
    ShowLabels(0);
    return TRUE;
}

// The missing count is whatever is not relocated: with 5 entries and 2 relocated, the labels show
// 3 and 2. Callers pass the total relocated so far, not the number newly found.
void CFindMissingFilesDlg::ShowLabels(int relocated)
{
    // One file takes the singular words of the language module, when it has them.
    const auto label = [](int count, const std::string& many, unsigned one) {
        // The singular is looked up only for a count of 1. A null or empty string falls back to
        // the template's words.
        const char* single = count == 1 ? theApp.LoadUIString(one, nullptr) : nullptr;
        return std::to_string(count) + " " + (single && *single ? std::string(single) : many);
    };
    SetDlgItemText(kMissingCountLabel,
                   label(static_cast<int>(m_search.entries.size()) - relocated, m_missingLabel, kOneMissingText).c_str());
    SetDlgItemText(kRelocatedCountLabel, label(relocated, m_relocatedLabel, kOneFoundText).c_str());
}

void CFindMissingFilesDlg::SelectRow(int row)
{
    // Rows out of range are ignored and the current entry stays as it was, so a click outside the
    // rows or an empty list does no harm to later indexing.
    if (row < 0 || row >= static_cast<int>(m_search.entries.size()))
        return;
    m_search.currentEntry = row;
    if (m_list.GetSafeHwnd())
        m_list.SelectItem(row);
    ShowPreviews();
}

void CFindMissingFilesDlg::ShowPreviews()
{
    if (!GetSafeHwnd() || m_search.entries.empty())
        return;
    const CMissingFileSearch::SEntry& entry = m_search.entries[static_cast<std::size_t>(m_search.currentEntry)];
    IShellLibrary* library = ShellLibrary();
    if (std::unique_ptr<CMediaItem> item = library ? library->CreateMediaItem(entry.mediaId) : nullptr) {
        library->UpdateMedia(item.get(), 0);
        // The picture is released from the item because the item is destroyed at the end of this
        // block, while the control goes on showing it.
        if (item->thumbnail)
            m_stored.SetPicture(item->thumbnail.release(), 1);
    }
    m_stored.Invalidate();
    if (entry.missing) {
        try {
            m_found.SetPicture(theApp.LoadSkinImage("Miss").release(), 1);
        } catch (const EMyError&) {
            // A skin without the picture shows the box empty.
        }
    } else {
        m_found.SetPictureFile(entry.newPath.c_str(), 1);
    }
    m_found.Invalidate();
}

// Applies the path changes learned from earlier finds to the entries still missing, so one find
// can settle several files that moved together. Returns all relocated entries, including those
// found before this call.
int CFindMissingFilesDlg::RecheckMissing()
{
    int relocated = 0;
    for (std::size_t row = 0; row < m_search.entries.size(); ++row) {
        CMissingFileSearch::SEntry& entry = m_search.entries[row];
        std::string candidate;
        if (entry.missing && m_search.TryMappings(LibraryPath(entry.mediaId), candidate)) {
            entry.missing = 0;
            entry.newPath = candidate;
            if (m_list.GetSafeHwnd())
                m_list.SetCellText(static_cast<int>(row), 1, candidate.c_str(), nullptr);
        }
        if (!entry.missing)
            ++relocated;
    }
    if (GetSafeHwnd())
        ShowLabels(relocated);
    return relocated;
}

// Expects missingPath, foundPath and matchOffset to describe the entry at currentEntry; both
// callers set that up first.
void CFindMissingFilesDlg::AcceptFound()
{
    if (m_search.entries.empty())
        return;
    const int row = m_search.currentEntry;
    CMissingFileSearch::SEntry& entry = m_search.entries[static_cast<std::size_t>(row)];
    entry.newPath = m_search.foundPath;
    entry.missing = 0;
    // The mapping must be added before RecheckMissing, which can only resolve other entries
    // through known mappings.
    m_search.AddMapping(m_search.missingPath, m_search.foundPath, m_search.matchOffset);
    if (m_list.GetSafeHwnd())
        m_list.SetCellText(row, 1, entry.newPath.c_str(), nullptr);
    RecheckMissing();
    ShowPreviews();
}

void CFindMissingFilesDlg::LocateByHand()
{
    if (m_search.entries.empty())
        return;
    const CMissingFileSearch::SEntry& entry = m_search.entries[static_cast<std::size_t>(m_search.currentEntry)];
    m_search.missingPath = LibraryPath(entry.mediaId);
    // Cleared so that a path left from an earlier search cannot be taken for this dialog's result.
    m_search.foundPath.clear();
    const std::string folder = FolderOf(m_search.missingPath);
    CEFileDialog dialog(this, 1, nullptr, folder.c_str(), "*.*");
    dialog.SetLabelFont(CAppOptions::CreateMenuFont());
    // The dialog works on this object directly, and the result is read back from its foundPath, so
    // m_search must not be replaced while the dialog is open.
    dialog.SetMissingFileSearch(&m_search);
    IShellLibrary* library = ShellLibrary();
    if (std::unique_ptr<CMediaItem> item = library ? library->CreateMediaItem(entry.mediaId) : nullptr) {
        library->UpdateMedia(item.get(), 0);
        if (item->thumbnail)
            dialog.ShowMissingPicture(item->thumbnail.release());
    }
    m_search.matchOffset = 0;
    if (dialog.DoModal() == IDOK && !m_search.foundPath.empty())
        AcceptFound();
}

// Searches for each missing entry in turn, from m_roots when any are set and otherwise on all
// drives, and puts the user's selection back at the end.
void CFindMissingFilesDlg::SearchDrives()
{
    const int before = m_search.currentEntry;
    const int count = static_cast<int>(m_search.entries.size());
    std::unique_ptr<CProgressWindow> window;
    try {
        window = std::make_unique<CProgressWindow>(GetSafeHwnd());
        window->SetTextId(kDriveSearchText, 1);
    } catch (const EMyError& error) {
        // Without its progress window the search could not be stopped: it does not start.
        error.Show(GetSafeHwnd(), "Warning");
        return;
    }
    // Holds the window by reference, so the window may be released only after the last search. The
    // result of SetPos goes back to the search with each progress step.
    const SearchProgress progress = [&window](int position, int total) {
        return window->SetPos(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(total));
    };
    for (int row = 0; row < count; ++row) {
        CMissingFileSearch::SEntry& entry = m_search.entries[static_cast<std::size_t>(row)];
        // Tested on each round because accepting an earlier find may have settled this row too: if
        // the find for row 0 also maps row 2, row 2 needs no search.
        if (!entry.missing)
            continue;
        // Rebuilt for each search, since finds shrink the set of missing files. The current
        // entry's own path is in it as well.
        m_search.otherMissing.clear();
        for (const CMissingFileSearch::SEntry& other : m_search.entries)
            if (other.missing)
                m_search.otherMissing.push_back(LibraryPath(other.mediaId));
        // Also sets currentEntry, which AcceptFound writes to. Without this step a find would land
        // on whichever row was selected before.
        SelectRow(row);
        m_search.missingPath = LibraryPath(entry.mediaId);
        m_search.foundPath.clear();
        const bool found = m_roots.empty() ? m_search.SearchAllDrives(progress, count)
                                           : m_search.SearchFromRoots(m_roots, progress, count);
        if (found)
            AcceptFound();
        // Checked after the find is accepted, so a file found just as the user stops is still
        // kept.
        if (m_search.Cancelled())
            break;
    }
    window->SetPos(100, 100);
    window.reset();
    SelectRow(before);
}

// Brings the library's data in line with the file at its new place. The folder fields are updated
// whenever the file opens, but the thumbnail is remade only when the modification time differs
// from the recorded one.
void CFindMissingFilesDlg::RefreshRelocated(MediaId id, const std::string& path)
{
    IShellLibrary* library = ShellLibrary();
    std::unique_ptr<CMediaItem> item = library ? library->CreateMediaItem(id) : nullptr;
    if (!item)
        return;
    CWin32FileStream file(path.c_str(), 0);
    if (file.GetHandle() < 0)
        return;
    item->fileInfo.ReadFileTimes(&file);
    if (m_host)
        m_host->UpdateFolderFields(id, path.c_str());
    const CMediaFileInfo* recorded = library->GetFileInfo(id);
    // Both halves of the time must match for the file to count as unchanged. A missing record
    // counts as a change.
    const bool changed = !recorded || recorded->modificationTime.dwLowDateTime != item->fileInfo.modificationTime.dwLowDateTime ||
                         recorded->modificationTime.dwHighDateTime != item->fileInfo.modificationTime.dwHighDateTime;
    if (!changed || !m_host)
        return;
    item->MakeThumbnail(kThumbnailSize, kThumbnailSize, 0, 0, 0, 0);
    m_host->UpdateMediaItem(item.get());
}

// Needs a host, which both callers check first. Returns false when the library does not take the
// new path; the entry's status then says missing again.
bool CFindMissingFilesDlg::Relocate(MediaId id, const std::string& newPath)
{
    IShellLibrary* library = ShellLibrary();
    if (!m_host->RenameMedia(id, newPath.c_str())) {
        // The record keeps the path it had, which names no file: the media is still missing.
        if (!FitsMediaTable(newPath))
            m_tooLong.push_back(newPath);
        // Status 2 is left alone here and in CommitEntries; other values become 1.
        if (library && library->GetFileStatus(id) != 2)
            library->SetFileStatus(id, 1);
        return false;
    }
    // The status is reset only after the rename succeeded, as the record would otherwise count as
    // present under its old path.
    if (library)
        library->SetFileStatus(id, 0);
    RefreshRelocated(id, newPath);
    return true;
}

void CFindMissingFilesDlg::TellPathsTooLong()
{
    if (m_tooLong.empty())
        return;
    const std::string text = BuildPathTooLongText(m_tooLong, [](unsigned id) { return std::string(theApp.LoadUIString(id, nullptr)); });
    // Emptied before the box opens, because a message box handles messages while it waits and the
    // same paths should not be reported again.
    m_tooLong.clear();
    MessageBoxA(GetSafeHwnd(), text.c_str(), "Tavelor", MB_OK | MB_ICONWARNING);
}

void CFindMissingFilesDlg::CommitEntries(int accept)
{
    // Makes a second call do nothing. RemoveMissing sets the same flag after handling the entries
    // itself, so a later commit cannot mark them missing again.
    if (m_committed)
        return;
    m_committed = true;
    IShellLibrary* library = ShellLibrary();
    for (const CMissingFileSearch::SEntry& entry : m_search.entries) {
        if (accept && !entry.missing && !entry.newPath.empty() && m_host) {
            Relocate(entry.mediaId, entry.newPath);
            continue;
        }
        // On OK this marks only the entries still missing. On Cancel it marks all of them, found
        // ones included, because their new paths are being dropped.
        if ((!accept || entry.missing) && library && library->GetFileStatus(entry.mediaId) != 2)
            library->SetFileStatus(entry.mediaId, 1);
    }
    if (accept && m_host)
        m_host->ResetActiveView();
    TellPathsTooLong();
}

void CFindMissingFilesDlg::RemoveMissing()
{
    // The relocations found so far are kept: leaving them uncommitted would drop files the user
    // already found along with the ones removed.
    IShellLibrary* library = ShellLibrary();
    std::vector<MediaId> removed;
    for (const CMissingFileSearch::SEntry& entry : m_search.entries) {
        if (!entry.missing && !entry.newPath.empty() && m_host) {
            // Found, though perhaps where the library cannot follow: it is not removed either way.
            Relocate(entry.mediaId, entry.newPath);
        } else if (entry.missing) {
            // An emptied path lets the frame's removal take the media even from a watched folder.
            if (m_host)
                m_host->RenameMedia(entry.mediaId, entry.newPath.c_str());
            if (library)
                library->SetFileStatus(entry.mediaId, 0);
            // Ids are gathered first and removed in one call after the loop, once the finds have
            // been stored.
            removed.push_back(entry.mediaId);
        }
    }
    // Has to be set before the dialog ends, since the cancel path would otherwise give the entries
    // status 1.
    m_committed = true;
    if (m_host) {
        if (!removed.empty())
            m_host->RemoveMediaItems(removed);
        m_host->RefreshViews(0);
    }
    TellPathsTooLong();
    EndDialog(IDCANCEL);
}

BOOL CFindMissingFilesDlg::OnCommand(WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
        case kLocateButton: LocateByHand(); return TRUE;
        case kSearchDrivesButton: SearchDrives(); return TRUE;
        case kRemoveButton: RemoveMissing(); return TRUE;
        default: break;
        }
    }
    return CBaseDialog::OnCommand(wParam, lParam);
}

LRESULT CFindMissingFilesDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == UM_LIST_CELL_CLICK) {
        // The list sends the clicked row in wParam; SelectRow checks its range.
        SelectRow(static_cast<int>(wParam));
        return 0;
    }
    return CBaseDialog::WindowProc(message, wParam, lParam);
}

void CFindMissingFilesDlg::OnOK()
{
    // Committed before the base class closes the dialog, so a message about long paths still has
    // this window as its owner.
    CommitEntries(1);
    CBaseDialog::OnOK();
}

void CFindMissingFilesDlg::OnCancel()
{
    CommitEntries(0);
    CBaseDialog::OnCancel();
}

// Takes three kinds of request: wParam -1 collects the missing files, a non-zero lParam is an
// array of wParam ids, and otherwise wParam is one id. For example, 3 with an array adds three
// entries, while 3 with a zero lParam adds only the media with id 3. Returns 0 when no dialog was
// shown.
int OnFindMissingFiles(CWnd* frame, IMissingFilesHost& host, WPARAM wParam, LPARAM lParam)
{
    CResourceHandleScope scope(theApp.languageModule);
    CFindMissingFilesDlg dialog(frame, &host);
    // WPARAM is unsigned, so the value passes through a signed type of the same width; otherwise
    // -1 would arrive as a huge positive number.
    const long long count = static_cast<long long>(static_cast<std::intptr_t>(wParam));
    if (count == -1) {
        int collected = -1;
        try {
            // The progress window lives only in this block and closes before the message or the
            // dialog appears.
            CProgressWindow window(frame ? frame->GetSafeHwnd() : nullptr);
            window.SetTextId(kCollectMissingText, 1);
            collected = dialog.Search().CollectMissing(host, [&window](int position, int total) {
                return window.SetPos(static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(total));
            });
        } catch (const EMyError& error) {
            error.Show(frame ? frame->GetSafeHwnd() : nullptr, "Warning");
            return 0;
        }
        if (collected == 1)
            ShowUIMessage(frame, kNothingMissingText, MB_OK | MB_ICONINFORMATION);
        // Only a result of 0 leads on to the dialog. 1 has just been reported as nothing missing,
        // and other values end quietly.
        if (collected != 0)
            return 0;
    } else if (lParam) {
        auto* ids = reinterpret_cast<MediaId*>(lParam);
        for (long long i = 0; i < count; ++i)
            dialog.Search().AddEntry(ids[i]);
        // The array belongs to this function once the message arrives: the sender must allocate it
        // with malloc and must not free it. The ids are already copied into entries here.
        std::free(ids);
    } else {
        dialog.Search().AddEntry(static_cast<MediaId>(count));
    }
    if (dialog.Search().entries.empty())
        return 0;
    const int result = dialog.DoModal();
    if (frame)
        frame->Invalidate();
    return result;
}

void ConfirmFindMissingFile(MediaId id, int force)
{
    IShellLibrary* library = ShellLibrary();
    // Negative ids are stopped here because -1 in the message would start a collection instead of
    // a search for one file.
    if (id < 0 || !library)
        return;
    const int status = library->GetFileStatus(id);
    // Without force, only status 0 goes on. An entry with status 1 is skipped when force is 0 but
    // offered again when force is 1; -1 is refused either way.
    if (status == -1 || (!force && status != 0))
        return;
    if (CWnd* frame = AfxGetMainWnd())
        frame->SendMessage(UM_FIND_MISSING_FILES, static_cast<WPARAM>(id), 0);
}
