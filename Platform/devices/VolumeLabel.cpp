#include "Platform/devices/VolumeLabel.h"

#include "Platform/base/DriveType.h"

#include <blkid/blkid.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// udev escapes bytes outside its safe set in link names as \xHH.
std::string UnescapeLinkName(const std::string& name)
{
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(static_cast<unsigned char>(name[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(name[i + 3]))) {
            out += static_cast<char>(std::strtol(name.substr(i + 2, 2).c_str(), nullptr, 16));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string Resolved(const char* path)
{
    char resolved[PATH_MAX];
    return ::realpath(path, resolved) ? std::string(resolved) : std::string();
}

} // namespace

std::string ReadVolumeLabel(const char* device)
{
    if (!device || !*device)
        return {};
    struct ProbeFree
    {
        void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
    };
    std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeFree> probe(blkid_new_probe_from_filename(device));
    if (!probe)
        return {};
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_LABEL);
    if (blkid_do_safeprobe(probe.get()) != 0)
        return {};
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe.get(), "LABEL", &value, &length) != 0 || !value)
        return {};
    // The length counts the terminating NUL.
    return std::string(value, ::strnlen(value, length));
}

std::string VolumeLabelFromLinks(const char* linkFolder, const char* device)
{
    const std::string target = Resolved(device);
    std::error_code error;
    if (target.empty() || !linkFolder)
        return {};
    for (auto it = std::filesystem::directory_iterator(linkFolder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (Resolved(it->path().c_str()) == target)
            return UnescapeLinkName(it->path().filename().string());
    return {};
}

int GetVolumeInformationA(const char* path, char* label, unsigned size)
{
    if (label && size)
        label[0] = 0;
    const std::string resolved = path ? Resolved(path) : std::string();
    std::string mounts;
    SMountEntry mount;
    if (resolved.empty() || !ReadMountTable(mounts) || !FindMountOf(resolved.c_str(), mounts, &mount))
        return 0;
    std::string name;
    if (mount.source.rfind("/dev/", 0) == 0) {
        name = ReadVolumeLabel(mount.source.c_str());
        if (name.empty())
            name = VolumeLabelFromLinks("/dev/disk/by-label", mount.source.c_str());
    }
    if (label && size) {
        std::strncpy(label, name.c_str(), size - 1);
        label[size - 1] = 0;
    }
    return 1;
}
