#pragma once

// The disc recorder: the one process-wide object through which the export, authoring and burning
// dialogs find the drives, check the disc, erase a rewritable one and burn. CreateRecorder(1) binds
// the disc-writing libraries; when they cannot be used the recorder is the null recorder, whose
// reason says why burning is greyed. Video CDs are written from an image made by vcdimager with
// cdrdao (libburn writes no Mode 2 sectors); data discs are ISO 9660 + Joliet images of a folder,
// made by libisofs and written by libburn. UI thread only; the blocking work runs on libburn's own
// thread or in a child process while the progress object is polled.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// One recordable drive.
struct SRecorderDrive
{
    std::string name;    // vendor and product, as the drive list shows it ("Image file recorder")
    std::string address; // libburn's address ("/dev/sr0", "stdio:/path")
    // Write speeds in multiples of the CD base speed, slowest first (the dialog lists them fastest
    // first); never empty.
    std::vector<int> speeds;
};

// What the disc in the open drive holds.
struct SDiscInfo
{
    std::int64_t freeBlocks = 0; // 2048-byte blocks still writable
    int writable = 0;            // blank or appendable
    int erasable = 0;            // a rewritable disc that can be blanked
    int trackCount = 0;          // 0 for a blank disc
    std::string profile;         // the medium's kind as the drive names it ("CD-R", "stdio file")
};

// Item kinds of a compilation.
enum : int
{
    kItemMovie = 0,   // an MPEG program stream (a sequence track)
    kItemPicture = 1, // an MPEG still (the menu, shown until a choice is made)
    kItemVideo = 2,
};

struct SCompilationItem
{
    std::string path;
    int kind = kItemMovie;
};

// What Burn writes as a Video CD (or, with svcd, a Super Video CD).
struct SCompilation
{
    int svcd = 0;
    std::vector<SCompilationItem> items;
};

// Where burning and erasing report; the recorder polls it while the work runs.
class IBurnProgress
{
public:
    virtual ~IBurnProgress() = default;
    // done of total; false when the user asked to stop (and confirmed it).
    virtual bool SetPos(std::uint32_t done, std::uint32_t total) = 0;
    virtual void SetText(const std::string& text) = 0;
    // Asked when the disc to be written is larger than the medium holds: true writes it anyway
    // (overburning), false writes nothing. Nobody to ask: nothing is written.
    virtual bool AllowOverburn() { return false; }
};

// Results of Init.
enum : int
{
    kRecorderReady = 0,
    kRecorderLibraryFailure = 1,
    kRecorderAlreadyInitialised = 3,
    kRecorderNoDrive = 5,
};

// Results of GetDeviceState.
enum : int
{
    kDeviceReady = 0,
    kDeviceBusy = 3,
    kDeviceNone = 4,
    kDeviceNoDisc = 5,
    kDeviceUnsuitable = 7,
};

// Results of Burn and BurnFolder other than 0 (success); after a failure LastFailure says why.
enum : int
{
    kBurnFailed = 2,
    kBurnNothing = 3,
    kBurnAborted = 6,
};

class CDiscRecorder
{
public:
    virtual ~CDiscRecorder() = default;
    CDiscRecorder(const CDiscRecorder&) = delete;
    CDiscRecorder& operator=(const CDiscRecorder&) = delete;

