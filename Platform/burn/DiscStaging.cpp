/*
 * Gathers files in a staging folder and burns that folder as a data disc. The constructor finds
 * the recorder's address in the kernel's drive table, or takes the test drive, and settles the
 * staging folder; either may stay empty, and the methods then decline. Files arrive by copying, or
 * in a folder made here and recorded once it is filled. A record beside the staging folder lists
 * the paths that were put there, and clearing deletes from that list alone. Burning matches the
 * address found here with the process-wide recorder's drive list and names the disc after the last
 * folder staged.
 */
#include "Platform/burn/DiscStaging.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/burn/DiscRecorder.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace {

constexpr char kKernelDriveTable[] = "/proc/sys/dev/cdrom/info";
std::string g_driveTable = kKernelDriveTable;
constexpr char kSystemDriveInfo[] = "/sys/block";
std::string g_driveInfo = kSystemDriveInfo;

// One line of a drive's identity file, its padding removed.
std::string IdentityField(const std::string& path)
{
    std::string text;
    if (!ReadWholeFile(path.c_str(), text, 4096))
        return std::string();
    // Only the first line counts; the rest of the file is dropped.
    if (const std::size_t end = text.find('\n'); end != std::string::npos)
        text.resize(end);
    std::string clean;
    // The cast keeps bytes from 0x80 up: as a signed char they would be negative and turn into
    // spaces.
    for (char c : text)
        clean += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    const std::size_t first = clean.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    // Both ends are inclusive, hence the + 1: text from position 2 to position 5 is 4 characters
    // long.
    return clean.substr(first, clean.find_last_not_of(' ') - first + 1);
}

// The values of one row of the table ("Can write CD-R:\t\t1\t0"), after its label.
std::vector<std::string> RowValues(std::string_view table, std::string_view label)
{
    std::vector<std::string> values;
    std::istringstream lines{std::string(table)};
    for (std::string line; std::getline(lines, line);) {
        // The label has to start the line. What follows is split at white space, so the number of
        // tabs between columns does not matter.
        if (line.compare(0, label.size(), label) != 0)
            continue;
        std::istringstream words(line.substr(label.size()));
        for (std::string word; words >> word;)
            values.push_back(word);
    }
    return values;
}

} // namespace

// A null path goes back to the system's table. The table is read in the constructor, so a new path
// affects only objects made afterwards.
void CDiscStaging::SetDriveTablePath(const char* path) { g_driveTable = path ? path : kKernelDriveTable; }
void CDiscStaging::SetDriveInfoFolder(const char* path) { g_driveInfo = path ? path : kSystemDriveInfo; }

// The rows are matched by column: names "sr1 sr0" with writes "0 1" give "/dev/sr0". The first
// drive that can write wins, and a column missing from either row is not considered.
std::string CDiscStaging::FindRecorder(std::string_view cdromInfo)
{
    const std::vector<std::string> names = RowValues(cdromInfo, "drive name:");
    const std::vector<std::string> writes = RowValues(cdromInfo, "Can write CD-R:");
    for (std::size_t i = 0; i < names.size() && i < writes.size(); ++i)
        if (writes[i] == "1")
            return "/dev/" + names[i];
    return std::string();
}

CDiscStaging::CDiscStaging()
{
    std::string table;
    if (ReadWholeFile(g_driveTable.c_str(), table, 1 << 20))
        m_recorder = FindRecorder(table);
    // The test drive is used only when the table names no writing drive; the prefix makes it the
    // address the recorder lists it under.
    if (m_recorder.empty() && !RecorderTestDrive().empty())
        m_recorder = "stdio:" + RecorderTestDrive();
    // An empty m_staging is the mark for no staging folder, which the other methods test before
    // they build any path.
    if (!GetShellFolder(eShellBurnStaging, m_staging, true))
        m_staging.clear();
}

bool CDiscStaging::GetRecorderDrive(std::string* drive) const
{
    if (m_recorder.empty())
        return false;
    if (drive)
        *drive = m_recorder;
    return true;
}

