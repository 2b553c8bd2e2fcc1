#include "Main/core/image/ImageBase.h"
#include "Main/library/database/MediaRecord.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/manager/ImportReports.h"
#include "Main/library/scenes/SceneManager.h"
#include "Main/library/scenes/VideoScene.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/library/tree/MediaCell.h"
#include "Main/library/tree/MediaTreeCallbacks.h"
#include "Platform/base/NamedMutex.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"
#include "tests/support/MediaTreeCheck.h"
#include "tests/support/OrientedJpeg.h"
#include "tests/support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace library_fixture;

std::string RoleText(CMediaLibrary& library, MediaId id, int role)
{
    std::string text;
    library.GetFieldText(id, g_fieldRoles[static_cast<std::size_t>(role)], 0, text);
    return text;
}

// A JPEG of a gradient at the path below the test's folder (folders made), with an EXIF date.
std::string Jpeg(const CLibraryFolders& folders, const std::string& relative, int width, int height,
                 const char* exifDate = nullptr)
{
    std::string path = folders.root.Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    auto picture = MakeGradient(width, height);
    EXPECT_TRUE(WriteJpegFile(path, picture.get()));
    if (exifDate) {
        EXPECT_TRUE(TagWithExiftool(path, std::string("-DateTimeOriginal='") + exifDate + "'"));
    }
    return path;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

class CReports : public IImportReports
{
public:
    int ReportLibraryProgress(int done, int count, int total, const CImageBase* picture, const char* text,
                              int added) override
    {
        EXPECT_EQ(total, 0);
        EXPECT_TRUE(picture);
        EXPECT_GT(count, 0);
        ids.push_back(done);
        paths.emplace_back(text);
        faces.push_back(added);
        return 1;
    }
    void ImportFailed(const char* path) override { failed.emplace_back(path); }

    std::vector<int> ids;
    std::vector<std::string> paths;
    std::vector<int> faces;
    std::vector<std::string> failed;
};

// Counts the tree's reorderings: children ordered, or levels regrouped.
class CSortCounter : public IMediaTreeCallbacks
{
public:
    bool GetNodeText(const CMediaTreeNode&, std::string&) override { return false; }
    void OnTreeRefresh(int reset) override { sorted += reset; }
    void OnNodeShown(int) override {}
    void OnChildrenSorted(int) override { ++sorted; }
    int sorted = 0;
};

// The media in the tree's chain, in order.
std::vector<int> Chain(const CMediaLibrary& library)
{
    std::vector<int> ids;
    for (const MediaCell* c = library.GetMediaTree()->GetChainHead(); c && ids.size() < 10000; c = c->next)
        ids.push_back(c->id);
    return ids;
}

MediaId Add(CMediaLibrary& library, const std::string& path, int limits = 0)
{
    return library.AddMedia(path.c_str(), nullptr, 0, 0, limits, 0, 0, nullptr);
}

} // namespace

// A picture becomes one media with its thumbnail, its EXIF date, its folder, the event of a dated
// folder, its type and the import time, and stands in the tree; the same path added again answers
// the same media without reading the file, and a batch that selects marks it selected.
TEST(MediaLibraryMedia, AddsAPictureWithItsValues)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    CReports reports;
    library->SetImportReports(&reports);
    const std::string path = Jpeg(folders, "photos/2004-05-12 Beach/a.jpg", 640, 480, "2003:04:05 06:07:08");
    MediaId id = Add(*library, path);
    ASSERT_GE(id, 0);
    EXPECT_TRUE(library->IsDirty());
    const CMediaRecord* record = library->GetMediaTable()->GetRecord(id);
    ASSERT_TRUE(record);
    EXPECT_GE(record->thumbnailIndex, 0);
    EXPECT_EQ(record->info.width, 640);
    EXPECT_EQ(record->info.height, 480);
    EXPECT_EQ(Ticks(record->info.dateTaken), Ticks(Date(2003, 4, 5, 6)) + 7 * 600000000ull + 8 * 10000000ull);
    EXPECT_EQ(RoleText(*library, id, kRoleEvent), "Beach");
    EXPECT_EQ(RoleText(*library, id, kRoleMediaType), "JPEG");
    EXPECT_FALSE(RoleText(*library, id, kRoleImportTime).empty());
    EXPECT_FALSE(RoleText(*library, id, kRoleFolderPath).empty());
    EXPECT_EQ(record->faceIndex, -1);
    auto thumbnail = library->LoadThumbnail(id);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 96);
    EXPECT_EQ(thumbnail->height, 72);
    EXPECT_EQ(Chain(*library), std::vector<int>{id});
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
    EXPECT_EQ(reports.ids, std::vector<int>{id});
    EXPECT_EQ(reports.faces, std::vector<int>{-1});
    EXPECT_TRUE(reports.failed.empty());

    std::filesystem::remove(path);
    EXPECT_EQ(Add(*library, path), id);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_EQ(library->GetMediaTable()->GetSelected(id), 0);
    library->BeginImportSession(nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(Add(*library, path), id);
    EXPECT_EQ(library->GetMediaTable()->GetSelected(id), 1);
    library->EndImportSession();
    EXPECT_EQ(reports.ids.size(), 1u);
}

