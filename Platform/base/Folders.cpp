/*
 * Turns environment variables, the user-dirs.dirs text, the passwd entry and the links under /proc
 * into the folder paths the program works with. The user's folders start from HomeFolder and pass
 * through BaseFolder or UserDir; when no home is known, an empty string travels up and callers
 * must test for it. These paths are worked out again at each call, while the temporary folder is
 * settled once per process and GetProcessTempFolder builds on it. RemoveEndedProcessFolders clears
 * what earlier processes left there.
 */
#include "Platform/base/Folders.h"

#include "Platform/base/FileSystem.h"

#include <dlfcn.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

// Part of the paths on disk: with another word the program would look in a different folder and
// leave the existing data behind.
constexpr const char* kCompanyWord = "Dravisk";

// "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and a name without a slash gives an empty
// string.
std::string ParentOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// An absolute $HOME wins over the passwd entry; an empty or relative one counts as unset.
std::string HomeFolder()
{
    const char* home = std::getenv("HOME");
    if (home && *home == '/') {
        // "/home/ann/" names the folder "/home/ann": the user's folders built on it must be the
        // same paths that the watched folders and the library keep.
        std::string folder = home;
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        return folder;
    }
    struct passwd entry;
    struct passwd* found = nullptr;
    // pw_dir points into this buffer, so the buffer must live until the returned string has copied
    // it.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return std::string();
}

// An XDG base directory: the variable when it holds an absolute path, else the home fallback.
std::string BaseFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value && *value == '/')
        return value;
    std::string home = HomeFolder();
    return home.empty() ? std::string() : home + "/" + fallbackUnderHome;
}

// A missing entry means the home folder, as the XDG user-dirs rules say.
std::string UserDir(const char* name)
{
    std::string home = HomeFolder();
    if (home.empty())
        return std::string();
    std::string contents;
    if (!ReadWholeFile((BaseFolder("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs").c_str(), contents, 1 << 20))
        return home;
    std::string found = UserDirsEntry(contents, name, home);
    return found.empty() ? home : found;
}

} // namespace

