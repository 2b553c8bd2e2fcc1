#include "tests/fuzz/FuzzTargets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Feeds every file of a corpus folder to the entry point; a broken property aborts the test.
int Replay(const char* folder, int (*entry)(const std::uint8_t*, std::size_t))
{
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::directory_iterator(std::filesystem::path(TAVELOR_FUZZ_CORPUS) / folder))
        if (item.is_regular_file())
            files.push_back(item.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file, std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(entry(bytes.data(), bytes.size()), 0);
    }
    return static_cast<int>(files.size());
}

} // namespace

// The settings parser keeps its properties on every input the fuzzer kept.
TEST(FuzzReplay, Profile)
{
    EXPECT_GT(Replay("profile", &FuzzProfile), 0);
}

// The typed settings values keep their rules on every input the fuzzer kept.
TEST(FuzzReplay, IniValues)
{
    EXPECT_GT(Replay("ini_values", &FuzzIniValues), 0);
}

// The language module reader keeps its properties on every input the fuzzer kept.
TEST(FuzzReplay, LanguageModule)
{
    EXPECT_GT(Replay("language_module", &FuzzLanguageModule), 0);
}

// The skin layout reader keeps its properties on every input the fuzzer kept.
TEST(FuzzReplay, SkinLayout)
{
    EXPECT_GT(Replay("skin_layout", &FuzzSkinLayout), 0);
}

// The image record reader keeps its properties on every input the fuzzer kept.
TEST(FuzzReplay, ImageRecord)
{
    EXPECT_GT(Replay("image_record", &FuzzImageRecord), 0);
}

// The picture readers keep their properties on every input the fuzzer kept.
TEST(FuzzReplay, Pictures)
{
    EXPECT_GT(Replay("bmp", &FuzzBmp), 0);
    EXPECT_GT(Replay("tga", &FuzzTga), 0);
    EXPECT_GT(Replay("pcx", &FuzzPcx), 0);
    EXPECT_GT(Replay("jpeg", &FuzzJpeg), 0);
    EXPECT_GT(Replay("png", &FuzzPng), 0);
    EXPECT_GT(Replay("gif", &FuzzGif), 0);
    EXPECT_GT(Replay("tiff", &FuzzTiff), 0);
    EXPECT_GT(Replay("wmf", &FuzzWmf), 0);
    EXPECT_GT(Replay("emf", &FuzzEmf), 0);
}

// The media library's readers keep their properties on every input the fuzzer kept.
TEST(FuzzReplay, Library)
{
    EXPECT_GT(Replay("thumbnail_page", &FuzzThumbnailPage), 0);
    EXPECT_GT(Replay("thumbnail_count", &FuzzThumbnailCount), 0);
    EXPECT_GT(Replay("age_list", &FuzzAgeList), 0);
    EXPECT_GT(Replay("iptc", &FuzzIptc), 0);
    EXPECT_GT(Replay("media_file_info", &FuzzMediaFileInfo), 0);
    EXPECT_GT(Replay("exif", &FuzzExif), 0);
    EXPECT_GT(Replay("jpeg_image_record", &FuzzJpegImageRecord), 0);
    EXPECT_GT(Replay("face_record", &FuzzFaceRecord), 0);
    EXPECT_GT(Replay("thumbnail_histogram", &FuzzThumbnailHistogram), 0);
}

// The media table and the tag table keep their properties on every input the fuzzer kept.
TEST(FuzzReplay, Tables)
{
    EXPECT_GT(Replay("media_table", &FuzzMediaTable), 0);
    EXPECT_GT(Replay("tag_table", &FuzzTagTable), 0);
}

// The icon-set reader keeps its properties on every input the fuzzer kept.
TEST(FuzzReplay, IconSet)
{
    EXPECT_GT(Replay("icon_set", &FuzzIconSet), 0);
}

// The readers of face-search levels, Fisher-face models and scene models keep their properties on
// every input the fuzzer kept.
TEST(FuzzReplay, RecognitionModels)
{
    EXPECT_GT(Replay("face_level", &FuzzFaceLevel), 0);
    EXPECT_GT(Replay("fisher_model", &FuzzFisherModel), 0);
    EXPECT_GT(Replay("scene_model", &FuzzSceneModel), 0);
}

// The music tag readers and the scene index reader keep their properties on every input the fuzzer
// kept.
TEST(FuzzReplay, MediaItems)
{
    EXPECT_GT(Replay("id3", &FuzzId3), 0);
    EXPECT_GT(Replay("asf", &FuzzAsf), 0);
    EXPECT_GT(Replay("scene_index", &FuzzSceneIndex), 0);
}

// The media tree's files keep their properties on every input the fuzzer kept.
TEST(FuzzReplay, MediaTree)
{
    EXPECT_GT(Replay("media_tree", &FuzzMediaTree), 0);
    EXPECT_GT(Replay("active_album", &FuzzActiveAlbum), 0);
    EXPECT_GT(Replay("collection", &FuzzCollection), 0);
}

// The library manager's load keeps the database usable and loses no file on every input the fuzzer
// kept.
TEST(FuzzReplay, LibraryLoad)
{
    EXPECT_GT(Replay("library_load", &FuzzLibraryLoad), 0);
}

// The directory watcher's change-record walk stays within every read the fuzzer kept.
TEST(FuzzReplay, ChangeRecords)
{
    EXPECT_GT(Replay("change_records", &FuzzChangeRecords), 0);
}

// Every frame of the video files kept (odd sizes, headers that differ from their frames) lands
// inside the picture it is read into, and the grabber's thumbnail path survives each file.
TEST(FuzzReplay, VideoFile)
{
    EXPECT_GT(Replay("video_file", &FuzzVideoFile), 0);
}
