// Cameras through libgphoto2's "Directory Browse" camera over a fixture folder, checked against
// the gphoto2 tool; scanners through SANE's "test" backend (a private dll.conf), checked against
// scanimage at the same options.

#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/RasterImage.h"
#include "Main/import/devices/DeviceManager.h"
#include "Main/import/devices/DeviceSession.h"
#include "Main/import/devices/TwainBackend.h"
#include "Main/import/devices/VerifiedCopy.h"
#include "Main/import/devices/WiaSession.h"
#include "Platform/devices/GPhotoCamera.h"
#include "Platform/devices/SaneScanner.h"
#include "tests/import/devices/StandInHost.h"
#include "tests/import/devices/TransferRecorder.h"
#include "tests/support/Command.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDevices.h"

#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using Acquisition::eSourceKind;

namespace {

void Write(const std::string& path, const std::string& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Bytes that differ from file to file: a copy that mixes two files up shows.
std::string Noise(std::size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

// The camera folder: IMG_0001.jpg in two folders, and a third picture.
struct SCameraFolder
{
    CTempFolder root;
    std::string Folder() const { return root.Path("camera"); }
    SCameraFolder()
    {
        Write(Folder() + "/DCIM/100/IMG_0001.jpg", Noise(70000, 1));
        Write(Folder() + "/DCIM/101/IMG_0001.jpg", Noise(50000, 2));
        Write(Folder() + "/DCIM/101/IMG_0002.jpg", Noise(1000, 3));
        ::setenv("TAVELOR_CAMERA_FOLDERS", Folder().c_str(), 1);
    }
    ~SCameraFolder() { ::unsetenv("TAVELOR_CAMERA_FOLDERS"); }
    std::string Gphoto(const std::string& arguments) const
    {
        return RunCommand("gphoto2 --camera 'Directory Browse' --port " + ShellQuote("disk:" + Folder()) + " " +
                          arguments + " 2>&1");
    }
};

// SANE reads its configuration once per process: every test here starts over the test devices.
class TestDevices : public ::testing::Environment
{
public:
    void SetUp() override { UseTestDevices(); }
};
const auto* const g_devices = ::testing::AddGlobalTestEnvironment(new TestDevices);

} // namespace

// The camera as the device list shows it, its count and preview, and the download: each file the
// same as gphoto2's own copy, clashing names numbered.
TEST(CameraImport, ListCountPreviewAndDownloadMatchGphoto2)
{
    SCameraFolder camera;
    const std::string listing = camera.Gphoto("--list-files");
    int listed = 0;
    for (std::size_t at = listing.find("\n#"); at != std::string::npos; at = listing.find("\n#", at + 1))
        ++listed;
    ASSERT_EQ(listed, 3) << listing;

    CDeviceManager manager;
    manager.Initialize();
    std::vector<DeviceRecord> cameras;
    ASSERT_EQ(manager.Wia().ListDevices(&cameras), S_OK);
    const DeviceRecord* record = nullptr;
    for (const DeviceRecord& device : cameras)
        if (device.deviceId == CameraId({"Directory Browse", "disk:" + camera.Folder()}))
            record = &device;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->pictureCount, listed);
    EXPECT_EQ(std::string(record->name).rfind("Directory Browse", 0), 0u);

    ASSERT_EQ(manager.OpenDevice(*record), S_OK);
    EXPECT_EQ(manager.itemCount.load(), 3);
    EXPECT_EQ(CTempFolder::Get(manager.previewPath), CTempFolder::Get(camera.Folder() + "/DCIM/100/IMG_0001.jpg"));

    CTempFolder target;
    SCameraTransfer transfer{&manager, record->deviceId, nullptr, target.Path("copies"), 1, 0};
    fs::create_directories(transfer.targetFolder);
    EXPECT_EQ(CWiaSession::Download(transfer), 3);
    const std::string reference = target.Path("reference");
    fs::create_directories(reference);
    RunCommand("cd " + ShellQuote(reference) + " && gphoto2 --camera 'Directory Browse' --port " +
               ShellQuote("disk:" + camera.Folder()) + " --get-all-files --filename '%n_%f.%C' >/dev/null 2>&1");
    const std::pair<const char*, const char*> pairs[] = {
        {"IMG_0001.jpg", "1_IMG_0001.jpg"}, {"IMG_0001_1.jpg", "2_IMG_0001.jpg"}, {"IMG_0002.jpg", "3_IMG_0002.jpg"}};
    for (const auto& [ours, theirs] : pairs) {
        int status = -1;
        RunCommand("cmp " + ShellQuote(transfer.targetFolder + "/" + ours) + " " + ShellQuote(reference + "/" + theirs),
                   &status);
        EXPECT_EQ(status, 0) << ours << " against " << theirs;
    }
    EXPECT_EQ(fs::file_size(camera.Folder() + "/DCIM/101/IMG_0002.jpg"), 1000u) << "nothing deleted unless asked";
}

// Deleting: with a target that takes the files every picture leaves the camera, the preview's too
// once handed on; with a target that takes none, nothing does.
TEST(CameraImport, DeletesOnlyVerifiedCopies)
{
    {
        SCameraFolder camera;
        CDeviceManager manager;
        CTempFolder target;
        const std::string id = CameraId({"Directory Browse", "disk:" + camera.Folder()});
        SCameraTransfer transfer{&manager, id, nullptr, target.Path("no/such/folder"), 1, 1};
        EXPECT_EQ(CWiaSession::Download(transfer), 0);
        EXPECT_EQ(manager.TakeFailures().size(), 3u);
        EXPECT_TRUE(fs::exists(camera.Folder() + "/DCIM/100/IMG_0001.jpg"));
        EXPECT_TRUE(fs::exists(camera.Folder() + "/DCIM/101/IMG_0001.jpg"));
        EXPECT_TRUE(fs::exists(camera.Folder() + "/DCIM/101/IMG_0002.jpg"));
    }
    SCameraFolder camera;
    CDeviceManager manager;
    CTempFolder target;
    const std::string id = CameraId({"Directory Browse", "disk:" + camera.Folder()});
    // The preview went ahead but was not handed on: its picture stays on the camera.
    SCameraTransfer transfer{&manager, id, nullptr, target.Path(), 0, 1};
    EXPECT_EQ(CWiaSession::Download(transfer), 2);
    EXPECT_TRUE(fs::exists(camera.Folder() + "/DCIM/100/IMG_0001.jpg"));
    EXPECT_FALSE(fs::exists(camera.Folder() + "/DCIM/101/IMG_0001.jpg"));
    EXPECT_FALSE(fs::exists(camera.Folder() + "/DCIM/101/IMG_0002.jpg"));
    EXPECT_EQ(CTempFolder::Get(target.Path("IMG_0002.jpg")), Noise(1000, 3));
}

// The card in the camera changed between the preview and the import, its first picture of the same
// name holding other bytes: that picture is no preview of what was handed on, so it is downloaded
// like the others and leaves only after its copy was checked; the previewed card's first picture
// is not downloaded twice.
TEST(CameraImport, ASwappedCardsFirstPictureIsDownloadedNotTakenForThePreview)
{
    const struct
    {
        const char* name;
        bool swapped;
        int downloaded;
    } cases[] = {{"same card", false, 2}, {"card swapped", true, 3}};
    for (int deleting : {0, 1})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (deleting ? ", deleting" : ", keeping"));
            SCameraFolder camera;
            CDeviceManager manager;
            CTempFolder target;
            DeviceRecord record;
            record.kind = eSourceKind::Camera;
            record.deviceId = CameraId({"Directory Browse", "disk:" + camera.Folder()});
            ASSERT_EQ(manager.OpenDevice(record), S_OK);
            ASSERT_TRUE(MoveFileVerified(manager.previewPath, target.Path("IMG_0001.jpg"), nullptr));
            manager.previewPath.clear();
            manager.previewHandedOn = true;
            manager.previewCopy = target.Path("IMG_0001.jpg");
            const std::string first = c.swapped ? Noise(60000, 9) : Noise(70000, 1);
            Write(camera.Folder() + "/DCIM/100/IMG_0001.jpg", first);
            EXPECT_EQ(CWiaSession::Download({&manager, record.deviceId, nullptr, target.Path(), 0, deleting}),
                      c.downloaded);
            EXPECT_TRUE(manager.TakeFailures().empty());
            EXPECT_EQ(target.Names().size(), 1u + static_cast<std::size_t>(c.downloaded));
            EXPECT_TRUE(CTempFolder::Get(target.Path("IMG_0001.jpg")) == Noise(70000, 1));
            if (c.swapped) {
                EXPECT_TRUE(CTempFolder::Get(target.Path("IMG_0001_1.jpg")) == first);
            }
            EXPECT_EQ(fs::exists(camera.Folder() + "/DCIM/100/IMG_0001.jpg"), !deleting);
        }
}