// With a preview size the picture is kept as the large thumbnail (the small one still fits 96 x 96),
// and the file counts as on a removable disc, with the disc's label.
TEST(MediaLibraryMedia, PreviewSizeKeepsALargeThumbnail)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    const std::string path = Jpeg(folders, "disc/a.jpg", 1600, 1200);
    MediaId id = library->AddMedia(path.c_str(), nullptr, 0, 0, 0, 0, 400, "HOLIDAY");
    ASSERT_GE(id, 0);
    auto small = library->LoadThumbnail(id);
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width, 96);
    auto large = library->GetLargeThumbnail(id, 32);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->width, 400);
    EXPECT_EQ(large->height, 300);
    EXPECT_EQ(large->bpp, 32);
    EXPECT_EQ(library->GetFileStatus(id), 2);
    EXPECT_EQ(RoleText(*library, id, kRoleDiscLabel), "HOLIDAY");
    // A file on a disc keeps what it had: its information is not stored again.
    EXPECT_EQ(library->StoreItemInfo(nullptr, id), 0);
}

// A WAV file of one second of 8 kHz mono silence.
std::string ShortWav()
{
    auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    const std::uint32_t data = 8000 * 2;
    return "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) + le(16000, 4) +
           le(2, 2) + le(16, 2) + "data" + le(data, 4) + std::string(data, '\0');
}

// What cannot be added: a file no item takes (-2) and a damaged file (-1) are reported for the
// black list; a picture below the import limits (-3) and music shorter than them (-4) are not, and
// without limits the picture is added.
TEST(MediaLibraryMedia, FailuresAndLimits)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    CReports reports;
    library->SetImportReports(&reports);
    const std::string good = Jpeg(folders, "in/good.jpg", 640, 480);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string unknown = folders.root.Path("in/notes.xyz");
    const std::string noise = folders.root.Path("in/noise.jpg");
    const std::string empty = folders.root.Path("in/empty.jpg");
    const std::string cut = folders.root.Path("in/cut.jpg");
    WriteBytes(unknown, "text");
    WriteBytes(noise, std::string(3000, '\x5A'));
    WriteBytes(empty, "");
    WriteBytes(cut, bytes.substr(0, 200));
    const std::string small = Jpeg(folders, "in/small.jpg", 200, 150);
    const std::string brief = folders.root.Path("in/brief.wav");
    WriteBytes(brief, ShortWav());
    struct SCase
    {
        const std::string* path;
        int limits;
        MediaId answer;
        bool reported;
    };
    const SCase cases[] = {{&unknown, 1, -2, true}, {&noise, 1, -1, true}, {&empty, 1, -1, true},
                           {&cut, 1, -1, true},     {&small, 1, -3, false}, {&small, 0, 0, false},
                           {&brief, 1, -4, false}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(*c.path + " limits " + std::to_string(c.limits));
        reports.failed.clear();
        MediaId id = Add(*library, *c.path, c.limits);
        if (c.answer < 0) {
            EXPECT_EQ(id, c.answer);
            EXPECT_EQ(library->FindMedia(c.path->c_str()), -1);
        } else {
            EXPECT_GE(id, 0);
        }
        EXPECT_EQ(reports.failed, c.reported ? std::vector<std::string>{*c.path} : std::vector<std::string>{});
    }
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_EQ(library->GetThumbnailStore()->GetCount(), 1);
}

