#include "Platform/base/FolderWalk.h"

#include "Platform/base/DriveType.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// File systems of the kernel's own state, never media folders (values of statfs's f_type).
bool IsSystemFileSystem(int folder)
{
    struct statfs info{};
    if (::fstatfs(folder, &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x9fa0:      // proc
    case 0x62656572:  // sysfs
    case 0x1cd1:      // devpts
    case 0x27e0eb:    // cgroup
    case 0x63677270:  // cgroup2
    case 0x64626720:  // debugfs
    case 0x74726163:  // tracefs
    case 0x73636673:  // securityfs
    case 0xcafe4a11:  // bpf
    case 0x6e736673:  // nsfs
    case 0x42494e4d:  // binfmt_misc
    case 0x67596969:  // rpc_pipefs
    case 0xf97cff8c:  // selinuxfs
    case 0x50495045:  // pipefs
    case 0x534f434b:  // sockfs
    case 0x1373:      // devfs
        return true;
    default:
        return false;
    }
}

unsigned char TypeOf(int folder, const dirent64& entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type;
    // Some file systems leave the kind out of the listing: ask, without following a link.
    struct stat info{};
    if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return DT_UNKNOWN;
    return S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
}

} // namespace

struct CFolderLister::State
{
    bool fixedDrivesOnly = false;
    std::set<std::pair<dev_t, ino_t>> listed;
    // Whether the walk enters the file system of a device: decided once per device.
    std::map<dev_t, bool> devices;
    // The listing buffer of every folder: opendir would allocate and free 32 KB a folder, which a
    // worker thread's heap hands back to the system and faults in again each time.
    std::vector<char> buffer = std::vector<char>(32 * 1024);
    // The folders of List's last path, outermost first (paths without a final "/", the root "/").
    struct SOpenFolder
    {
        std::string path;
        int fd;
    };
    std::vector<SOpenFolder> chain;

    ~State()
    {
        for (const SOpenFolder& open : chain)
            ::close(open.fd);
    }
    // The folder of the chain that `folder` is a direct child of (`name` its name), after closing
    // every folder of the chain that is not on the way to it; -1 when there is none.
    int ParentOf(std::string_view folder, std::string_view& name)
    {
        while (!chain.empty()) {
            const std::string& path = chain.back().path;
            if (folder.size() > path.size() && folder.compare(0, path.size(), path) == 0 &&
                (path.back() == '/' || folder[path.size()] == '/'))
                break;
            ::close(chain.back().fd);
            chain.pop_back();
        }
        if (chain.empty())
            return -1;
        const std::string& path = chain.back().path;
        name = folder.substr(path.back() == '/' ? path.size() : path.size() + 1);
        if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == "..")
            return -1;
        return chain.back().fd;
    }
};

CFolderLister::CFolderLister(bool fixedDrivesOnly) : m_state(std::make_unique<State>())
{
    m_state->fixedDrivesOnly = fixedDrivesOnly;
}

CFolderLister::~CFolderLister() = default;

bool CFolderLister::List(const std::string& folder, bool top, std::vector<SFolderEntry>& entries)
{
    // Deep enough for any real tree; below it folders open by their whole path.
    constexpr std::size_t kHeldFolders = 64;
    std::string_view path = folder;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    std::string_view name;
    const int parent = top ? -1 : m_state->ParentOf(path, name);
    if (top) {
        for (const State::SOpenFolder& open : m_state->chain)
            ::close(open.fd);
        m_state->chain.clear();
    }
    const std::string child(name);
    int kept = -1;
    const bool listed = ListAt(parent, parent >= 0 ? child.c_str() : nullptr, folder, top, entries,
                               m_state->chain.size() < kHeldFolders ? &kept : nullptr);
    if (kept >= 0)
        m_state->chain.push_back({std::string(path), kept});
    return listed;
}

