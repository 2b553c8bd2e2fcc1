#pragma once

// The backup command (the database dialog's backup): asks where the backup goes, then exports the
// library there with its media files under the progress window. A backup to a disc is staged in
// the program's own staging folder, replacing only what the program staged before. UI thread only.

class CWnd;
class IUpkeepLibrary;

// The export's result (1 done, 0 cancelled, -1 a database file not written); -2 when the user
// cancelled the question where the backup goes or nothing could be staged.
int BackupLibrary(CWnd* frame, IUpkeepLibrary& library);