std::string CDiscStaging::RecorderName() const
{
    if (m_recorder.empty())
        return std::string();
    if (m_recorder.compare(0, 6, "stdio:") == 0)
        return kImageRecorderName;
    // The last part of the address names the device's folder: "/dev/sr0" gives "sr0", looked up
    // under "sr0/device/". The address is read from the kernel's table, so no library is needed
    // for the name.
    const std::string drive = m_recorder.substr(m_recorder.rfind('/') + 1);
    const std::string folder = g_driveInfo + "/" + drive + "/device/";
    std::string name = IdentityField(folder + "vendor");
    const std::string model = IdentityField(folder + "model");
    if (!model.empty())
        name += (name.empty() ? "" : " ") + model;
    // A drive that does not say what it is goes by its device's name.
    return name.empty() ? "Disc recorder " + drive : name;
}

// The suffix is added without a slash, so the record lies beside the staging folder and is not
// burned with its contents.
std::string CDiscStaging::RecordPath() const { return m_staging.empty() ? std::string() : m_staging + ".staged"; }

// Deletes what the record lists, then the record itself. Descending order works because a path
// sorts after its own prefix: "s/Movie/a" is handled before "s/Movie". No staging folder or no
// readable record means nothing to clear, which counts as success.
bool CDiscStaging::ClearStagedFiles()
{
    std::string record;
    if (m_staging.empty() || !ReadWholeFile(RecordPath().c_str(), record, 64 << 20))
        return true;
    std::vector<std::string> staged;
    std::istringstream lines(record);
    const std::string inside = m_staging + "/";
    for (std::string line; std::getline(lines, line);)
        // Only what lies inside the staging folder: a record edited by hand deletes nothing else.
        if (line.compare(0, inside.size(), inside) == 0 && line.find("/../") == std::string::npos)
            staged.push_back(line);
    // Deepest first, so that a folder is empty when its turn comes; a folder that still holds
    // something the program did not put there stays.
    std::sort(staged.begin(), staged.end(), [](const std::string& a, const std::string& b) { return a > b; });
    bool all = true;
    for (const std::string& path : staged) {
        std::error_code error;
        // The status is that of the entry itself, so a symbolic link is deleted as a link and the
        // folder it points to is not entered. Entries already gone are passed over.
        const auto status = std::filesystem::symlink_status(path, error);
        if (error || !std::filesystem::exists(status))
            continue;
        if (std::filesystem::is_directory(status)) {
            // A folder that is not empty is kept without making the result false; only a file that
            // cannot be deleted does that.
            if (std::filesystem::is_empty(path, error))
                std::filesystem::remove(path, error);
        } else if (!DeleteFileAt(path.c_str())) {
            all = false;
        }
    }
    DeleteFileAt(RecordPath().c_str());
    return all;
}

// Returns a folder to fill, with a trailing slash, or an empty string. When "Movie" is taken the
// next try is "Movie-2", up to "Movie-999". The disc's name stays the plain name, without the
// number. Nothing is recorded here: RecordStaged does that once the folder has its contents.
std::string CDiscStaging::MakeStagedFolder(const std::string& name)
{
    if (m_staging.empty() || name.empty() || name.find('/') != std::string::npos)
        return std::string();
    for (int n = 1; n < 1000; ++n) {
        const std::string folder = m_staging + "/" + name + (n == 1 ? std::string() : "-" + std::to_string(n));
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) {
            if (!CreateFolder(folder.c_str()))
                continue;
            m_lastName = name;
            return folder + "/";
        }
        // An empty folder left from before is used again instead of counting on to the next
        // number.
        if (std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)) &&
            std::filesystem::is_empty(folder, error) && !error) {
            m_lastName = name;
            return folder + "/";
        }
    }
    return std::string();
}

