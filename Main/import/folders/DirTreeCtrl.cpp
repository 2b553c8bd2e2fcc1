/*
 * Shows folders in a tree that reads the disk only as far as it is opened, with each folder's
 * status held as item data. Init draws the marks and inserts the roots; InsertFolder asks the
 * manager for the status and adds a dummy child where there is something to expand. The parent
 * window must pass notifications to OnReflectedNotify, which reads children on expansion, drops
 * them on collapse and turns item data into a mark. Below the roots no path is stored: GetItemPath
 * joins the item texts up to the whole path in m_roots. The special roots are shared by all trees
 * and by the manager, and Init rebuilds them.
 */
#include "Main/import/folders/DirTreeCtrl.h"

#include "Main/core/resources/AppResources.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/import/folders/MediaDetectManager.h"
#include "Main/import/model/FolderPaths.h"
#include "Platform/base/DriveType.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/FolderWalk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// The root folders shown apart, in their order at the top of the tree: the user's folders and the
// home folder.
std::vector<std::string> g_specialRoots;
// The home folder among them, labelled with its whole path.
std::string g_homeRoot;

// The text of a folder, or of the volumes, that could not be read.
constexpr unsigned kFolderNotReadText = 14108;

constexpr int kMarkSize = 16;
// Marks by image index: remove, scan once, watch, then the three part marks.
constexpr int kMarkCount = 6;

// A mark: a box, ticked in blue (imported once) or green (watched); a part node's box is half
// filled, since only some of what lies below it has the status.
void DrawMark(std::uint32_t* strip, int index)
{
    // Index 4, for example, gives status 1 and a part node: a blue tick on the grey fill.
    const int status = index % 3;
    const bool part = index >= 3;
    const std::uint32_t frame = 0xFF5A6E82u;
    const std::uint32_t fill = part ? 0xFFD8DEE6u : 0xFFFFFFFFu;
    const std::uint32_t tick = status == 1 ? 0xFF2F6FC0u : 0xFF2E9A45u;
    const int stride = kMarkSize * kMarkCount;
    // The marks lie side by side in one strip 96 pixels wide: pixel (3, 5) of mark 2 is at 5 * 96
    // + 2 * 16 + 3 = 515.
    auto put = [&](int x, int y, std::uint32_t c) { strip[y * stride + index * kMarkSize + x] = c; };
    for (int y = 0; y < kMarkSize; ++y)
        for (int x = 0; x < kMarkSize; ++x)
            put(x, y, 0x00000000u);
    for (int y = 2; y < 14; ++y)
        for (int x = 2; x < 14; ++x)
            put(x, y, (x == 2 || y == 2 || x == 13 || y == 13) ? frame : fill);
    if (status == 0)
        return;
    // A tick from (4, 8) down to (7, 11) and up to (12, 4), two pixels thick.
    for (int i = 0; i <= 3; ++i) {
        put(4 + i, 8 + i, tick);
        put(4 + i, 7 + i, tick);
    }
    for (int i = 0; i <= 5; ++i) {
        // From i = 3 the stroke climbs one extra row: (9, 9) is followed by (10, 7). It ends at
        // (12, 5), and the second line below puts its top at (12, 4).
        put(7 + i, 11 - i - (i > 2 ? 1 : 0), tick);
        put(7 + i, 10 - i - (i > 2 ? 1 : 0), tick);
    }
    // A watched mark also gets a 3 by 3 square above the tick's left arm, so that it differs from
    // "imported once" by more than colour.
    if (status == 2)
        for (int y = 4; y < 7; ++y)
            for (int x = 4; x < 7; ++x)
                put(x, y, tick);
}