// A WAV of a few hundred bytes whose INFO list names a tag of 1.4 GB: the decoding libraries refuse
// a block that large, so the file comes in as the short sound it is without the memory its header
// asks for. Measured in a child of its own, whose peak resident size is its own.
TEST(MediaLibraryMedia, ASoundWhoseHeaderClaimsGigabytesComesInSmall)
{
    CLibraryFolders folders;
    const std::string path = folders.root.Path("in/claims.wav");
    auto le32 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                           static_cast<char>(v >> 24)};
    };
    // PCM 8 kHz mono 16-bit, 100 samples, then a LIST chunk whose INAM tag claims 0x55555555 bytes.
    const std::string format = std::string("\x01\x00\x01\x00", 4) + le32(8000) + le32(16000) +
                               std::string("\x02\x00\x10\x00", 4);
    const std::string body = "WAVEfmt " + le32(16) + format + "data" + le32(200) + std::string(200, '\0') +
                             "LIST" + le32(0x7FFFFF00) + "INFOINAM" + le32(0x55555555) + std::string(16, 'x');
    WriteBytes(path, "RIFF" + le32(static_cast<std::uint32_t>(body.size())) + body);
    auto library = folders.MakeLoaded();
    // The load's backup runs on a thread: a fork while it holds an allocator lock would leave the
    // child waiting on that lock for ever.
    library->WaitForBackup();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rusage before{}, after{};
        getrusage(RUSAGE_SELF, &before);
        const MediaId id = library->AddMedia(path.c_str(), nullptr, 0, 1, 0, 0, 0, nullptr);
        getrusage(RUSAGE_SELF, &after);
        const long grownKb = after.ru_maxrss - before.ru_maxrss;
        std::fprintf(stderr, "added as %d, peak grew by %ld KB\n", id, grownKb);
        _exit(id < 0 ? 2 : grownKb > 64 * 1024 ? 3 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not added, 3: more than 64 MB taken";
}

// Adding while another thread holds the table lock beyond 5 s answers -1 and leaves no record.
TEST(MediaLibraryMedia, LockHeldElsewhereSkipsTheAdd)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    const std::string path = Jpeg(folders, "in/a.jpg", 640, 480);
    std::atomic<int> state{0};
    std::thread holder([&] {
        CNamedMutexWait lock(library->GetTableMutex(), 5000);
        state = 1;
        while (state != 2)
            std::this_thread::yield();
    });
    while (state != 1)
        std::this_thread::yield();
    EXPECT_EQ(Add(*library, path), -1);
    state = 2;
    holder.join();
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
    EXPECT_GE(Add(*library, path), 0);
}

// A batch's media reach the tree when it closes, followed by one ordering of the tree; a batch that
// added nothing orders nothing. A batch still open when the next one begins is closed first, so
// its media are placed too.
TEST(MediaLibraryMedia, BatchesPlaceTheirMediaWhenTheyClose)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    CMediaTree& tree = *library->GetMediaTree();
    CSortCounter counter;
    tree.SetCallbacks(&counter);
    MediaId first = Add(*library, Jpeg(folders, "a/1.jpg", 640, 480));
    library->GroupNodeBy(0, g_fieldRoles[kRoleFolderPath]);

    library->BeginImportSession("Party", nullptr, "Camera", 0);
    EXPECT_EQ(library->IsImportSessionOpen(), 1);
    MediaId b = Add(*library, Jpeg(folders, "b/2.jpg", 640, 480));
    MediaId c = Add(*library, Jpeg(folders, "a/3.jpg", 640, 480));
    EXPECT_EQ(Chain(*library), std::vector<int>{first});
    EXPECT_EQ(RoleText(*library, b, kRoleEvent), "Party");
    EXPECT_EQ(RoleText(*library, c, kRoleImportTag2), "Camera");
    counter.sorted = 0;
    EXPECT_EQ(library->EndImportSession(), WAIT_OBJECT_0);
    EXPECT_EQ(library->IsImportSessionOpen(), 0);
    EXPECT_GT(counter.sorted, 0);
    EXPECT_EQ(CheckMediaTree(tree, true), "");
    EXPECT_EQ(tree.GetNodeOfMedia(c), tree.GetNodeOfMedia(first));
    EXPECT_NE(tree.GetNodeOfMedia(b), tree.GetNodeOfMedia(first));
    EXPECT_EQ(tree.GetNode(tree.GetNodeOfMedia(b))->field, g_fieldRoles[kRoleFolderPath]);

    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    counter.sorted = 0;
    library->EndImportSession();
    EXPECT_EQ(counter.sorted, 0);
    EXPECT_EQ(library->EndImportSession(), 0u);

    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    MediaId d = Add(*library, Jpeg(folders, "a/4.jpg", 640, 480));
    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(tree.GetNodeOfMedia(d), tree.GetNodeOfMedia(first));
    library->EndImportSession();
    EXPECT_EQ(CheckMediaTree(tree, true), "");
    tree.SetCallbacks(nullptr);
}