// Reads the text line by line without any shell evaluation. With home "/home/ann", the line
// XDG_MUSIC_DIR="$HOME/Music" gives "/home/ann/Music".
std::string UserDirsEntry(std::string_view contents, std::string_view name, const std::string& home)
{
    std::string found;
    std::size_t pos = 0;
    while (pos < contents.size()) {
        std::size_t end = contents.find('\n', pos);
        if (end == std::string_view::npos)
            end = contents.size();
        std::string_view line = contents.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t start = line.find_first_not_of(" \t");
        // The "=" must follow at once, so that XDG_MUSIC_DIR does not match a longer name
        // beginning the same way. The last substr cannot throw: it is reached only when the whole
        // name matched, so its start is at most the line's length.
        if (start == std::string_view::npos || line.substr(start, name.size()) != name ||
            line.substr(start + name.size(), 1) != "=")
            continue;
        std::string_view value = line.substr(start + name.size() + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.remove_suffix(1);
        // The size test refuses a lone quote, which would otherwise pass as both the opening and
        // the closing one.
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        value = value.substr(1, value.size() - 2);
        // Only "$HOME/..." and absolute paths are valid there; the last valid entry counts.
        if (value.substr(0, 5) == "$HOME" && (value.size() == 5 || value[5] == '/') && !home.empty())
            found = home + std::string(value.substr(5));
        else if (!value.empty() && value.front() == '/')
            found = std::string(value);
    }
    // A value of "$HOME/" would otherwise keep its slash and differ from the same folder spelled
    // without it. A bare "/" stays.
    while (found.size() > 1 && found.back() == '/')
        found.pop_back();
    return found;
}

bool CreateFolderChain(const std::string& path)
{
    if (path.empty())
        return false;
    // For "/a/b//c" this makes "/a" and "/a/b"; the second of two slashes adds no step, and the
    // full path follows after the loop. Single results are ignored, since a parent that exists
    // already is normal, and the closing IsFolder decides.
    for (size_t i = 1; i < path.size(); ++i)
        if (path[i] == '/' && path[i - 1] != '/')
            CreateFolder(path.substr(0, i).c_str());
    CreateFolder(path.c_str());
    return IsFolder(path.c_str());
}

bool GetShellFolder(eShellFolder kind, std::string& out, bool create)
{
    std::string folder;
    switch (kind) {
    case eShellCommonAppData: folder = BaseFolder("XDG_DATA_HOME", ".local/share"); break;
    case eShellAppData: folder = BaseFolder("XDG_CONFIG_HOME", ".config"); break;
    case eShellDocuments: folder = UserDir("XDG_DOCUMENTS_DIR"); break;
    case eShellMusic: folder = UserDir("XDG_MUSIC_DIR"); break;
    case eShellPictures: folder = UserDir("XDG_PICTURES_DIR"); break;
    case eShellVideos: folder = UserDir("XDG_VIDEOS_DIR"); break;
    case eShellDesktop: folder = UserDir("XDG_DESKTOP_DIR"); break;
    case eShellBurnStaging: {
        std::string cache = BaseFolder("XDG_CACHE_HOME", ".cache");
        // Without this test an unknown home would give "/Dravisk/Burn", a path at the root.
        if (!cache.empty())
            folder = cache + "/" + kCompanyWord + "/Burn";
        break;
    }
    default: return false;
    }
    if (folder.empty())
        return false;
    // Runs before out is written, so a caller's string is left unchanged on every failure.
    if (create && !CreateFolderChain(folder))
        return false;
    out = folder;
    return true;
}

std::string GetDataFolder()
{
    std::string base = BaseFolder("XDG_DATA_HOME", ".local/share");
    return base.empty() ? std::string() : base + "/" + kCompanyWord;
}

std::string GetUserFolder()
{
    std::string base = BaseFolder("XDG_CONFIG_HOME", ".config");
    return base.empty() ? std::string() : base + "/" + kCompanyWord;
}

std::string GetTempFolder()
{
    static std::once_flag once;
    static std::string folder;
    // Threads calling at the same time wait here for one result. It then holds for the life of the
    // process, even when it is empty, and a later change of TMPDIR has no effect.
    std::call_once(once, [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string base = (tmp && *tmp == '/') ? tmp : "/tmp";
        while (base.size() > 1 && base.back() == '/')
            base.pop_back();
        // One folder per user, kept across runs like the system's temporary folder; used only
        // when it is really ours and private, since anyone may create names under /tmp.
        std::string stable = base + "/tavelor-" + std::to_string(::getuid());
        ::mkdir(stable.c_str(), 0700);
        // mkdir's result is not looked at, since the folder usually exists from an earlier run;
        // this check decides instead. lstat does not follow a link placed under the name, so a
        // link fails S_ISDIR. Mode 0755 fails too, as 0755 & 0077 leaves 0055.
        struct stat st;
        if (::lstat(stable.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
            (st.st_mode & 0077) == 0) {
            folder = stable;
            return;
        }
        std::string pattern = base + "/tavelor-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so it needs a writable, terminated copy.
        // It creates the folder with mode 0700.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()))
            folder = buffer.data();
    });
    return folder;
}

namespace {

// Shared by the function that makes the folders and the one that recognises them for removal, so
// both must keep using it.
constexpr const char* kProcessFolderPrefix = "run-";

// The pid of a name "run-<pid>"; 0 when it is not one.
long ProcessFolderPid(const std::string& name)
{
    const std::string prefix = kProcessFolderPrefix;
    // At least one and at most ten digits may follow the prefix: "run-4711" gives 4711, while
    // "run-" gives 0.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 10 || name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    const std::string digits = name.substr(prefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::strtol(digits.c_str(), nullptr, 10);
}

} // namespace

std::string GetProcessTempFolder()
{
    const std::string temp = GetTempFolder();
    if (temp.empty())
        return temp;
    std::string folder = temp + "/" + kProcessFolderPrefix + std::to_string(::getpid());
    // Only a missing parent needs repair. EEXIST is the normal outcome of every call after the
    // first and falls through to the check below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) {
        // The temporary folder was removed under the running program (a cleaner of /tmp): it is
        // made again, and used only when it is ours and private as at the first use.
        ::mkdir(temp.c_str(), 0700);
        struct stat info;
        if (::lstat(temp.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
            (info.st_mode & 0077) != 0)
            return std::string();
        ::mkdir(folder.c_str(), 0700);
    }
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return std::string();
    return folder;
}

int RemoveEndedProcessFolders(const char* folder)
{
    namespace fs = std::filesystem;
    if (!folder || !*folder)
        return 0;
    // Folders are collected first and removed afterwards, so the listing is not changed while it
    // is being read.
    std::vector<fs::path> ended;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const long pid = ProcessFolderPid(it->path().filename().string());
        // A process still running (or one of another user's, which cannot be asked) keeps its folder.
        if (pid <= 0 || pid == static_cast<long>(::getpid()) || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)
            continue;
        // is_directory follows links, so a link to a folder has to be excluded separately.
        if (it->is_directory(error) && !it->is_symlink(error))
            ended.push_back(it->path());
    }
    int removed = 0;
    // A folder that could not be removed completely is not counted, and the loop goes on with the
    // next.
    for (const fs::path& path : ended)
        if (fs::remove_all(path, error) != static_cast<std::uintmax_t>(-1) && !error)
            ++removed;
    return removed;
}

std::string GetExecutableFolder()
{
    std::vector<char> buffer(4096);
    for (;;) {
        // readlink neither terminates the text nor reports that it was cut. A completely filled
        // buffer may therefore hold a shortened path, and the call is repeated with 8192 bytes,
        // then 16384 and so on.
        ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buffer.size())
            return ParentOf(std::string(buffer.data(), static_cast<size_t>(n)));
        buffer.resize(buffer.size() * 2);
    }
}

std::string GetModuleFolder(const void* addressInModule)
{
    if (!addressInModule)
        return GetExecutableFolder();
    Dl_info info;
    struct link_map* map = nullptr;
    // The link map entry carries the path the library was loaded from.
    if (::dladdr1(addressInModule, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0 || !map)
        return std::string();
    // The executable's own entry has an empty name.
    if (!map->l_name || !*map->l_name)
        return GetExecutableFolder();
    // Makes the path absolute and resolves links, so the answer is the folder of the real file.
    // The result is allocated with malloc and must be freed here.
    char* real = ::realpath(map->l_name, nullptr);
    if (!real)
        return std::string();
    std::string path(real);
    std::free(real);
    return ParentOf(path);
}

std::string GetProgramFolder()
{
    std::string exe = GetExecutableFolder();
    std::string beside = exe + "/Data";
    if (IsFolder(beside.c_str()))
        return beside;
    // An executable in "/usr/bin" is tried with "/usr/bin/Data" first, then with
    // "/usr/share/tavelor".
    std::string installed = ParentOf(exe) + "/share/tavelor";
    if (IsFolder(installed.c_str()))
        return installed;
    return beside;
}
