/*
 * Lists the mounted file systems that lie on removable disks, with mount point and label.
 * ListRemovableMounts reads the kernel's mount table and the names of the removable disks, and
 * ParseRemovableMounts joins the two by comparing each mount's device with those names. The parser
 * takes its table and disk names as arguments, so it can run on made-up text. A list set for tests
 * replaces the whole lookup, and a mutex guards the pointer to it.
 */
#include "Platform/devices/RemovableMounts.h"

#include "Platform/devices/VolumeLabel.h"

#include <dirent.h>

#include <fstream>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_overrideLock;
// Not owned: the vector must live, unchanged, until another pointer or null is set.
const std::vector<SRemovableMount>* g_override = nullptr;

// The mount table writes blanks, tabs, newlines and backslashes as "\ooo".
std::string Unescape(std::string_view field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string_view::npos) {
                // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank. With the loop's own step, `i`
                // passes all four characters, so a decoded backslash ("\134") is never taken for
                // the start of another code.
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

// The views point into the line's text and are valid only as long as it is. Runs of blanks count
// as one separator.
std::vector<std::string_view> Fields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos)
            break;
        std::size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// "sdb1" and "sdb" belong to disk "sdb"; "mmcblk0p1" to "mmcblk0"; "sdb" is not "sdbc"'s.
bool BelongsTo(std::string_view device, const std::string& disk)
{
    if (device.substr(0, disk.size()) != disk)
        return false;
    std::string_view rest = device.substr(disk.size());
    // A "p" is dropped only when something follows: "mmcblk0p1" leaves "1" and passes, while a
    // lone "p" stays and fails the digit test.
    if (!rest.empty() && rest.front() == 'p' && rest.size() > 1)
        rest.remove_prefix(1);
    return rest.find_first_not_of("0123456789") == std::string_view::npos;
}

} // namespace

std::vector<SRemovableMount> ParseRemovableMounts(std::string_view mountinfo,
                                                  const std::vector<std::string>& removableDisks,
                                                  const char* labelLinks)
{
    std::vector<SRemovableMount> mounts;
    std::size_t pos = 0;
    while (pos < mountinfo.size()) {
        std::size_t end = mountinfo.find('\n', pos);
        if (end == std::string_view::npos)
            end = mountinfo.size();
        const std::vector<std::string_view> fields = Fields(mountinfo.substr(pos, end - pos));
        // Moved on before the checks, so that each `continue` below goes to the next line.
        pos = end + 1;
        // id, parent, major:minor, root, mount point, options, optional fields..., "-", type, source
        std::size_t dash = 6;
        // The number of optional fields varies, so the type and source are found from the "-". In
        // "36 35 8:17 / /media/usb rw shared:1 - vfat /dev/sdb1 rw" it is field 7, and the source
        // is field 9.
        while (dash < fields.size() && fields[dash] != "-")
            ++dash;
        // Also drops a line without "-", where `dash` has reached the field count.
        if (fields.size() < 5 || dash + 2 >= fields.size())
            continue;
        const std::string source = Unescape(fields[dash + 2]);
        if (source.compare(0, 5, "/dev/") != 0)
            continue;
        // A view into `source`, which must outlive it.
        const std::string_view device = std::string_view(source).substr(5);
        bool removable = false;
        for (const std::string& disk : removableDisks)
            removable = removable || BelongsTo(device, disk);
        if (!removable)
            continue;
        SRemovableMount mount;
        mount.mountPoint = Unescape(fields[4]);
        // Trailing slashes go, but the root "/" stays as it is.
        while (mount.mountPoint.size() > 1 && mount.mountPoint.back() == '/')
            mount.mountPoint.pop_back();
        if (labelLinks)
            mount.label = VolumeLabelFromLinks(labelLinks, source.c_str());
        // Asked only when the links gave no label or no link folder was passed.
        if (mount.label.empty())
            mount.label = ReadVolumeLabel(source.c_str());
        mounts.push_back(std::move(mount));
    }
    return mounts;
}

// /sys/block has one entry per whole disk, not per partition, so the names found need BelongsTo to
// match "sdb1". An entry whose flag can't be read counts as fixed.
std::vector<std::string> ListRemovableDisks(const char* sysBlock)
{
    std::vector<std::string> disks;
    DIR* folder = sysBlock ? ::opendir(sysBlock) : nullptr;
    if (!folder)
        return disks;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        std::ifstream flag(std::string(sysBlock) + "/" + name + "/removable");
        char value = 0;
        if (flag.get(value) && value == '1')
            disks.push_back(name);
    }
    ::closedir(folder);
    return disks;
}

std::vector<SRemovableMount> ListRemovableMounts()
{
    {
        std::lock_guard<std::mutex> lock(g_overrideLock);
        // Copied while the lock is held, so the caller's list doesn't depend on the pointer
        // afterwards.
        if (g_override)
            return *g_override;
    }
    std::ifstream table("/proc/self/mountinfo");
    std::ostringstream text;
    text << table.rdbuf();
    // A mount table that couldn't be opened leaves the text empty, which gives an empty list.
    return ParseRemovableMounts(text.str(), ListRemovableDisks("/sys/block"), "/dev/disk/by-label");
}

void SetRemovableMountsForTesting(const std::vector<SRemovableMount>* mounts)
{
    std::lock_guard<std::mutex> lock(g_overrideLock);
    g_override = mounts;
}