// A batch open when the library switches databases places its media in the tree it leaves, which
// is saved with them, and adds nothing to the other database.
TEST(MediaLibraryMedia, SwitchingDatabasesClosesTheBatch)
{
    CLibraryFolders folders;
    const std::string other = folders.root.Path("other");
    CreateFolder(other.c_str());
    {
        auto second = folders.Make(other);
        ASSERT_EQ(second->Load(), 1);
        AddRecord(*second, "/second/x.jpg");
        ASSERT_EQ(second->Save(), 1);
    }
    auto library = folders.MakeLoaded();
    MediaId first = Add(*library, Jpeg(folders, "a/1.jpg", 640, 480));
    library->GroupNodeBy(0, g_fieldRoles[kRoleFolderPath]);
    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    MediaId pending = Add(*library, Jpeg(folders, "b/2.jpg", 640, 480));
    ASSERT_EQ(library->OpenDatabase((other + "/Media.hmd").c_str()), 1);
    EXPECT_EQ(library->IsImportSessionOpen(), 0);
    EXPECT_EQ(library->EndImportSession(), 0u);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
    library.reset();

    // The first database's tree file is read as saved: both media, in their folder nodes.
    library = folders.MakeLoaded();
    const CMediaTree& tree = *library->GetMediaTree();
    EXPECT_EQ(CheckMediaTree(tree, true), "");
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 2);
    EXPECT_EQ(tree.GetNode(tree.GetNodeOfMedia(first))->field, g_fieldRoles[kRoleFolderPath]);
    EXPECT_EQ(tree.GetNode(tree.GetNodeOfMedia(pending))->field, g_fieldRoles[kRoleFolderPath]);
    EXPECT_NE(tree.GetNodeOfMedia(pending), tree.GetNodeOfMedia(first));
}

// Removing a media takes its record, thumbnail and cell, and with deleteFile its file to the trash.
// Removing a scene of a video, even with deleteFile, takes only that scene: the video's file stays.
// Removing the video deletes its scene files.
TEST(MediaLibraryMedia, RemovingMediaAndScenes)
{
    CLibraryFolders folders;
    CScopedEnv data("XDG_DATA_HOME", folders.root.Path("home-data").c_str());
    auto library = folders.MakeLoaded();
    const std::string path = Jpeg(folders, "a/1.jpg", 640, 480);
    MediaId picture = Add(*library, path);
    const std::string clip = folders.root.Path("a/clip.mpg");
    WriteBytes(clip, "not really a video");
    MediaId video = AddRecord(*library, clip, eMediaVideo);
    library->GetMediaTree()->AddMediaRange(video, 1, 0);
    CSceneManager& scenes = *library->GetSceneManager(0);
    scenes.OpenMedia(video);
    for (int start : {0, 1000})
        ASSERT_GE(scenes.AddScene(-1, CVideoScene(start, 1000, MakeGradient(32, 24))), 0);

    library->RemoveMedia(MakeVideoSceneId(video, 0), 1, 1);
    EXPECT_TRUE(std::filesystem::exists(clip));
    scenes.OpenMedia(video);
    EXPECT_EQ(scenes.GetSceneCount(-1), 1);
    ASSERT_TRUE(library->GetMediaTable()->GetRecord(video));

    library->RemoveMedia(picture, 1, 1);
    EXPECT_FALSE(library->GetMediaTable()->GetRecord(picture));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::exists(folders.root.Path("home-data/Trash/files/1.jpg")));
    EXPECT_EQ(library->GetThumbnailStore()->GetCount(), 0);
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");

    library->RemoveMedia(video, 1, 0);
    EXPECT_TRUE(std::filesystem::exists(clip));
    char index[32];
    std::snprintf(index, sizeof index, "VideoScene/idx%04d.cfg", video);
    EXPECT_FALSE(std::filesystem::exists(folders.File(index)));
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
}

