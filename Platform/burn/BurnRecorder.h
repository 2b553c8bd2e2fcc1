#pragma once

// The recorder over libburn and libisofs (see DiscRecorder.h): drives from libburn's scan (and the
// test drive), media state and write speeds, blanking, data discs made by libisofs and written by
// libburn, Video CDs made by vcdimager and written by cdrdao (to the test drive, an image file, the
// image itself is copied with its cue sheet). A tool that fails leaves its log in BurnLogFolder().

#include "Platform/burn/DiscRecorder.h"

struct SBurnCalls;
namespace burn {
struct burn_drive;
struct burn_drive_info;
struct burn_write_opts;
} // namespace burn

class CBurnRecorder : public CDiscRecorder
{
public:
    CBurnRecorder();
    ~CBurnRecorder() override;

    int Init() override;
    int SelectDrive(int index) override;
    int GetDeviceState() override;
    int EjectLoad(int eject) override;
    const SDiscInfo* GetDiscInfo() override;
    int EraseCDRW(int quick) override;
    int Burn() override;
    int BurnFolder(const std::string& folder) override;
    void Close() override;

    // The write speed chosen for the last write, in kB/s (0 none yet); a disc drive is given it, an
    // image file is written unpaced.
    int LastWriteSpeed() const { return m_lastSpeed; }
    // The abort flag: set when the user stops a burn, cleared as each burn and erase starts.
    bool Aborting() const { return m_abort; }

private:
    bool Grab(const std::string& address, int load);
    void Release(int eject);
    void ApplySpeed();
    // 2048-byte blocks the medium still takes (with those write options, or none).
    std::int64_t FreeBlocks(burn::burn_write_opts* options) const;
    // Whether a disc of that many sectors is written: at once when the medium holds it, else when
    // the progress allows overburning (then overburn is set); a refusal sets the abort flag.
    bool MayWrite(std::int64_t sectors, burn::burn_write_opts* options, bool* overburn);
    // Polls the drive until libburn's worker is idle, reporting progress; false when stopped.
    void WaitIdle(bool cancellable);
    // Runs a tool and waits for it while the progress is polled; its exit code (-1 not run, with
    // m_failure saying why). Its output goes to "<tool>.log" in the folder.
    int RunTool(const std::vector<std::string>& arguments, const std::string& folder, std::uint32_t step);
    // Sets m_failure from the failed tool's log, which is kept in BurnLogFolder().
    void ToolFailed(const std::string& tool, const std::string& folder, int code);
    // Writes the Video CD image made in the folder to the image file at path, with its cue sheet
    // beside it; false with m_failure set (or m_abort) when it could not.
    bool WriteImageFile(const std::string& folder, const std::string& path);

    const SBurnCalls* m_calls = nullptr;
    burn::burn_drive_info* m_info = nullptr;
    burn::burn_drive* m_drive = nullptr;
    SDiscInfo m_disc;
    int m_lastSpeed = 0;
    bool m_abort = false;
};