    virtual int Init() = 0;
    void SetCallback(IBurnProgress* progress) { m_progress = progress; }
    const std::vector<SRecorderDrive>& GetDriveList() const { return m_drives; }
    // 1 when the drive of that index is open (a device index outside the list answers 0 and leaves
    // the open drive as it was).
    virtual int SelectDrive(int index) = 0;
    virtual int GetDeviceState() = 0;
    void SetCompilation(const SCompilation& compilation) { m_compilation = compilation; }
    const SCompilation& Compilation() const { return m_compilation; }
    // Opens (1) or closes (0) the tray; 0 done, -1 without a drive.
    virtual int EjectLoad(int eject) = 0;
    // The open drive's disc, or null (no drive, no disc).
    virtual const SDiscInfo* GetDiscInfo() = 0;
    // The write speed to use, an index into the open drive's speeds (out of range: the fastest).
    void SelectSpeed(int index) { m_speedIndex = index; }
    int SelectedSpeed() const;
    // Blanks a rewritable disc (quick: only its table of contents); 1 on success.
    virtual int EraseCDRW(int quick) = 0;
    void SetVolumeName(const std::string& name);
    const std::string& VolumeName() const { return m_volumeName; }
    // Writes the compilation as a Video CD; 0 on success.
    virtual int Burn() = 0;
    // Writes the folder's files as a data disc named by the volume name; 0 on success.
    virtual int BurnFolder(const std::string& folder) = 0;
    virtual void Close() {}
    int GetStateFlag() const { return m_ready ? 1 : 0; }
    // Why the recorder is not ready (empty when it is).
    const std::string& Reason() const { return m_reason; }
    // Why the last burn failed, in the words of the tool or library that failed, with the place its
    // log was kept; empty after a burn that worked or was stopped.
    const std::string& LastFailure() const { return m_failure; }

protected:
    CDiscRecorder() = default;

    IBurnProgress* m_progress = nullptr;
    std::vector<SRecorderDrive> m_drives;
    SCompilation m_compilation;
    std::string m_volumeName;
    std::string m_reason;
    std::string m_failure;
    int m_speedIndex = -1;
    int m_selected = -1;
    bool m_initialised = false;
    bool m_ready = false;
};

// Stands in when no library can be used: nothing to burn with, and the reason.
class CNullRecorder : public CDiscRecorder
{
public:
    explicit CNullRecorder(std::string reason) { m_reason = std::move(reason); }
    int Init() override { return kRecorderNoDrive; }
    int SelectDrive(int) override { return 1; }
    int GetDeviceState() override { return kDeviceReady; }
    int EjectLoad(int) override { return 0; }
    const SDiscInfo* GetDiscInfo() override { return nullptr; }
    int EraseCDRW(int) override { return 0; }
    int Burn() override { m_failure = m_reason; return kBurnNothing; }
    int BurnFolder(const std::string&) override { m_failure = m_reason; return kBurnNothing; }
};

// The process-wide recorder, made and initialised on first use: the libburn recorder when the
// libraries can be bound, else the null recorder. Never destroyed before exit.
CDiscRecorder& TheDiscRecorder();
// Makes a recorder: 1 the libburn recorder (the null one when the libraries are missing), 0 the
// null recorder; any other type none.
CDiscRecorder* CreateRecorder(int type);

// What the UI does while the recorder waits for a blocking call (draws, answers input); the
// program sets it once.
void SetRecorderPump(std::function<void()> pump);

// Tests: a file that is listed as one more drive ("stdio:" + path) when the recorder scans; empty
// for none. Also read from TAVELOR_BURN_TEST_DRIVE at the first scan. The file receives what a disc
// would hold: the ISO 9660 image of a data disc, or a Video CD's raw 2352-byte sectors with its cue
// sheet beside it (CueSheetPathOf).
void SetRecorderTestDrive(const std::string& path);
const std::string& RecorderTestDrive();
// Tests: how many bytes the test drive's medium holds (0: as many as its file system has free).
void SetRecorderTestDriveCapacity(std::int64_t bytes);
// The cue sheet written beside a Video CD image: its name with ".cue" for its extension
// ("disc.bin": "disc.cue", which the CD readers pair with it), or with ".cue" added.
std::string CueSheetPathOf(const std::string& image);
// What the drive list calls the test drive.
inline constexpr char kImageRecorderName[] = "Image file recorder";
// The folder where the log of a failed burn's tool is kept ($XDG_DATA_HOME/Dravisk/BurnLogs).
std::string BurnLogFolder();
// Tests: the process-wide recorder is made again at its next use.
void ResetDiscRecorder();