// The download reports each file once it is whole in the target folder, numbered from 0 of the
// camera's count, and its end once with the number downloaded; a receiver that goes stops it.
TEST(CameraImport, ReportsEachDownloadAndTheEnd)
{
    const struct
    {
        const char* name;
        int receiverTakes;
        int downloaded;
    } cases[] = {{"every file taken", INT_MAX, 3}, {"a receiver that goes after one file", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCameraFolder camera;
        CDeviceManager manager;
        CTempFolder target;
        auto receiver = std::make_shared<CTransferRecorder>();
        receiver->takesAtMost = c.receiverTakes;
        const std::string id = CameraId({"Directory Browse", "disk:" + camera.Folder()});
        EXPECT_EQ(CWiaSession::Download({&manager, id, receiver, target.Path(), 1, 0}), c.downloaded);
        const std::pair<const char*, std::string> files[] = {
            {"IMG_0001.jpg", Noise(70000, 1)}, {"IMG_0001_1.jpg", Noise(50000, 2)}, {"IMG_0002.jpg", Noise(1000, 3)}};
        ASSERT_EQ(receiver->arrivals.size(), static_cast<std::size_t>(c.downloaded));
        for (int i = 0; i < c.downloaded; ++i) {
            const CTransferRecorder::SArrival& arrival = receiver->arrivals[static_cast<std::size_t>(i)];
            EXPECT_EQ(arrival.file.path, target.Path(files[i].first));
            EXPECT_TRUE(arrival.bytes == files[i].second) << arrival.file.path;
            EXPECT_EQ(arrival.file.seq, i);
            EXPECT_EQ(arrival.file.total, 3);
            EXPECT_EQ(arrival.kind, eSourceKind::Camera);
        }
        EXPECT_EQ(receiver->ends, (std::vector<std::pair<int, eSourceKind>>{{c.downloaded, eSourceKind::Camera}}));
        EXPECT_EQ(target.Names().size(), static_cast<std::size_t>(c.downloaded));
    }
}

// The download stands on its transfer host alone, driven as the manager drives every family (the
// thread of its own is the host's to start): the host's stop ends it between files, and a host that
// lets nothing leave the device keeps every picture on the camera.
TEST(CameraImport, TheDownloadAnswersToItsHost)
{
    const struct
    {
        const char* name;
        int goesOnFor;
        bool mayDelete;
        int downloaded;
        std::size_t leftOnCamera;
    } cases[] = {
        {"stopped before the second file", 1, true, 1, 2},
        {"deleting refused", INT_MAX, false, 3, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SCameraFolder camera;
        CTempFolder target;
        CWiaSession wia;
        IDeviceSession& session = wia;
        EXPECT_TRUE(session.TransfersOnItsOwnThread());
        auto receiver = std::make_shared<CTransferRecorder>();
        DeviceRecord record;
        record.kind = eSourceKind::Camera;
        record.deviceId = CameraId({"Directory Browse", "disk:" + camera.Folder()});
        CStandInHost host;
        host.goesOnFor = c.goesOnFor;
        host.mayDelete = c.mayDelete;
        EXPECT_EQ(session.Transfer(host, {record, receiver, target.Path(), 1, 1}), S_OK);
        EXPECT_EQ(receiver->arrivals.size(), static_cast<std::size_t>(c.downloaded));
        EXPECT_EQ(receiver->ends, (std::vector<std::pair<int, eSourceKind>>{{c.downloaded, eSourceKind::Camera}}));
        EXPECT_EQ(host.preview.itemCount.load(), 3);
        EXPECT_TRUE(host.failures.empty());
        std::size_t left = 0;
        for (const auto& entry : fs::recursive_directory_iterator(camera.Folder()))
            left += entry.is_regular_file();
        EXPECT_EQ(left, c.leftOnCamera);
        EXPECT_EQ(target.Names().size(), static_cast<std::size_t>(c.downloaded));
    }
}

TEST(CameraImport, ACameraThatCannotBeOpenedSaysWhy)
{
    CDeviceManager manager;
    DeviceRecord record;
    record.kind = eSourceKind::Camera;
    record.deviceId = CameraId({"No Such Camera Model", "usb:999,999"});
    EXPECT_EQ(manager.OpenDevice(record), E_FAIL);
    EXPECT_FALSE(manager.lastError.empty());
    EXPECT_TRUE(manager.previewPath.empty());
}

namespace {

// A page over the bytes as a device sends them, sized from them.
bool Page(const std::vector<std::uint8_t>& data, int bytesPerLine, int lines, int pixelsPerLine, int channels,
          int depth, SScanPage* page)
{
    page->lines.assign(data.begin(), data.end());
    return SizeScanPage(data.size(), bytesPerLine, lines, pixelsPerLine, channels, depth, page);
}

// The page's 8-bit samples, row after row.
std::vector<std::uint8_t> Samples(const SScanPage& page)
{
    std::vector<std::uint8_t> out, scratch(static_cast<std::size_t>(page.width) * page.channels);
    for (int y = 0; y < page.height; ++y) {
        const std::uint8_t* row = page.Row(y, scratch.data());
        out.insert(out.end(), row, row + scratch.size());
    }
    return out;
}

} // namespace

// The frame sizes: lines as many as came when the count is unknown, whole lines only, 1, 8 and 16
// bits taken, other depths and short lines refused.
TEST(ScanFrames, SizedFromBytesPerLineAndLines)
{
    SScanPage page;
    // 2 grey pixels of 16 bits, lines unknown: two whole lines and a part.
    const std::vector<std::uint8_t> sixteen = {0x00, 0x12, 0xFF, 0xAB, 0x00, 0x80, 0x34, 0x00, 0x99};
    ASSERT_TRUE(Page(sixteen, 4, -1, 2, 1, 16, &page));
    EXPECT_EQ(page.height, 2);
    EXPECT_EQ(Samples(page), (std::vector<std::uint8_t>{0x12, 0xAB, 0x80, 0x00}));
    // 1 bit: a set bit is black; a line padded to a byte; more data than lines announced.
    ASSERT_TRUE(Page({0b10100000, 0b01000000, 0xFF}, 1, 2, 3, 1, 1, &page));
    EXPECT_EQ(page.height, 2);
    EXPECT_EQ(Samples(page), (std::vector<std::uint8_t>{0, 255, 0, 255, 0, 255}));
    ASSERT_TRUE(Page({1, 2, 3, 4, 5, 6, 7}, 7, 1, 2, 3, 8, &page)) << "padding after the pixels";
    EXPECT_EQ(Samples(page), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_FALSE(Page({1, 2, 3, 4}, 4, 1, 1, 1, 4, &page)) << "4 bits";
    EXPECT_FALSE(Page({1, 2, 3, 4}, 4, 1, 2, 3, 8, &page)) << "6 bytes of pixels in a 4-byte line";
    EXPECT_FALSE(Page({1}, kMaxScanSide + 1, -1, kMaxScanSide + 1, 1, 8, &page)) << "wider than a picture";
    EXPECT_TRUE(Page({1}, kMaxScanSide, -1, kMaxScanSide, 1, 8, &page));
    EXPECT_FALSE(Page({1}, 6 + kMaxLinePadding + 1, -1, 2, 3, 8, &page)) << "padded beyond any device's";
    EXPECT_TRUE(Page({1}, 6 + kMaxLinePadding, -1, 2, 3, 8, &page));
}

// A saved page holds the bytes the encoder writes for the same pixels laid out as a 32-bit picture,
// in every line format: the rows go to the encoder without a picture in between.
TEST(ScanFrames, SavedAsThePictureOfItsPixels)
{
    const struct
    {
        int channels, depth, bytesPerLine;
    } cases[] = {{3, 8, 37 * 3 + 5}, {1, 8, 37}, {1, 1, 5}, {3, 16, 37 * 6}, {1, 16, 37 * 2 + 2}};
    constexpr int kWidth = 37, kHeight = 23;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels of " + std::to_string(c.depth) + " bits");
        std::mt19937 random(static_cast<unsigned>(c.depth * 10 + c.channels));
        std::vector<std::uint8_t> data(static_cast<std::size_t>(c.bytesPerLine) * kHeight);
        for (std::uint8_t& byte : data)
            byte = static_cast<std::uint8_t>(random());
        SScanPage page;
        ASSERT_TRUE(Page(data, c.bytesPerLine, kHeight, kWidth, c.channels, c.depth, &page));
        CTempFolder folder;
        ASSERT_TRUE(CTwainBackend::SavePage(page, folder.Path("page.jpg")));

        // The pixels worked out here from the line format, into a 32-bit picture (blue first).
        CRasterImage picture(kWidth, kHeight, 32);
        std::uint8_t* bits = nullptr;
        std::int32_t pitch = 0;
        ASSERT_EQ(picture.Lock(&bits), S_OK);
        ASSERT_EQ(picture.GetPitch(&pitch), S_OK);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const std::uint8_t* line = data.data() + static_cast<std::size_t>(y) * c.bytesPerLine;
                std::uint8_t rgb[3];
                for (int k = 0; k < 3; ++k) {
                    const int s = x * c.channels + (c.channels == 3 ? k : 0);
                    rgb[k] = c.depth == 8    ? line[s]
                             : c.depth == 16 ? line[2 * s + (std::endian::native == std::endian::little ? 1 : 0)]
                             : (line[s / 8] & (0x80 >> (s % 8))) ? 0
                                                                   : 255;
                }
                std::uint8_t* out = bits + static_cast<std::ptrdiff_t>(y) * pitch + 4 * x;
                out[0] = rgb[2];
                out[1] = rgb[1];
                out[2] = rgb[0];
                out[3] = 0;
            }
        picture.Unlock();
        ASSERT_EQ(SaveJpeg(&picture, folder.Path("picture.jpg").c_str(), 90), 1);
        EXPECT_EQ(CTempFolder::Get(folder.Path("page.jpg")), CTempFolder::Get(folder.Path("picture.jpg")));
    }
}

// Pages from the test backend saved as JPEG and matched with scanimage's page at the same options:
// colour, grey, 1-bit, 16-bit, and a hand scanner that does not know its line count.
TEST(ScannerImport, PagesMatchScanimage)
{
    CDeviceManager manager;
    manager.Initialize();
    std::vector<DeviceRecord> scanners;
    ASSERT_EQ(manager.Twain().ListDevices(&scanners), S_OK);
    ASSERT_FALSE(scanners.empty());
    EXPECT_EQ(scanners[0].deviceId, "test:0");
    EXPECT_NE(std::string(scanners[0].name).find("[test:0](TWain)"), std::string::npos) << scanners[0].name;
    const struct
    {
        const char* mode;
        const char* depth;
        const char* hand;
    } cases[] = {{"Color", "8", "no"}, {"Gray", "8", "no"}, {"Gray", "1", "no"}, {"Color", "16", "no"}, {"Color", "8", "yes"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.depth + " hand " + c.hand);
        CTempFolder folder;
        SScanSettings settings;
        settings.resolution = 50;
        settings.mode = c.mode;
        settings.width = 40;
        settings.height = 30;
        settings.extra = {{"depth", c.depth}, {"test-picture", "Color pattern"}, {"hand-scanner", c.hand}};
        std::string error;
        ASSERT_EQ(manager.Twain().Acquire(scanners[0], folder.Path(), settings, nullptr, &error), 1) << error;
        const std::string ours = folder.Path("Image0.jpg");
        ASSERT_TRUE(fs::exists(ours));
        const std::string theirs = folder.Path("reference.pnm");
        std::string command = "scanimage -d test --format=pnm --resolution 50 --mode " + std::string(c.mode) +
                              " --depth " + c.depth + " --test-picture 'Color pattern' --hand-scanner=" + c.hand;
        if (std::string(c.hand) == "no")
            command += " -l 0 -t 0 -x 40 -y 30";
        RunCommand(command + " -o " + ShellQuote(theirs) + " 2>/dev/null");
        ASSERT_TRUE(fs::exists(theirs));
        EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(ours)),
                  RunCommand("identify -format '%w %h' " + ShellQuote(theirs)));
        // Against scanimage's page, ours scores as ImageMagick's own JPEG of that page at the same
        // quality and chroma sampling does (the colour pattern's fine lines cost both alike).
        auto psnr = [](const std::string& a, const std::string& b) {
            const std::string text = RunCommand("compare -metric PSNR " + ShellQuote(a) + " " + ShellQuote(b) + " null: 2>&1");
            return text.rfind("inf", 0) == 0 ? 99.0 : std::atof(text.c_str());
        };
        if (std::string(c.mode) == "Color" && std::string(c.depth) == "8") {
            // The same encoder settings as cjpeg's at quality 90: the very bytes of its file of the page.
            RunCommand("cjpeg -quality 90 -outfile " + ShellQuote(folder.Path("cjpeg.jpg")) + " " + ShellQuote(theirs));
            EXPECT_EQ(CTempFolder::Get(ours), CTempFolder::Get(folder.Path("cjpeg.jpg")));
        }
        const std::string encoded = folder.Path("reference.jpg");
        RunCommand("convert " + ShellQuote(theirs) + " -sampling-factor 2x2 -quality 90 " + ShellQuote(encoded));
        const double reference = psnr(encoded, theirs);
        ASSERT_GT(reference, 10.0);
        EXPECT_GT(psnr(ours, theirs), reference - 1.0) << "reference " << reference;
    }
}