// A list that names every media empties the library at once (stores, folder tags, tree) and moves
// the files to the trash when asked; a list of as many entries that repeats one media removes only
// what it names.
TEST(MediaLibraryMedia, RemovingEveryMediaAtOnce)
{
    CLibraryFolders folders;
    CScopedEnv data("XDG_DATA_HOME", folders.root.Path("home-data").c_str());
    auto library = folders.MakeLoaded();
    std::vector<std::string> paths;
    std::vector<MediaId> ids;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(Jpeg(folders, "a/" + std::to_string(i) + ".jpg", 640, 480));
        ids.push_back(Add(*library, paths.back()));
    }
    const std::vector<MediaId> repeated = {ids[0], ids[0], ids[1]};
    library->RemoveMediaList(repeated.data(), 3, 0, nullptr);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_TRUE(library->GetMediaTable()->GetRecord(ids[2]));
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
    EXPECT_FALSE(library->IsDirty());

    ids = {ids[2], Add(*library, paths[0])};
    ASSERT_EQ(library->GetMediaTable()->GetRecordCount(), 2);
    ASSERT_GE(library->GetTagTable()->GetField(g_fieldRoles[kRoleFolderPath])->GetTagCount(), 1);
    library->RemoveMediaList(ids.data(), 2, 1, nullptr);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 0);
    EXPECT_EQ(library->GetThumbnailStore()->GetCount(), 0);
    EXPECT_EQ(library->GetTagTable()->GetField(g_fieldRoles[kRoleFolderPath])->GetTagCount(), 0);
    EXPECT_EQ(library->GetMediaTree()->GetRoot()->count, 0);
    EXPECT_FALSE(std::filesystem::exists(paths[0]));
    EXPECT_FALSE(std::filesystem::exists(paths[2]));
    EXPECT_TRUE(std::filesystem::exists(paths[1]));
    EXPECT_TRUE(std::filesystem::exists(folders.root.Path("home-data/Trash/files/0.jpg")));
    EXPECT_FALSE(library->IsDirty());
}

// A renamed folder gives its media the new folder, keeping their sub-folders; a folder's removal
// matches whole path components.
TEST(MediaLibraryMedia, FolderRenameAndRemoval)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    MediaId x = AddRecord(*library, "/p/a/x.jpg");
    MediaId y = AddRecord(*library, "/p/a/sub/y.jpg");
    MediaId z = AddRecord(*library, "/p/ab/z.jpg");
    RebuildTreeFlat(*library);
    ASSERT_EQ(library->Save(), 1);
    library->RemoveFolderMedia("/p/a/", "/q");
    EXPECT_TRUE(library->IsDirty());
    EXPECT_STREQ(library->GetMediaPath(x), "/q/x.jpg");
    EXPECT_STREQ(library->GetMediaPath(y), "/q/sub/y.jpg");
    EXPECT_STREQ(library->GetMediaPath(z), "/p/ab/z.jpg");
    EXPECT_EQ(library->FindMedia("/q/sub/y.jpg"), y);
    EXPECT_EQ(library->FindMedia("/p/a/sub/y.jpg"), -1);
    library->RemoveFolderMedia("/p/a", nullptr);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 3);
    library->RemoveFolderMedia("/q", nullptr);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 1);
    EXPECT_TRUE(library->GetMediaTable()->GetRecord(z));
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");

    // A media whose new path the media table cannot hold stays as it was and is answered; one
    // whose new path is exactly at the limit follows.
    const MediaId v = AddRecord(*library, "/s/v.jpg");
    const MediaId w = AddRecord(*library, "/s/sub/w.jpg");
    RebuildTreeFlat(*library);
    const std::string folder = "/r/" + std::string(CMediaRecord::kMaxStoredPath - std::strlen("/r//v.jpg"), 'n');
    EXPECT_EQ(library->RemoveFolderMedia("/s", folder.c_str()), std::vector<MediaId>{w});
    EXPECT_EQ(library->FindMedia((folder + "/v.jpg").c_str()), v);
    EXPECT_EQ(library->FindMedia("/s/sub/w.jpg"), w);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 3);
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
}