std::string LastComponent(const std::string& path)
{
    // The root has no last component; the cut after the slash would leave it an empty label.
    if (path == "/")
        return path;
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The sub-folders a walk would enter, hidden ones left out, in the order a person reads them.
std::vector<std::string> SubFolders(const std::string& folder)
{
    CFolderLister lister;
    std::vector<SFolderEntry> entries;
    std::vector<std::string> folders;
    // An unreadable folder looks the same as an empty one here; Populate asks CanListFolder to
    // tell them apart.
    if (!lister.List(folder, true, entries))
        return folders;
    for (const SFolderEntry& entry : entries)
        if (entry.isFolder && entry.name[0] != '.')
            folders.push_back(folder == "/" ? "/" + entry.name : folder + "/" + entry.name);
    std::sort(folders.begin(), folders.end(),
              [](const std::string& a, const std::string& b) { return CaseBlindCompare(a.c_str(), b.c_str()) < 0; });
    return folders;
}

bool CanListFolder(const std::string& folder)
{
    CFolderLister lister;
    std::vector<SFolderEntry> entries;
    return lister.List(folder, true, entries);
}

bool HasSubFolders(const std::string& folder)
{
    CFolderLister lister;
    std::vector<SFolderEntry> entries;
    if (!lister.List(folder, true, entries))
        return false;
    // Must accept the same entries as SubFolders, or folders would get a button with nothing
    // behind it, or none although they could be opened. An unreadable folder gets no button.
    return std::any_of(entries.begin(), entries.end(), [](const SFolderEntry& e) { return e.isFolder && e.name[0] != '.'; });
}

// Records keep a status in one byte, 0 to 255, so -1 cannot be mistaken for one.
constexpr LPARAM kDummy = -1;

} // namespace

CDirTreeCtrl::CDirTreeCtrl(CMediaDetectManager* manager) : m_manager(manager)
{
    g_specialRoots.clear();
    g_homeRoot.clear();
}

CDirTreeCtrl::~CDirTreeCtrl() = default;

bool CDirTreeCtrl::IsSpecialRoot(const std::string& path)
{
    // The comparison is exact, so callers pass paths without a final "/", as Init stores them.
    return std::any_of(g_specialRoots.begin(), g_specialRoots.end(),
                       [&](const std::string& root) { return !root.empty() && root == path; });
}

const std::vector<std::string>& CDirTreeCtrl::SpecialRoots() { return g_specialRoots; }

int CDirTreeCtrl::MarkOf(int status)
{
    // The numbers are the positions DrawMark draws at; both have to change together. An unknown
    // status, or the dummy's data, gives -1.
    switch (status) {
    case eFolderRemove: return 0;
    case eFolderScanOnce: return 1;
    case eFolderWatch: return 2;
    case eFolderPartRemove: return 3;
    case eFolderPartScanOnce: return 4;
    case eFolderPartWatch: return 5;
    default: return -1;
    }
}

int CDirTreeCtrl::Init(const std::string& rootPath)
{
    DeleteAllItems();
    // The keys are item handles, which mean nothing once the items are deleted.
    m_roots.clear();
    m_errorText.clear();
    std::vector<std::uint32_t> strip(static_cast<std::size_t>(kMarkSize * kMarkSize * kMarkCount));
    for (int i = 0; i < kMarkCount; ++i)
        DrawMark(strip.data(), i);
    SetImageStrip(strip.data(), kMarkSize, kMarkCount);
    int roots = 0;
    // The user's own folders first, then the home folder: a user folder that user-dirs.dirs does
    // not name is the home folder itself and is not shown twice.
    g_specialRoots.clear();
    g_homeRoot.clear();
    const char* homeVariable = std::getenv("HOME");
    // An unset or relative HOME leaves this empty: no home root is shown, and no user folder is
    // dropped for being equal to it.
    const std::string home = homeVariable && *homeVariable == '/' ? WithoutSlash(homeVariable) : std::string();
    std::vector<std::string> specials;
    for (eShellFolder kind : {eShellPictures, eShellVideos, eShellMusic, eShellDocuments, eShellDesktop}) {
        std::string folder;
        if (GetShellFolder(kind, folder, false) && IsFolder(folder.c_str()) && WithoutSlash(folder) != home)
            specials.push_back(WithoutSlash(folder));
    }
    if (!home.empty() && IsFolder(home.c_str())) {
        specials.push_back(home);
        // Set before the inserting loop below, since InsertFolder compares with it to give home
        // its whole path as label.
        g_homeRoot = home;
    }
    // Two user folders may be set to the same directory; the second is skipped.
    for (const std::string& folder : specials)
        if (!IsSpecialRoot(folder)) {
            // Listed before it is inserted: InsertFolder asks IsSpecialRoot for the label, and in
            // the other order "Pictures" would appear with its whole path.
            g_specialRoots.push_back(folder);
            roots += InsertFolder(folder, TVI_ROOT, true) != nullptr;
        }
    if (rootPath.empty()) {
        // Then the mounted volumes.
        m_rootPath.clear();
        const std::vector<std::string> volumes = GetFixedDriveRoots();
        // This alone does not make Init fail, as the special roots inserted above count too.
        if (volumes.empty())
            m_errorText = UiText(kFolderNotReadText);
        for (const std::string& drive : volumes)
            roots += InsertFolder(drive, TVI_ROOT, true) != nullptr;
    } else {
        m_rootPath = WithoutSlash(rootPath);
        if (HTREEITEM root = InsertFolder(m_rootPath, TVI_ROOT, true)) {
            ++roots;
            Expand(root, TVE_EXPAND);
        }
    }
    return roots > 0 ? 1 : 0;
}