bool CFolderLister::ListAt(int parent, const char* name, const std::string& folder, bool top,
                           std::vector<SFolderEntry>& entries, int* keep)
{
    entries.clear();
    if (keep)
        *keep = -1;
    if (folder.empty())
        return false;
    int fd = -1;
    if (parent >= 0) {
        // One name below a folder held open: no walk down the whole path again.
        fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    } else {
        // A top folder may be reached through a link; every other folder is opened only when it is
        // itself a folder, not a link to one (and without a final "/", which would follow the link).
        std::string path = folder;
        while (!top && path.size() > 1 && path.back() == '/')
            path.pop_back();
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
    }
    if (fd < 0)
        return false;
    struct stat info{};
    // The identity is taken from the open folder itself, so a folder swapped for another after
    // its listing is still listed only once.
    bool enter = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && m_state->listed.insert({info.st_dev, info.st_ino}).second;
    if (enter) {
        auto known = m_state->devices.find(info.st_dev);
        if (known == m_state->devices.end()) {
            bool allowed = !IsSystemFileSystem(fd);
            if (allowed && m_state->fixedDrivesOnly && !top) {
                std::string path = folder;
                while (path.size() > 1 && path.back() == '/')
                    path.pop_back();
                allowed = GetDriveTypeA(path.c_str()) == DRIVE_FIXED;
            }
            known = m_state->devices.emplace(info.st_dev, allowed).first;
        }
        enter = known->second;
    }
    if (!enter) {
        ::close(fd);
        return false;
    }
    std::vector<char>& buffer = m_state->buffer;
    for (;;) {
        const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
        if (got <= 0)
            break;
        for (ssize_t at = 0; at < got;) {
            const auto& entry = *reinterpret_cast<const dirent64*>(buffer.data() + at);
            at += entry.d_reclen;
            const char* entryName = entry.d_name;
            if (entryName[0] == '.' && (entryName[1] == '\0' || (entryName[1] == '.' && entryName[2] == '\0')))
                continue;
            const unsigned char type = TypeOf(fd, entry);
            if (type == DT_REG || type == DT_DIR)
                entries.push_back({entryName, type == DT_DIR});
        }
    }
    if (keep)
        *keep = fd;
    else
        ::close(fd);
    return true;
}

void WalkFolderTree(const char* folder, FolderFileVisitor visitor, void* context)
{
    if (!folder || !*folder || !visitor)
        return;
    CFolderLister lister;
    // A folder with sub-folders stays open until the last of them is listed, and each of them is
    // opened by its name inside it: a lookup of the whole path for every folder costs more than
    // the listing of a folder of a hundred files. The folders held open are those along the
    // path being walked, at most kHeldFolders of them; deeper ones open by their whole path.
    constexpr std::size_t kHeldFolders = 64;
    struct SHeld
    {
        int fd;
        int childrenLeft;
    };
    struct SPending
    {
        std::string prefix;  // the folder's path and "/"
        int held;            // the index of its parent in `held`, or -1
        std::size_t nameAt;  // where its name starts in the prefix
    };
    std::vector<SHeld> held;
    std::vector<SPending> pending;
    std::vector<SFolderEntry> entries;
    std::string given = folder;
    if (given.back() != '/')
        given.push_back('/');
    pending.push_back({std::move(given), -1, 0});
    bool top = true;
    auto release = [&held](int index) {
        if (index >= 0 && --held[static_cast<std::size_t>(index)].childrenLeft == 0) {
            ::close(held[static_cast<std::size_t>(index)].fd);
            held[static_cast<std::size_t>(index)].fd = -1;
        }
        while (!held.empty() && held.back().fd < 0)
            held.pop_back();
    };
    auto closeAll = [&held] {
        for (const SHeld& h : held)
            if (h.fd >= 0)
                ::close(h.fd);
    };
    while (!pending.empty()) {
        SPending next = std::move(pending.back());
        pending.pop_back();
        const std::string& prefix = next.prefix;
        int parent = next.held >= 0 ? held[static_cast<std::size_t>(next.held)].fd : -1;
        std::string name;
        if (parent >= 0)
            name.assign(prefix, next.nameAt, prefix.size() - 1 - next.nameAt);
        int kept = -1;
        const bool listed = lister.ListAt(parent, name.c_str(), prefix, top, entries,
                                          held.size() < kHeldFolders ? &kept : nullptr);
        top = false;
        release(next.held);
        if (!listed)
            continue;
        for (const SFolderEntry& entry : entries)
            if (!entry.isFolder && !visitor(context, prefix, entry.name)) {
                if (kept >= 0)
                    ::close(kept);
                closeAll();
                return;
            }
        int folders = 0;
        for (const SFolderEntry& entry : entries)
            folders += entry.isFolder ? 1 : 0;
        int index = -1;
        if (kept >= 0 && folders > 0) {
            held.push_back({kept, folders});
            index = static_cast<int>(held.size()) - 1;
        } else if (kept >= 0) {
            ::close(kept);
        }
        for (auto child = entries.rbegin(); child != entries.rend(); ++child)
            if (child->isFolder)
                pending.push_back({prefix + child->name + "/", index, prefix.size()});
    }
    closeAll();
}