// Items are filled from the library: a scene gives its range and picture; a changed file's
// information and thumbnails are stored again when refreshed.
TEST(MediaLibraryMedia, UpdatingAndRefreshing)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    const std::string clip = folders.root.Path("a/clip.mpg");
    WriteBytes(clip, "video");
    MediaId video = AddRecord(*library, clip, eMediaVideo);
    CSceneManager& scenes = *library->GetSceneManager(0);
    scenes.OpenMedia(video);
    scenes.AddScene(-1, CVideoScene(0, 1500, MakeGradient(32, 24)));
    scenes.AddScene(-1, CVideoScene(1500, 2500, MakeGradient(32, 24)));
    auto item = library->CreateMediaItem(MakeVideoSceneId(video, 1));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->kind, eMediaVideoScene);
    item->fileInfo.rangeStart = item->fileInfo.rangeLength = 0;
    EXPECT_EQ(library->UpdateMedia(item.get(), 1), 1);
    EXPECT_EQ(item->fileInfo.rangeStart, 1500);
    EXPECT_EQ(item->fileInfo.rangeLength, 2500);
    EXPECT_EQ(library->UpdateMedia(item.get(), 0), 1);
    ASSERT_TRUE(item->thumbnail);
    EXPECT_EQ(item->thumbnail->width, 32);
    EXPECT_FALSE(library->CreateMediaItem(MakeVideoSceneId(video, 7)));

    const std::string path = Jpeg(folders, "a/p.jpg", 640, 480);
    MediaId id = Add(*library, path);
    library->GetMediaTable()->GetRecord(id)->faceIndex = 5;
    Jpeg(folders, "a/p.jpg", 480, 640);
    library->RefreshThumbnail(id);
    const CMediaRecord* record = library->GetMediaTable()->GetRecord(id);
    EXPECT_EQ(record->info.width, 480);
    EXPECT_EQ(record->info.height, 640);
    EXPECT_EQ(record->faceIndex, -1);
    auto thumbnail = library->LoadThumbnail(id);
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->width, 72);
    EXPECT_EQ(thumbnail->height, 96);
    auto large = library->GetLargeThumbnail(id, 24);
    ASSERT_TRUE(large);
    EXPECT_EQ(large->height, 512);
}

// A library saved while turned JPEG files were read as stored holds their thumbnails and size on
// their side: the next load makes them again from the file, upright, once; a picture that stands
// as stored keeps its thumbnail; the files are not changed.
TEST(MediaLibraryMedia, LoadMakesSidewaysThumbnailsOfTurnedPicturesUpright)
{
    CLibraryFolders folders;
    const std::string upright = MakeOrientedJpeg(folders.root.Path(), 1);
    const std::string turned = MakeOrientedJpeg(folders.root.Path(), 6);
    const std::string turnedBytes = WholeFileBytes(turned);
    MediaId plain = -1;
    MediaId sideways = -1;
    std::int32_t plainThumbnail = -1;
    {
        auto library = folders.MakeLoaded();
        plain = Add(*library, upright);
        sideways = Add(*library, turned);
        ASSERT_GE(plain, 0);
        ASSERT_GE(sideways, 0);
        // As an older program left them: the stored pixels' size and a thumbnail of that shape.
        CImageItem old(turned.c_str());
        old.mediaId = sideways;
        ASSERT_EQ(old.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
        old.fileInfo.width = kUprightHeight;
        old.fileInfo.height = kUprightWidth;
        old.thumbnail = MakeGradient(72, 96);
        ASSERT_EQ(library->StoreItemInfo(&old, sideways), 1);
        for (MediaId id : {plain, sideways})
            library->GetMediaTable()->GetRecord(id)->flags &= ~CMediaRecord::kUprightFlag;
        plainThumbnail = library->GetMediaTable()->GetRecord(plain)->thumbnailIndex;
        ASSERT_EQ(library->Save(), 1);
    }
    auto library = folders.MakeLoaded();
    const CMediaRecord* record = library->GetMediaTable()->GetRecord(sideways);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->info.width, kUprightWidth);
    EXPECT_EQ(record->info.height, kUprightHeight);
    EXPECT_TRUE(record->flags & CMediaRecord::kUprightFlag);
    std::unique_ptr<CImageBase> thumbnail = library->LoadThumbnail(sideways);
    ExpectUprightQuarters(thumbnail.get());
    EXPECT_EQ(library->GetMediaTable()->GetRecord(plain)->thumbnailIndex, plainThumbnail);
    EXPECT_TRUE(library->GetMediaTable()->GetRecord(plain)->flags & CMediaRecord::kUprightFlag);
    EXPECT_EQ(WholeFileBytes(turned), turnedBytes);
}