HTREEITEM CDirTreeCtrl::InsertFolder(const std::string& path, HTREEITEM parent, bool root)
{
    TVINSERTSTRUCT insert;
    insert.hParent = parent;
    insert.hInsertAfter = TVI_LAST;
    // Below the roots the label must be the bare folder name, because GetItemPath builds paths
    // from it and SelectPath looks for it.
    const std::string label = root && (!IsSpecialRoot(path) || path == g_homeRoot) ? path : LastComponent(path);
    insert.item.mask = TVIF_TEXT | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    insert.item.pszText = label.c_str();
    // The image is asked for at drawing time, so a changed status needs new item data and a
    // repaint, nothing more.
    insert.item.iImage = I_IMAGECALLBACK;
    insert.item.iSelectedImage = I_IMAGECALLBACK;
    insert.item.lParam = 0;
    HTREEITEM item = InsertItem(&insert);
    if (!item)
        return nullptr;
    if (root)
        m_roots[item] = path;
    // Needs the inserted item: for a path without a record GetNodeStatus takes the parent's
    // effective status. A root without a record is excluded.
    SetItemData(item, m_manager ? m_manager->GetNodeStatus(path, item, this) : eFolderRemove);
    // Looks one level ahead, so each folder inserted costs a listing of its own.
    if (HasSubFolders(path))
        AddDummy(item);
    return item;
}

void CDirTreeCtrl::AddDummy(HTREEITEM item)
{
    TVINSERTSTRUCT insert;
    insert.hParent = item;
    insert.hInsertAfter = TVI_LAST;
    insert.item.mask = TVIF_PARAM;
    insert.item.lParam = kDummy;
    InsertItem(&insert);
}

bool CDirTreeCtrl::IsDummyItem(HTREEITEM item) const { return item && GetItemData(item) == kDummy; }

void CDirTreeCtrl::Populate(HTREEITEM item)
{
    // Removes the dummy as well as folders from an earlier reading.
    while (HTREEITEM child = GetChildItem(item))
        DeleteItem(child);
    const std::string path = GetItemPath(item);
    // The text stays until the next Init; the folder itself is simply left without children.
    if (!CanListFolder(path))
        m_errorText = UiText(kFolderNotReadText);
    for (const std::string& folder : SubFolders(path))
        if (!IsSpecialRoot(folder))
            InsertFolder(folder, item, false);
}

std::string CDirTreeCtrl::GetItemPath(HTREEITEM item) const
{
    // Built from the item upwards: "trip" in "2020" under the root labelled "Pictures" becomes
    // "trip", "2020/trip", then "/home/user/Pictures/2020/trip" with the root's path from m_roots.
    std::string path;
    for (HTREEITEM at = item; at; at = GetParentItem(at)) {
        if (!GetParentItem(at)) {
            const auto root = m_roots.find(at);
            const std::string top = root == m_roots.end() ? GetItemText(at) : root->second;
            // The root "/" already ends in the separator; joining as for other roots would give
            // "//usr".
            path = top == "/" ? "/" + path : top + (path.empty() ? "" : "/" + path);
        } else {
            path = GetItemText(at) + (path.empty() ? "" : "/" + path);
        }
    }
    return WithoutSlash(path);
}

