#pragma once

// The disc-writing stand-in of the backup to a disc: which drive can write discs, and the staging
// folder where files wait to be written. The staging folder is the program's own
// ($XDG_CACHE_HOME/Dravisk/Burn); the program keeps a record, beside the folder, of what it put
// there, and only ever deletes what that record lists, never files someone else put there.
// Burn writes the staging folder to the disc in the recorder as a data disc. Not thread-safe.

#include "Platform/burn/ExportTarget.h"

#include <string>
#include <string_view>
#include <vector>

class IBurnProgress;

class CDiscStaging : public CExportTarget
{
public:
    // Finds the recordable drive and the staging folder (made when missing).
    CDiscStaging();

    // True with the recordable drive's device ("/dev/sr0"; the recorder's test drive, "stdio:" and
    // its path, when one is set) when one is present.
    bool GetRecorderDrive(std::string* drive) const;
    // The recordable drive's product name as the system knows it ("HL-DT-ST DVDRAM GH24NSD1"), the
    // image recorder's name for the test drive; empty when there is no drive.
    std::string RecorderName() const;
    // The staging folder; empty when it could not be made.
    const std::string& StagingFolder() const { return m_staging; }
    // Deletes the files and folders the program staged before, deepest first; what else the
    // folder holds stays. False when one of them could not be deleted.
    bool ClearStagedFiles();
    // A folder of that name inside the staging folder for the files about to be staged, empty and
    // made; when the name is taken by something the program did not stage, the first free of
    // "<name>-2", "<name>-3", ... instead, so that staging never writes over or next to someone
    // else's files. Ends with "/"; empty when no folder could be made.
    std::string MakeStagedFolder(const std::string& name);
    // Records every file and folder below `folder` (inside the staging folder) as staged by the
    // program, together with the folder itself.
    bool RecordStaged(const std::string& folder);
    // There is one staging folder: the path chooses nothing.
    void SetTarget(const std::string& path) override { (void)path; }
    // Copies the file into the staging folder under the name (sub-folders made) and adds it, and the
    // folders made for it, to the record of what the program staged.
    bool CopyFile(const std::string& source, const std::string& name) override;
    // Whether Burn can start: a recordable drive and a recorder that works.
    bool CanBurn() const;
    // Writes the staging folder to the blank or appendable disc in the recordable drive, named after
    // the folder staged last; false when there is no recorder, no writable disc, or the writing
    // failed or was stopped (the staged files stay either way); then FailureText says why.
    bool Burn(IBurnProgress* progress = nullptr);
    const std::string& FailureText() const { return m_failure; }

    // The first drive that writes CD-R in the kernel's table of disc drives (the text of
    // /proc/sys/dev/cdrom/info): its device path, empty when there is none.
    static std::string FindRecorder(std::string_view cdromInfo);
    // Tests: the drive table is read from this file instead (null for the kernel's).
    static void SetDriveTablePath(const char* path);
    // Tests: the drives' vendor and model are read under this folder ("<folder>/<drive>/device/
    // vendor") instead of /sys/block (null for the system's).
    static void SetDriveInfoFolder(const char* path);

private:
    std::string RecordPath() const;
    bool AppendRecord(const std::vector<std::string>& paths);

    std::string m_recorder;
    std::string m_staging;
    std::string m_lastName;
    std::string m_failure;
};
