// The import road end to end: a folder of a few hundred generated pictures (EXIF dates written by
// exiftool, some with a face, some copies of others, some damaged) imported as the folder scan
// does it, in batches of 100 through BeginImportSession / AddMedia / EndImportSession with faces
// and scenes searched, then the library saved and loaded again.

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageBase.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/library/database/TagField.h"
#include "Main/library/manager/ImportReports.h"
#include "Main/library/recognition/RecognitionLibraries.h"
#include "Main/library/recognition/SceneClassifier.h"
#include "Main/library/stores/FaceStore.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/support/MediaTreeCheck.h"
#include "tests/support/TestSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace {

using namespace library_fixture;
namespace fs = std::filesystem;

constexpr int kBatch = 100;

// A photo-like picture: a few soft colour blobs over a sky-to-ground gradient, worked out on a
// coarse grid and enlarged smoothly, with sensor noise.
std::unique_ptr<CRasterImage> Photo(std::mt19937& random, int width, int height)
{
    constexpr int kCell = 8;
    const int gw = width / kCell + 2;
    const int gh = height / kCell + 2;
    struct SBlob
    {
        double x, y, r;
        double colour[3];
    };
    std::vector<SBlob> blobs(4 + random() % 4);
    for (SBlob& b : blobs) {
        b = {double(random() % gw), double(random() % gh), 3.0 + random() % 25, {}};
        for (double& c : b.colour)
            c = random() % 256;
    }
    const double top[3] = {double(random() % 256), double(random() % 256), 200.0};
    std::vector<double> grid(static_cast<std::size_t>(gw * gh * 3));
    for (int y = 0; y < gh; ++y)
        for (int x = 0; x < gw; ++x) {
            double* c = &grid[static_cast<std::size_t>((y * gw + x) * 3)];
            for (int k = 0; k < 3; ++k)
                c[k] = top[k] * (1.0 - double(y) / gh) + 60.0 * y / gh;
            for (const SBlob& b : blobs) {
                double d2 = ((x - b.x) * (x - b.x) + (y - b.y) * (y - b.y)) / (b.r * b.r);
                double w = 1.0 / (1.0 + d2 * d2);
                for (int k = 0; k < 3; ++k)
                    c[k] = c[k] * (1.0 - w) + b.colour[k] * w;
            }
        }
    auto picture = std::make_unique<CRasterImage>(width, height, 24);
    std::uint32_t state = static_cast<std::uint32_t>(random()) | 1u;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int gx = x / kCell, gy = y / kCell;
            const double fx = double(x % kCell) / kCell, fy = double(y % kCell) / kCell;
            std::uint8_t* p = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch + x * 3;
            for (int k = 0; k < 3; ++k) {
                auto at = [&](int ax, int ay) { return grid[static_cast<std::size_t>((ay * gw + ax) * 3 + k)]; };
                double c = (at(gx, gy) * (1 - fx) + at(gx + 1, gy) * fx) * (1 - fy) +
                           (at(gx, gy + 1) * (1 - fx) + at(gx + 1, gy + 1) * fx) * fy;
                state ^= state << 13;
                state ^= state >> 17;
                state ^= state << 5;
                p[k] = static_cast<std::uint8_t>(std::clamp(c + static_cast<int>(state % 13) - 6, 0.0, 255.0));
            }
        }
    return picture;
}

// Another view of a photo: its rows and columns turned round by random offsets.
std::unique_ptr<CRasterImage> Shifted(std::mt19937& random, const CRasterImage& photo)
{
    auto picture = std::make_unique<CRasterImage>(photo.width, photo.height, 24);
    const int dx = static_cast<int>(random() % static_cast<unsigned>(photo.width));
    const int dy = static_cast<int>(random() % static_cast<unsigned>(photo.height));
    const std::size_t row = static_cast<std::size_t>(photo.width) * 3;
    const std::size_t cut = static_cast<std::size_t>(dx) * 3;
    for (int y = 0; y < photo.height; ++y) {
        const std::uint8_t* from = photo.pixels + static_cast<std::ptrdiff_t>((y + dy) % photo.height) * photo.pitch;
        std::uint8_t* to = picture->pixels + static_cast<std::ptrdiff_t>(y) * picture->pitch;
        std::memcpy(to, from + cut, row - cut);
        std::memcpy(to + row - cut, from, cut);
    }
    return picture;
}