// Choosing a scanner makes a preview scan of the whole bed: the preview file is a picture of the
// size scanimage's scan of the whole bed at the same options has (the test device knows no preview
// switch); a scanner that cannot be opened shows none and says why.
TEST(ScannerImport, ChoosingAScannerMakesAPreviewScan)
{
    CDeviceManager manager;
    manager.Initialize();
    std::vector<DeviceRecord> scanners;
    ASSERT_EQ(manager.Twain().ListDevices(&scanners), S_OK);
    ASSERT_FALSE(scanners.empty());
    // The test device keeps the options of the scans before (the other tests' hand-scanner switch,
    // area, source, depth and failures): a flatbed's scan, then one of its default area, puts them
    // back (the area cannot be set while the hand-scanner switch is on).
    for (int width : {0, 80}) {
        CTempFolder earlier;
        SScanSettings settings;
        settings.resolution = 50;
        settings.mode = "Gray";
        settings.width = width;
        settings.height = 100;
        settings.extra = {{"hand-scanner", "no"}, {"source", "Flatbed"},         {"depth", "8"},
                          {"read-limit", "no"},   {"read-return-value", "Default"}};
        std::string error;
        ASSERT_EQ(manager.Twain().Acquire(scanners[0], earlier.Path(), settings, nullptr, &error), 1) << error;
    }
    ASSERT_EQ(manager.OpenDevice(scanners[0]), S_OK) << manager.lastError;
    ASSERT_FALSE(manager.previewPath.empty());
    ASSERT_TRUE(fs::exists(manager.previewPath));
    CTempFolder folder;
    const std::string theirs = folder.Path("preview.pnm");
    RunCommand("scanimage -d test --format=pnm --mode Color --resolution 50 -o " + ShellQuote(theirs) +
               " 2>/dev/null");
    ASSERT_TRUE(fs::exists(theirs));
    EXPECT_EQ(RunCommand("identify -format '%w %h' " + ShellQuote(manager.previewPath)),
              RunCommand("identify -format '%w %h' " + ShellQuote(theirs)));
    const std::string preview = manager.previewPath;

    DeviceRecord missing;
    missing.kind = eSourceKind::Scanner;
    missing.deviceId = "test:99";
    EXPECT_EQ(manager.OpenDevice(missing), E_FAIL);
    EXPECT_TRUE(manager.previewPath.empty());
    EXPECT_FALSE(manager.lastError.empty());
    EXPECT_FALSE(fs::exists(preview)) << "the earlier preview goes";
}

