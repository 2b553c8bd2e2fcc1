#pragma once

// A receiver of a device transfer's reports, as the main window would take them: each file with
// the bytes it held when told (so a report of a file not yet whole shows), the ends, and a
// receiver that goes after a number of files.

#include "Main/import/devices/DeviceEvents.h"
#include "tests/support/TempFolder.h"

#include <climits>
#include <string>
#include <utility>
#include <vector>

class CTransferRecorder final : public ITransferEvents
{
public:
    struct SArrival
    {
        AcquiredFileRecord file;
        Acquisition::eSourceKind kind = Acquisition::eSourceKind::None;
        std::string bytes;
    };

    bool FileArrived(const AcquiredFileRecord& file, Acquisition::eSourceKind kind) override
    {
        arrivals.push_back({file, kind, CTempFolder::Get(file.path)});
        return static_cast<int>(arrivals.size()) < takesAtMost;
    }
    void TransferEnded(int count, Acquisition::eSourceKind kind) override { ends.emplace_back(count, kind); }

    std::vector<SArrival> arrivals;
    std::vector<std::pair<int, Acquisition::eSourceKind>> ends;
    int takesAtMost = INT_MAX; // the receiver is gone after this many files
};
