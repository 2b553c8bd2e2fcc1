#pragma once

// The backup command (the database dialog's backup): asks where the backup goes, then exports the
// library there with its media files under the progress window, and says where it went and how
// much it holds. A backup to a disc is staged in the program's own staging folder, replacing only
// what the program staged before. UI thread only.

#include <cstdint>
#include <functional>
#include <string>

class CWnd;
class IUpkeepLibrary;

// The export's result (1 done, 0 cancelled, -1 a database file not written); -2 when the user
// cancelled the question where the backup goes or nothing could be staged.
int BackupLibrary(CWnd* frame, IUpkeepLibrary& library);

// The message at the end of a backup of `result` (as BackupLibrary answers) in the folder, which
// then holds that many files of that many bytes; staged: 1 the folder waits for the disc writer,
// 2 it was written to the disc.
std::string BackupReportText(int result, const std::string& folder, int files, std::uint64_t bytes, int staged,
                             const std::function<std::string(unsigned)>& uiText);
