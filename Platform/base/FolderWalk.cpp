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
};

CFolderLister::CFolderLister(bool fixedDrivesOnly) : m_state(std::make_unique<State>())
{
    m_state->fixedDrivesOnly = fixedDrivesOnly;
}

CFolderLister::~CFolderLister() = default;

bool CFolderLister::List(const std::string& folder, bool top, std::vector<SFolderEntry>& entries)
{
    entries.clear();
    if (folder.empty())
        return false;
    // A top folder may be reached through a link; every other folder is opened only when it is
    // itself a folder, not a link to one (and without a final "/", which would follow the link).
    std::string path = folder;
    while (!top && path.size() > 1 && path.back() == '/')
        path.pop_back();
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW));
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
            if (allowed && m_state->fixedDrivesOnly && !top)
                allowed = GetDriveTypeA(path.c_str()) == DRIVE_FIXED;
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
            const char* name = entry.d_name;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
                continue;
            const unsigned char type = TypeOf(fd, entry);
            if (type == DT_REG || type == DT_DIR)
                entries.push_back({name, type == DT_DIR});
        }
    }
    ::close(fd);
    return true;
}

void WalkFolderTree(const char* folder, FolderFileVisitor visitor, void* context)
{
    if (!folder || !*folder || !visitor)
        return;
    CFolderLister lister;
    std::vector<std::string> pending;
    std::vector<SFolderEntry> entries;
    std::string given = folder;
    if (given.back() != '/')
        given.push_back('/');
    pending.push_back(std::move(given));
    bool top = true;
    while (!pending.empty()) {
        const std::string prefix = std::move(pending.back());
        pending.pop_back();
        const bool listed = lister.List(prefix, top, entries);
        top = false;
        if (!listed)
            continue;
        for (const SFolderEntry& entry : entries)
            if (!entry.isFolder && !visitor(context, prefix, entry.name))
                return;
        for (auto child = entries.rbegin(); child != entries.rend(); ++child)
            if (child->isFolder)
                pending.push_back(prefix + child->name + "/");
    }
}