// A document feeder gives every page it holds: Image0 ... as many as scanimage's batch.
TEST(ScannerImport, FeederGivesEveryPage)
{
    CDeviceManager manager;
    DeviceRecord record;
    record.kind = eSourceKind::Scanner;
    record.deviceId = "test:0";
    CTempFolder folder;
    SScanSettings settings;
    settings.resolution = 25;
    settings.width = 10;
    settings.height = 10;
    settings.extra = {{"source", "Automatic Document Feeder"}};
    std::string error;
    CTransferRecorder receiver;
    const int pages = manager.Twain().Acquire(record, folder.Path(), settings, &receiver, &error);
    const std::string batch = RunCommand("cd " + ShellQuote(folder.Path()) +
                                         " && scanimage -d test --source 'Automatic Document Feeder' --resolution 25"
                                         " -x 10 -y 10 --batch=p%d.pnm 2>&1");
    int theirs = 0;
    while (fs::exists(folder.Path("p" + std::to_string(theirs + 1) + ".pnm")))
        ++theirs;
    ASSERT_GE(theirs, 3) << batch;
    EXPECT_EQ(pages, theirs);
    for (int i = 0; i < pages; ++i)
        EXPECT_TRUE(fs::exists(folder.Path("Image" + std::to_string(i) + ".jpg"))) << i;
    // Each page is reported once it is saved, and the end once.
    ASSERT_EQ(receiver.arrivals.size(), static_cast<std::size_t>(pages));
    for (int i = 0; i < pages; ++i) {
        const CTransferRecorder::SArrival& arrival = receiver.arrivals[static_cast<std::size_t>(i)];
        EXPECT_EQ(arrival.file.path, folder.Path("Image" + std::to_string(i) + ".jpg"));
        EXPECT_EQ(arrival.bytes.substr(0, 2), "\xFF\xD8") << "a whole JPEG file";
        EXPECT_EQ(arrival.bytes, CTempFolder::Get(arrival.file.path));
        EXPECT_EQ(arrival.file.seq, i);
        EXPECT_EQ(arrival.kind, eSourceKind::Scanner);
    }
    EXPECT_EQ(receiver.ends, (std::vector<std::pair<int, eSourceKind>>{{0, eSourceKind::Scanner}}));
}