int CDirTreeCtrl::SelectPath(const std::string& wanted)
{
    const std::string path = WithoutSlash(wanted);
    if (path.empty())
        return 0;
    // A folder at or below a special root selects that root (the deepest one that holds it).
    HTREEITEM special = nullptr;
    std::size_t specialLength = 0;
    for (HTREEITEM root = GetRootItem(); root; root = GetNextSiblingItem(root)) {
        const auto top = m_roots.find(root);
        if (top == m_roots.end() || !IsSpecialRoot(top->second))
            continue;
        // "/home/user/Pictures/2020" lies below both home (10 characters) and Pictures (19); the
        // longer path wins, whichever root comes first.
        if ((path == top->second || IsPathBelow(path, top->second)) && top->second.size() > specialLength) {
            special = root;
            specialLength = top->second.size();
        }
    }
    if (special) {
        Expand(special, TVE_EXPAND);
        EnsureVisible(special);
        return SelectItem(special);
    }
    // The deepest root that holds the path, then folder by folder down to it.
    HTREEITEM best = nullptr;
    std::size_t bestLength = 0;
    for (HTREEITEM root = GetRootItem(); root; root = GetNextSiblingItem(root)) {
        const std::string top = GetItemPath(root);
        // Reached only when no special root holds the path. "/" holds every absolute path, but a
        // volume at "/media/disk" is longer and replaces it.
        if ((path == top || IsPathBelow(path, top)) && top.size() >= bestLength) {
            best = root;
            bestLength = top.size();
        }
    }
    if (!best)
        return 0;
    HTREEITEM at = best;
    // With the root "/media/disk", "/media/disk/a/b" leaves "/a/b", taken as "a", then "b". With
    // the root "/" the remainder starts without a slash, hence the test in the loop.
    std::string rest = path.substr(std::min(path.size(), bestLength));
    while (!rest.empty()) {
        if (rest[0] == '/')
            rest.erase(0, 1);
        const std::size_t slash = rest.find('/');
        const std::string name = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        if (name.empty())
            break;
        // Must come before the children are searched: the expansion notification is what fills
        // them in, and until then there is only the dummy.
        Expand(at, TVE_EXPAND);
        HTREEITEM next = nullptr;
        for (HTREEITEM child = GetChildItem(at); child; child = GetNextSiblingItem(child))
            if (GetItemText(child) == name)
                next = child;
        // A folder that is gone or hidden ends the descent, and the deepest one found is selected:
        // "a" for "/media/disk/a/.x".
        if (!next)
            break;
        at = next;
    }
    EnsureVisible(at);
    return SelectItem(at);
}

void CDirTreeCtrl::SetChildrenStatus(int status, HTREEITEM item)
{
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        // The dummy has to keep its own value, or IsDummyItem would take it for a folder. Folders
        // not read yet need nothing here, as they get their status when inserted.
        if (IsDummyItem(child))
            continue;
        SetItemData(child, status);
        SetChildrenStatus(status, child);
    }
}

BOOL CDirTreeCtrl::OnReflectedNotify(const NMHDR* header, LRESULT* result)
{
    if (!header || header->hwndFrom != GetSafeHwnd())
        return FALSE;
    if (header->code == TVN_ITEMEXPANDED) {
        const auto* change = reinterpret_cast<const NMTREEVIEW*>(header);
        HTREEITEM item = change->itemNew.hItem;
        if (change->action == TVE_EXPAND) {
            // Folders are read anew at every expansion, so that new ones show.
            Populate(item);
        } else {
            // Dropping the items loses no status, since the next expansion asks the manager again.
            // The dummy keeps the expand button.
            while (HTREEITEM child = GetChildItem(item))
                DeleteItem(child);
            AddDummy(item);
        }
        if (result)
            *result = 0;
        return TRUE;
    }
    if (header->code == TVN_GETDISPINFO) {
        // The answer goes back inside the notification itself, so the const has to be cast away.
        // Both images are the same, and selecting a folder leaves its mark unchanged.
        auto* info = const_cast<NMTVDISPINFO*>(reinterpret_cast<const NMTVDISPINFO*>(header));
        const int mark = MarkOf(static_cast<int>(GetItemData(info->item.hItem)));
        info->item.iImage = mark;
        info->item.iSelectedImage = mark;
        return TRUE;
    }
    return FALSE;
}