// A turned picture whose file is out of reach at the load (a drive not attached) keeps its old
// thumbnail and size and stays to be checked; the first load that reaches it makes them upright.
TEST(MediaLibraryMedia, ATurnedPictureOutOfReachIsMadeUprightAtTheLoadThatReachesIt)
{
    CLibraryFolders folders;
    const std::string turned = MakeOrientedJpeg(folders.root.Path(), 8);
    const std::string away = turned + ".away";
    MediaId id = -1;
    {
        auto library = folders.MakeLoaded();
        id = Add(*library, turned);
        ASSERT_GE(id, 0);
        CImageItem old(turned.c_str());
        old.mediaId = id;
        ASSERT_EQ(old.MakeThumbnail(96, 96, 0, 0, 0, 0), 1);
        old.fileInfo.width = kUprightHeight;
        old.fileInfo.height = kUprightWidth;
        old.thumbnail = MakeGradient(72, 96);
        ASSERT_EQ(library->StoreItemInfo(&old, id), 1);
        library->GetMediaTable()->GetRecord(id)->flags &= ~CMediaRecord::kUprightFlag;
        ASSERT_EQ(library->Save(), 1);
    }
    ASSERT_EQ(std::rename(turned.c_str(), away.c_str()), 0);
    {
        auto library = folders.MakeLoaded();
        const CMediaRecord* record = library->GetMediaTable()->GetRecord(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->info.width, kUprightHeight);
        EXPECT_EQ(record->info.height, kUprightWidth);
        EXPECT_FALSE(record->flags & CMediaRecord::kUprightFlag);
        std::unique_ptr<CImageBase> thumbnail = library->LoadThumbnail(id);
        ASSERT_TRUE(thumbnail);
        EXPECT_EQ(thumbnail->width, 72);
        EXPECT_EQ(thumbnail->height, 96);
    }
    ASSERT_EQ(std::rename(away.c_str(), turned.c_str()), 0);
    auto library = folders.MakeLoaded();
    const CMediaRecord* record = library->GetMediaTable()->GetRecord(id);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->info.width, kUprightWidth);
    EXPECT_EQ(record->info.height, kUprightHeight);
    EXPECT_TRUE(record->flags & CMediaRecord::kUprightFlag);
    std::unique_ptr<CImageBase> thumbnail = library->LoadThumbnail(id);
    ExpectUprightQuarters(thumbnail.get());
}

// Two scan threads adding the same files at once, inside one batch: each file becomes one media,
// and the batch places every one of them.
TEST(MediaLibraryMedia, TwoThreadsAddEachFileOnce)
{
    CLibraryFolders folders;
    auto library = folders.MakeLoaded();
    std::vector<std::string> paths;
    for (int i = 0; i < 40; ++i)
        paths.push_back(Jpeg(folders, "a/" + std::to_string(i) + ".jpg", 400, 300));
    library->BeginImportSession(nullptr, nullptr, nullptr, 0);
    std::vector<MediaId> first(paths.size()), second(paths.size());
    std::thread other([&] {
        for (std::size_t i = paths.size(); i-- > 0;)
            second[i] = Add(*library, paths[i]);
    });
    for (std::size_t i = 0; i < paths.size(); ++i)
        first[i] = Add(*library, paths[i]);
    other.join();
    library->EndImportSession();
    EXPECT_EQ(first, second);
    EXPECT_EQ(library->GetMediaTable()->GetRecordCount(), 40);
    EXPECT_EQ(library->GetThumbnailStore()->GetCount(), 40);
    EXPECT_EQ(CheckMediaTree(*library->GetMediaTree(), true), "");
}