// A scanner that cannot be opened saves nothing, says why, and still reports the end.
TEST(ScannerImport, AMissingScannerEndsTheTransferToo)
{
    CDeviceManager manager;
    DeviceRecord record;
    record.kind = eSourceKind::Scanner;
    record.deviceId = "test:99";
    CTempFolder folder;
    CTransferRecorder receiver;
    std::string error;
    EXPECT_EQ(manager.Twain().Acquire(record, folder.Path(), SScanSettings(), &receiver, &error), -1);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(receiver.arrivals.empty());
    EXPECT_EQ(receiver.ends, (std::vector<std::pair<int, eSourceKind>>{{0, eSourceKind::Scanner}}));
    EXPECT_TRUE(folder.Names().empty());
}

// Lines that the device hands out in pieces of any size give the same file; a page that ends
// before its announced lines, or fails, leaves no file and says why.
TEST(ScannerImport, LinesInPiecesAndPagesThatEndEarly)
{
    CDeviceManager manager;
    DeviceRecord record;
    record.kind = eSourceKind::Scanner;
    record.deviceId = "test:0";
    auto scan = [&](const std::string& mode, const std::string& depth,
                    const std::vector<std::pair<std::string, std::string>>& extra, std::string* bytes) {
        CTempFolder folder;
        SScanSettings settings;
        settings.resolution = 50;
        settings.mode = mode;
        settings.width = 40;
        settings.height = 30;
        // The test backend keeps a device's options from one opening to the next: a feeder or a
        // failure chosen by an earlier scan would still be chosen (the extras below come later).
        settings.extra = {{"source", "Flatbed"}, {"read-limit", "no"}, {"read-return-value", "Default"},
                          {"depth", depth}, {"test-picture", "Color pattern"}};
        settings.extra.insert(settings.extra.end(), extra.begin(), extra.end());
        std::string error;
        const int pages = manager.Twain().Acquire(record, folder.Path(), settings, nullptr, &error);
        *bytes = fs::exists(folder.Path("Image0.jpg")) ? CTempFolder::Get(folder.Path("Image0.jpg")) : std::string();
        return pages == 1 ? std::string() : error.empty() ? std::string("no reason given") : error;
    };
    const struct
    {
        const char* mode;
        const char* depth;
        const char* piece;
    } cases[] = {{"Color", "8", "997"}, {"Gray", "1", "3"}, {"Color", "16", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + c.depth + " in pieces of " + c.piece);
        std::string whole, pieces;
        ASSERT_EQ(scan(c.mode, c.depth, {}, &whole), "");
        ASSERT_EQ(scan(c.mode, c.depth, {{"read-limit", "yes"}, {"read-limit-size", c.piece}}, &pieces), "");
        EXPECT_FALSE(whole.empty());
        EXPECT_EQ(pieces, whole);
    }
    for (const char* status : {"SANE_STATUS_EOF", "SANE_STATUS_JAMMED"}) {
        SCOPED_TRACE(status);
        std::string bytes;
        EXPECT_NE(scan("Color", "8", {{"read-return-value", status}}, &bytes), "");
        EXPECT_TRUE(bytes.empty()) << "no file is left";
    }
}