// The folder's path as the folder-path field spells it: the names from the top joined by "/".
std::string TagPath(const CTagTable& tags, int field, int tag)
{
    const CTagField* record = tags.GetField(field);
    std::string path;
    for (int t = tag; record && record->GetTag(t); t = record->GetParent(t))
        path = record->GetTag(t)->name + (path.empty() ? "" : "/" + path);
    return path;
}

class CRecordingReports : public IImportReports
{
public:
    int ReportLibraryProgress(int done, int, int, const CImageBase* picture, const char* text, int added) override
    {
        added_[text] = {done, added};
        EXPECT_TRUE(picture);
        return 1;
    }
    void ImportFailed(const char* path) override { blackList.insert(path); }

    std::map<std::string, std::pair<int, int>> added_;
    std::set<std::string> blackList;
};

struct SExpected
{
    std::string path;
    std::string folder;
    FILETIME taken;
    bool face;
};

} // namespace

// Every good file becomes one media with its thumbnail, date, folder, event, face and scene values;
// damaged files are counted as failed and black-listed; nothing is lost and nothing added twice,
// also when the folder is imported again.
TEST(ImportEndToEnd, FolderOfGeneratedPictures)
{
    const std::uint32_t seed = TestSeed();
    SCOPED_TRACE("seed " + std::to_string(seed) + " (TAVELOR_TEST_SEED)");
    std::mt19937 random(seed);
    SetRecognitionLibraryPath(eLibraryKallidor, nullptr);
    SetRecognitionLibraryPath(eLibraryPetravox, nullptr);

    CLibraryFolders folders;
    // The first collection groups the tree by the folder path.
    const std::string collections = folders.Config() + "/Collection.cfg";
    WriteIniInt(collections.c_str(), "Default", "CollectionNumber", 1);
    WriteIniString(collections.c_str(), "Collection0", "Name", "Folders");
    WriteIniInt(collections.c_str(), "Collection0", "Levels", 1);
    WriteIniInt(collections.c_str(), "Collection0", "Field1", kRoleFolderPath);

    // The pictures: photos in dated and plain folders, the astronaut's portrait (a face), copies.
    const std::string top = folders.root.Path("photos");
    const char* subfolders[] = {"2004-05-01 Beach", "2004-06-12 Party", "misc", "misc/older", "portraits"};
    std::vector<SExpected> good;
    std::string exifArguments;
    auto picture = [&](const std::string& folder, const std::string& name, CImageBase* image) {
        fs::create_directories(folder);
        std::string path = folder + "/" + name;
        EXPECT_TRUE(WriteJpegFile(path, image, 85));
        int day = 1 + static_cast<int>(good.size() % 28);
        int month = 1 + static_cast<int>(good.size() / 28 % 12);
        char date[32];
        std::snprintf(date, sizeof date, "2003:%02d:%02d 10:%02d:00", month, day, static_cast<int>(good.size() % 60));
        exifArguments += std::string("-DateTimeOriginal=") + date + "\n" + path + "\n-execute\n";
        good.push_back({path, folder, Date(2003, month, day, 10), false});
        good.back().taken = FileTime(Ticks(good.back().taken) + (good.size() - 1) % 60 * 600000000ull);
    };
    std::vector<std::unique_ptr<CRasterImage>> photos;
    for (int i = 0; i < 16; ++i)
        photos.push_back(i % 4 == 0 ? Photo(random, 400, 532) : Photo(random, 400, 300));
    for (int i = 0; i < 180; ++i) {
        auto image = Shifted(random, *photos[random() % photos.size()]);
        picture(top + "/" + subfolders[i % 4], "img" + std::to_string(i) + ".jpg", image.get());
    }
    auto astronaut = LoadImageFile(SKIMAGE_DATA "/astronaut.png", -1, -1, 0, 24, 0);
    ASSERT_TRUE(astronaut) << "python3-skimage's sample data is missing";
    for (int i = 0; i < 8; ++i) {
        picture(top + "/portraits", "face" + std::to_string(i) + ".jpg", astronaut.get());
        good.back().face = true;
    }
    // Copies of earlier pictures under other names are media of their own.
    for (int i = 0; i < 12; ++i) {
        const SExpected original = good[static_cast<std::size_t>(i * 13)];
        const std::string copy = top + "/misc/copy" + std::to_string(i) + ".jpg";
        fs::copy_file(original.path, copy);
        good.push_back({copy, top + "/misc", original.taken, original.face});
        exifArguments += "-DateTimeOriginal=" + std::string("2003:01:01 09:00:00") + "\n" + copy + "\n-execute\n";
        good.back().taken = Date(2003, 1, 1, 9);
    }
    {
        // One exiftool for every file: one command per file, the common options for all.
        const std::string argfile = folders.root.Path("exif.args");
        exifArguments.resize(exifArguments.size() - std::string("-execute\n").size());
        std::ofstream(argfile) << exifArguments;
        ASSERT_EQ(std::system(("exiftool -@ " + ShellQuote(argfile) + " -common_args -q -q -overwrite_original").c_str()),
                  0);
    }
    // Damaged files: noise, empty, cut inside the header, another format under a JPEG name, and a
    // file no item takes.
    std::string jpegBytes;
    {
        std::ifstream in(good.front().path, std::ios::binary);
        jpegBytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::string noise(5000, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    const std::vector<std::pair<std::string, std::string>> damaged = {
        {top + "/misc/noise.jpg", noise},
        {top + "/misc/empty.jpg", ""},
        {top + "/2004-05-01 Beach/cut.jpg", jpegBytes.substr(0, 150)},
        {top + "/misc/older/png.jpg", std::string("\x89PNG\r\n\x1a\n", 8) + noise},
        {top + "/misc/notes.xyz", "not a media"},
    };
    for (const auto& [path, bytes] : damaged)
        std::ofstream(path, std::ios::binary) << bytes;

    // The folder walk of the scan, in name order.
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.is_regular_file())
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files.size(), good.size() + damaged.size());

    CRecordingReports reports;
    const std::string log = folders.root.Path("log.cfg");
    {
        auto library = folders.Make();
        ASSERT_EQ(library->Load(), 1);
        library->SetImportReports(&reports);
        library->SetImportLogPath(log.c_str());
        int failed = 0;
        std::set<MediaId> added;
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i % kBatch == 0) {
                library->EndImportSession();
                library->BeginImportSession(nullptr, nullptr, nullptr, 0);
            }
            MediaId id = library->AddMedia(files[i].c_str(), nullptr, 0, 0, 1, 127, 0, nullptr);
            if (id < 0) {
                ++failed;
                continue;
            }
            EXPECT_TRUE(added.insert(id).second) << files[i];
            // A file the scan meets twice (overlapping watched folders) while its media still
            // waits in the open batch is the same media.
            if (i % 17 == 5) {
                EXPECT_EQ(library->AddMedia(files[i].c_str(), nullptr, 0, 0, 1, 127, 0, nullptr), id) << files[i];
            }
        }
        EXPECT_EQ(library->EndImportSession(), WAIT_OBJECT_0);
        EXPECT_EQ(added.size(), good.size());
        EXPECT_EQ(failed, static_cast<int>(damaged.size()));
        // The log names a file only while it is decoded: a kill after the last one accuses none.
        std::string last;
        ReadIniString(log.c_str(), "AddMedia", "FileName", "", last);
        EXPECT_EQ(last, "");
        ASSERT_EQ(library->Save(), 1);
    }
    std::set<std::string> expectedBlack;
    for (const auto& d : damaged)
        expectedBlack.insert(d.first);
    EXPECT_EQ(reports.blackList, expectedBlack);
    EXPECT_EQ(reports.added_.size(), good.size());

    // Loaded again from its files.
    auto library = folders.Make();
    ASSERT_EQ(library->Load(), 1);
    const CMediaTable& table = *library->GetMediaTable();
    const CMediaTree& tree = *library->GetMediaTree();
    ASSERT_EQ(table.GetRecordCount(), static_cast<int>(good.size()));
    EXPECT_EQ(library->GetThumbnailStore()->GetCount(), static_cast<int>(good.size()));
    EXPECT_EQ(CheckMediaTree(tree, true), "");
    const int folderField = g_fieldRoles[kRoleFolderPath];
    std::set<MediaId> seen;
    int faces = 0;
    int scenes = 0;
    for (const SExpected& e : good) {
        SCOPED_TRACE(e.path);
        MediaId id = library->FindMedia(e.path.c_str());
        ASSERT_GE(id, 0);
        EXPECT_TRUE(seen.insert(id).second);
        EXPECT_EQ(reports.added_[e.path].first, id);
        const CMediaRecord* record = table.GetRecord(id);
        EXPECT_EQ(Ticks(record->info.dateTaken), Ticks(e.taken));
        auto thumbnail = library->LoadThumbnail(id);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(std::max(thumbnail->width, thumbnail->height), 96);
        const int folderTag = table.GetValue(id, folderField);
        EXPECT_EQ(TagPath(*library->GetTagTable(), folderField, folderTag), e.folder);
        // The tree groups by folder: the media stands in its folder's node.
        const CMediaTreeNode* node = tree.GetNode(tree.GetNodeOfMedia(id));
        ASSERT_TRUE(node);
        EXPECT_EQ(node->field, folderField);
        EXPECT_EQ(node->tag, folderTag);
        std::string event;
        library->GetFieldText(id, g_fieldRoles[kRoleEvent], 0, event);
        const std::string folderName = fs::path(e.folder).filename().string();
        EXPECT_EQ(event, folderName.find(' ') != std::string::npos ? folderName.substr(folderName.find(' ') + 1) : folderName);
        // Faces were searched in every picture; scenes in those without a face.
        const int faceCount = table.GetValue(id, g_fieldRoles[kRoleFaceCount]);
        const int category = table.GetValue(id, g_fieldRoles[kRolePictureCategory]);
        EXPECT_EQ(reports.added_[e.path].second, faceCount);
        if (e.face) {
            ++faces;
            EXPECT_GE(record->faceIndex, 0);
            EXPECT_GE(faceCount, 1);
            EXPECT_EQ(category, faceCount == 1 ? eCategoryOneFace : eCategoryFaces);
            EXPECT_TRUE(library->GetFaceImage(id) || faceCount > 1);
        } else {
            EXPECT_EQ(record->faceIndex, -2);
            EXPECT_EQ(faceCount, 0);
            EXPECT_TRUE(category == CMediaRecord::kNoValue || (category >= eCategoryRoom && category <= eCategoryFlower))
                << category;
            scenes += category != CMediaRecord::kNoValue ? 1 : 0;
        }
    }
    EXPECT_EQ(faces, 8);
    EXPECT_GT(scenes, 0);

    // The same folder again, the black-listed files left out as the scan leaves them: nothing new.
    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    for (const std::string& path : files)
        if (!reports.blackList.count(path)) {
            EXPECT_EQ(library->AddMedia(path.c_str(), nullptr, 0, 0, 1, 127, 0, nullptr), library->FindMedia(path.c_str()));
        }
    library->EndImportSession();
    EXPECT_EQ(table.GetRecordCount(), static_cast<int>(good.size()));
    EXPECT_EQ(CheckMediaTree(tree, true), "");
}