bool CDiscStaging::RecordStaged(const std::string& folder)
{
    // The comparison includes the slash, so a sibling whose name merely begins like the staging
    // folder's is refused.
    if (m_staging.empty() || folder.compare(0, m_staging.size() + 1, m_staging + "/") != 0)
        return false;
    std::string record;
    std::error_code error;
    std::string top = folder;
    // Trailing slashes go, since MakeStagedFolder hands the folder out with one and the record
    // holds plain paths.
    while (top.size() > 1 && top.back() == '/')
        top.pop_back();
    record += top + "\n";
    // The error-code forms keep a failed walk from throwing: it ends the loop, and the paths found
    // until then are still written.
    for (auto it = std::filesystem::recursive_directory_iterator(top, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
        record += it->path().string() + "\n";
    // This replaces the whole record, whereas AppendRecord keeps the lines already there.
    return WriteFileAtomically(RecordPath().c_str(), record);
}

bool CDiscStaging::AppendRecord(const std::vector<std::string>& paths)
{
    std::string record;
    // The result is not checked because the first file copied has no record to read yet.
    ReadWholeFile(RecordPath().c_str(), record, 64 << 20);
    // Without this line end the first new path would run into the last old one and neither could
    // be found again.
    if (!record.empty() && record.back() != '\n')
        record += '\n';
    for (const std::string& path : paths)
        record += path + "\n";
    return WriteFileAtomically(RecordPath().c_str(), record);
}

bool CDiscStaging::CopyFile(const std::string& source, const std::string& name)
{
    if (m_staging.empty())
        return false;
    // The folders about to be made for the name are the program's too.
    std::vector<std::string> made;
    const std::string relative = FitExportName(name);
    // Each parent folder is tested before the copy, because afterwards new and old ones look
    // alike. For "Movie/Extras/a.mpg" these are "Movie" and "Movie/Extras", and only those that do
    // not exist yet are recorded, so clearing leaves older folders alone.
    for (std::size_t slash = relative.find('/'); slash != std::string::npos; slash = relative.find('/', slash + 1)) {
        const std::string folder = m_staging + "/" + relative.substr(0, slash);
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error)))
            made.push_back(folder);
    }
    const std::string target = CopyInto(m_staging, source, name);
    if (target.empty())
        return false;
    made.push_back(target);
    // The disc is named after the export's folder.
    if (const std::size_t slash = relative.find('/'); slash != std::string::npos)
        m_lastName = relative.substr(0, slash);
    return AppendRecord(made);
}

bool CDiscStaging::CanBurn() const
{
    // The recorder is asked last: asking makes and initialises it on first use, which is spared
    // when there is no staging folder or no drive.
    return !m_staging.empty() && !m_recorder.empty() && TheDiscRecorder().GetStateFlag();
}

bool CDiscStaging::Burn(IBurnProgress* progress)
{
    m_failure.clear();
    if (!CanBurn())
        return false;
    CDiscRecorder& recorder = TheDiscRecorder();
    // The drive the staging found, else the recorder's first.
    int index = 0;
    // The addresses must be equal as text; without a match index 0 stays.
    const std::vector<SRecorderDrive>& drives = recorder.GetDriveList();
    for (std::size_t i = 0; i < drives.size(); ++i)
        if (drives[i].address == m_recorder)
            index = static_cast<int>(i);
    if (recorder.SelectDrive(index) != 1) {
        m_failure = "the recorder could not be opened";
        return false;
    }
    const SDiscInfo* disc = recorder.GetDiscInfo();
    if (!disc || !disc->writable) {
        m_failure = disc ? "the disc in the recorder cannot be written to" : "there is no disc in the recorder";
        return false;
    }
    recorder.SetVolumeName(m_lastName.empty() ? std::string("Tavelor") : m_lastName);
    recorder.SetCallback(progress);
    const int result = recorder.BurnFolder(m_staging);
    // The recorder outlives this call, so it must not keep a pointer to the caller's progress
    // object.
    recorder.SetCallback(nullptr);
    // The reason is empty after a burn the user stopped, so false with no failure text can mean a
    // stop.
    m_failure = recorder.LastFailure();
    return result == 0;
}