// A page the device cannot finish is reported with the device's own reason, through the transfer
// the dialog starts: the failures the end of the transfer shows name the scanner and the reason.
TEST(ScannerImport, ADeviceErrorIsReportedWithItsReason)
{
    const struct
    {
        const char* status;
        const char* reason; // sane_strstatus's text
    } cases[] = {{"SANE_STATUS_JAMMED", "Document feeder jammed"}, {"SANE_STATUS_IO_ERROR", "Error during device I/O"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        CDeviceManager manager;
        DeviceRecord record;
        record.kind = eSourceKind::Scanner;
        record.deviceId = "test:0";
        record.SetName("Test scanner");
        CTempFolder folder;
        manager.Twain().scanSettings.resolution = 50;
        manager.Twain().scanSettings.mode = "Color";
        manager.Twain().scanSettings.width = 40;
        manager.Twain().scanSettings.height = 30;
        manager.Twain().scanSettings.extra = {{"source", "Flatbed"}, {"depth", "8"}, {"read-return-value", c.status}};
        auto receiver = std::make_shared<CTransferRecorder>();
        manager.StartTransfer(receiver, record, folder.Path(), 0, 1, 0);
        EXPECT_EQ(receiver->ends, (std::vector<std::pair<int, eSourceKind>>{{0, eSourceKind::Scanner}}));
        EXPECT_EQ(manager.TakeFailures(), std::vector<std::string>{std::string("Test scanner: ") + c.reason});
        EXPECT_TRUE(folder.Names().empty());
    }
}
