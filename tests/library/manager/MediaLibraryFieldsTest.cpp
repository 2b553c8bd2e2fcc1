#include "Main/core/image/ImageBase.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/items/ImageItem.h"
#include "Main/library/items/MusicItem.h"
#include "Main/library/metadata/ExifInfo.h"
#include "Main/library/scenes/SceneManager.h"
#include "Platform/base/LanguageTexts.h"
#include "tests/library/LibraryFixture.h"
#include "tests/library/TestPictures.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

namespace {

using namespace library_fixture;

std::unique_ptr<CMediaLibrary> LoadedLibrary(const CLibraryFolders& folders, LanguageModule* resource = nullptr)
{
    auto library = std::make_unique<CMediaLibrary>(resource, folders.Database().c_str(), folders.Config().c_str());
    CopyFileIfMissing(library->GetTagTable(), folders.TemplatePath().c_str());
    EXPECT_EQ(library->Load(), 1);
    return library;
}

// The name of the media's tag in the field of the role; empty for none.
std::string RoleText(CMediaLibrary& library, MediaId id, int role)
{
    std::string text;
    library.GetFieldText(id, g_fieldRoles[static_cast<std::size_t>(role)], 0, text);
    return text;
}

// A picture item of a small JPEG, tagged by exiftool when arguments are given, with its EXIF block.
std::unique_ptr<CImageItem> PictureItem(const CLibraryFolders& folders, const std::string& name,
                                        const std::string& arguments)
{
    std::string path = folders.root.Path(name);
    auto picture = MakeGradient(16, 16);
    EXPECT_TRUE(WriteJpegFile(path, picture.get()));
    if (!arguments.empty()) {
        EXPECT_TRUE(TagWithExiftool(path, arguments)) << arguments;
    }
    auto item = std::make_unique<CImageItem>(path.c_str());
    item->exif = CExifInfo::Load(path.c_str(), nullptr);
    return item;
}

} // namespace

// The date taken: the earlier of a set creation time and the modification time; an EXIF date of
// 1900-2099 replaces a later date, and always an unset (zero) one; midnight on the first of a
// month is a date like any other.
TEST(MediaLibraryFields, DateTakenFromFileTimesAndExif)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    const FILETIME zero{};
    struct SCase
    {
        const char* name;
        FILETIME created;
        FILETIME modified;
        const char* exifDate; // exiftool's form, or null for no EXIF date
        FILETIME expected;
    };
    const SCase cases[] = {
        {"both times unset, EXIF date", zero, zero, "2004:05:12 10:00:00", Date(2004, 5, 12, 10)},
        {"both times unset, no EXIF date", zero, zero, nullptr, zero},
        {"created after modified", Date(2005, 1, 1), Date(2004, 1, 1), nullptr, Date(2004, 1, 1)},
        {"created before modified", Date(2003, 1, 1), Date(2004, 1, 1), nullptr, Date(2003, 1, 1)},
        {"modification unset", Date(2003, 1, 1), zero, nullptr, Date(2003, 1, 1)},
        {"EXIF before 1900 ignored", Date(2005, 1, 1), Date(2004, 1, 1), "1899:01:01 00:00:00", Date(2004, 1, 1)},
        {"earlier EXIF date", Date(2003, 1, 1), Date(2004, 1, 1), "2002:07:04 08:00:00", Date(2002, 7, 4, 8)},
        {"later EXIF date ignored", Date(2003, 1, 1), Date(2004, 1, 1), "2006:01:01 00:00:00", Date(2003, 1, 1)},
        {"midnight on the first", Date(2006, 1, 1), Date(2004, 5, 1, 0), nullptr, Date(2004, 5, 1, 0)},
    };
    std::map<std::string, std::unique_ptr<CImageItem>> items;
    int n = 0;
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string arguments = c.exifDate ? std::string("-DateTimeOriginal='") + c.exifDate + "'" : "";
        auto item = PictureItem(folders, "date" + std::to_string(n++) + ".jpg", arguments);
        CMediaFileInfo info(item->fileInfo.path.c_str());
        info.creationTime = c.created;
        info.modificationTime = c.modified;
        MediaId id = library->GetMediaTable()->AddRecord(nullptr, 0, info);
        library->SetDateAndExifFields(id, item.get());
        EXPECT_EQ(Ticks(library->GetMediaTable()->GetFileInfo(id)->dateTaken), Ticks(c.expected));
        EXPECT_EQ(Ticks(item->fileInfo.dateTaken), Ticks(c.expected));
    }
}

// Camera values come from EXIF (a picture without camera data gets "Unknown camera"); the Windows
// text tags become the title and the subject only with the option's bit 0.
TEST(MediaLibraryFields, CameraValuesAndWindowsTexts)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    auto plain = PictureItem(folders, "plain.jpg", "-DateTimeOriginal='2004:05:12 10:00:00'");
    auto tagged = PictureItem(folders, "tagged.jpg", "-Make=ACME -Model='ACME Z1' -FNumber=2.8 -XPTitle=Sea -XPSubject=Waves");
    MediaId a = AddRecord(*library, plain->fileInfo.path);
    MediaId b = AddRecord(*library, tagged->fileInfo.path);
    library->SetDateAndExifFields(a, plain.get());
    library->SetDateAndExifFields(b, tagged.get());
    EXPECT_EQ(RoleText(*library, a, kRoleCamera), "Unknown camera");
    EXPECT_EQ(RoleText(*library, b, kRoleCamera), "ACME Z1");
    EXPECT_EQ(RoleText(*library, b, kRoleFNumber).find("2.8") != std::string::npos, true) << RoleText(*library, b, kRoleFNumber);
    EXPECT_EQ(RoleText(*library, b, kRoleSubject), "");
    EXPECT_FALSE(library->GetMediaTable()->GetFileInfo(b)->title);

    library->SetMetaDataOptions(library->GetMetaDataOptions() | CMediaLibrary::eMetaExifTexts);
    library->SetDateAndExifFields(b, tagged.get());
    EXPECT_EQ(RoleText(*library, b, kRoleSubject), "Waves");
    EXPECT_EQ(library->GetMediaTable()->GetFileInfo(b)->title, std::optional<std::string>("Sea"));
    // The camera tag is found again, not added twice.
    EXPECT_EQ(library->GetTagTable()->GetField(10)->GetTagCount(), 2);
}

// The type tag: the template's first two types of each category by position, the other known
// formats by name under their category, nothing for unknown codes; storing again changes only the
// four template types.
TEST(MediaLibraryFields, TypeTags)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    MediaId id = AddRecord(*library, "/p/a.x");
    CImageItem item("/p/a.x");
    struct SCase
    {
        int format;
        const char* name; // null for no type
        int parent;
    };
    const SCase cases[] = {{0x0001, "JPEG", 0}, {0x0000, "BMP", 0}, {0x0011, "PNG", 0}, {0x0101, "AVI", 1},
                           {0x0102, "WMV", 1},  {0x0201, "MP3", 2}, {0x0202, "WMA", 2}, {0x0006, nullptr, -1},
                           {-1, nullptr, -1},   {0xFFFF, nullptr, -1}};
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.format);
        item.format = c.format;
        library->SetTypeTag(id, &item);
        int tag = -1;
        std::string text;
        int has = library->GetFieldText(id, 0, 0, text, &tag);
        if (!c.name) {
            EXPECT_EQ(has, 0);
            continue;
        }
        EXPECT_EQ(text, c.name);
        EXPECT_EQ(library->GetTagTable()->GetTagParent(0, tag), c.parent);
    }
    int pngTags = library->GetTagTable()->GetField(0)->GetTagCount();
    item.format = 0x0011;
    library->SetTypeTag(id, &item);
    EXPECT_EQ(library->GetTagTable()->GetField(0)->GetTagCount(), pngTags);

    library->SetTypeTagForFormat(0x0100, id);
    EXPECT_EQ(RoleText(*library, id, kRoleMediaType), "MPEG");
    library->SetTypeTagForFormat(0x0011, id);
    EXPECT_EQ(RoleText(*library, id, kRoleMediaType), "MPEG");
}

// The event of a folder: the text after a leading date, else the whole folder name.
TEST(MediaLibraryFields, EventFromTheFolderName)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    const std::pair<const char*, const char*> cases[] = {
        {"/p/2004-05-12 Birthday", "Birthday"}, {"/p/2004-05-12", "2004-05-12"}, {"/p/2004 Trip", "2004 Trip"},
        {"/d/2004_07_01 Beach", "Beach"},       {"/p/1899-01-01 Old", "1899-01-01 Old"},
        {"/p/Garden", "Garden"},                {"/p/2004-05-12 birthday", "Birthday"},
    };
    for (const auto& [folder, event] : cases) {
        SCOPED_TRACE(folder);
        int tag = library->GetEventTag(folder);
        EXPECT_STREQ(library->GetTagTable()->GetTagName(8, tag), event);
        EXPECT_EQ(library->GetTagTable()->GetTagParent(8, tag), CTagTable::kNone);
    }
}

// Folder tags nest by shared roots: the first file gets its whole folder as one top-level tag;
// a file of a sibling folder adds the shared root, moves the first tag under it (the tree must be
// regrouped) and gets its own child; a second file of one folder shares its tag.
TEST(MediaLibraryFields, FolderTagsShareRoots)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    const CTagTable& tags = *library->GetTagTable();
    auto add = [&](const char* path) {
        MediaId id = AddRecord(*library, path);
        library->SetFolderFields(id, path, 1);
        return id;
    };
    MediaId a = add("/Photos/2004/a.jpg");
    int first = library->GetMediaTable()->GetValue(a, kRoleFolderPath);
    EXPECT_STREQ(tags.GetTagName(kRoleFolderPath, first), "/Photos/2004");
    EXPECT_EQ(library->GetTreeRebuildFlag(), 0);
    EXPECT_EQ(RoleText(*library, a, kRoleEvent), "2004");

    MediaId b = add("/Photos/2005/b.jpg");
    int second = library->GetMediaTable()->GetValue(b, kRoleFolderPath);
    int root = tags.GetTagParent(kRoleFolderPath, second);
    EXPECT_STREQ(tags.GetTagName(kRoleFolderPath, root), "/Photos");
    EXPECT_STREQ(tags.GetTagName(kRoleFolderPath, second), "2005");
    EXPECT_EQ(tags.GetTagParent(kRoleFolderPath, first), root);
    EXPECT_STREQ(tags.GetTagName(kRoleFolderPath, first), "2004");
    EXPECT_EQ(library->GetTreeRebuildFlag(), 1);

    MediaId c = add("/Photos/2005/c.jpg");
    EXPECT_EQ(library->GetMediaTable()->GetValue(c, kRoleFolderPath), second);
    EXPECT_EQ(library->GetTagTable()->GetField(kRoleFolderPath)->GetTagCount(), 3);
}

// Music tags go to the artist, album and genre fields; a year of 1700-2099 replaces the year of
// the date taken, another one does not.
TEST(MediaLibraryFields, MusicAndYear)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    for (const auto& [yearText, expected] : {std::pair{"1999", "1999"}, std::pair{"1650", "2004"}}) {
        SCOPED_TRACE(yearText);
        CMusicItem song("/m/song.mp3");
        song.fileInfo.dateTaken = Date(2004, 5, 12);
        song.artist = "Ann";
        song.album = "Songs";
        song.genre = "Folk";
        song.year = yearText;
        MediaId id = AddRecord(*library, "/m/song.mp3", eMediaMusic);
        library->SetYearTag(id, &song);
        library->SetMusicFields(id, &song);
        EXPECT_EQ(RoleText(*library, id, kRoleAuthor), "Ann");
        EXPECT_EQ(RoleText(*library, id, kRoleAlbum), "Songs");
        EXPECT_EQ(RoleText(*library, id, kRoleGenre), "Folk");
        EXPECT_EQ(RoleText(*library, id, kRoleYear), expected);
    }
    // A media without a date gets no year.
    CImageItem undated("/p/x.jpg");
    MediaId id = AddRecord(*library, "/p/x.jpg");
    library->SetYearTag(id, &undated);
    EXPECT_EQ(RoleText(*library, id, kRoleYear), "");
}

// Title from the file name (option bit 3) only when the record has none; the import time tag is
// the current minute, taken anew outside a batch; one disc label tag per label, case ignored.
TEST(MediaLibraryFields, TitleImportTimeAndDiscLabel)
{
    CLibraryFolders folders;
    auto library = LoadedLibrary(folders);
    MediaId a = AddRecord(*library, "/p/Sea side.jpg");
    MediaId b = AddRecord(*library, "/p/b.jpg");
    library->GetMediaTable()->GetFileInfo(b)->title = "Kept";
    library->SetTitleFromFileName(a);
    library->SetTitleFromFileName(b);
    EXPECT_EQ(library->GetMediaTable()->GetFileInfo(a)->title, std::optional<std::string>("Sea side"));
    EXPECT_EQ(library->GetMediaTable()->GetFileInfo(b)->title, std::optional<std::string>("Kept"));

    library->SetImportTimeTag(a, 0);
    std::string stamp = RoleText(*library, a, kRoleImportTime);
    ASSERT_EQ(stamp.size(), 16u) << stamp;
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[13], ':');
    library->SetImportTimeTagValue(-1);
    library->SetImportTimeTag(b, 1);
    EXPECT_EQ(RoleText(*library, b, kRoleImportTime), "");

    library->SetDiscLabelTag(a, "HOLIDAY");
    library->SetDiscLabelTag(b, "holiday");
    EXPECT_EQ(library->GetMediaTable()->GetValue(a, 16), library->GetMediaTable()->GetValue(b, 16));
    EXPECT_EQ(RoleText(*library, b, kRoleDiscLabel), "HOLIDAY");
}

// Field texts: a user field without a value has no text; a tag gives its name and id; built-in
// fields their property text (a scene's its video's); a scene's start and length have their own
// texts, the length in minutes and seconds with the module's words.
TEST(MediaLibraryFields, FieldTexts)
{
    CLibraryFolders folders;
    std::string error;
    LanguageModule* module =
        LoadLanguageModuleFromText("[Strings]\n12183 = Length\n12187 = min\n12188 = sec\n", "test", &error);
    ASSERT_NE(module, nullptr) << error;
    auto library = LoadedLibrary(folders, module);
    MediaId video = AddRecord(*library, "/v/clip.mpg", eMediaVideo);
    std::string text = "stale";
    int tag = -5;
    EXPECT_EQ(library->GetFieldText(video, 3, 0, text, &tag), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(tag, -5);
    int added = library->GetTagTable()->AddTag(3, CTagTable::kNone, -1, "Holiday");
    SetValue(*library, video, 3, added);
    EXPECT_EQ(library->GetFieldText(video, 3, 0, text, &tag), 1);
    EXPECT_EQ(text, "Holiday");
    EXPECT_EQ(tag, added);
    EXPECT_EQ(library->GetFieldText(video, kPropertyFileName, 0, text), 1);
    EXPECT_EQ(text, "clip.mpg");
    EXPECT_EQ(library->GetFieldText(video + 1, kPropertyFileName, 0, text), 0);

    CSceneManager& scenes = *library->GetSceneManager(0);
    scenes.OpenMedia(video);
    const std::pair<int, int> spans[] = {{3723000, 75000}, {0, 3700000}, {1000, 1}};
    for (const auto& [start, length] : spans) {
        CVideoScene scene(start, length, nullptr);
        scenes.AddScene(-1, scene);
    }
    struct SCase
    {
        int scene;
        int field;
        int flag;
        const char* expected;
    };
    const SCase cases[] = {
        {0, kPropertyTaken, 0, "01:02:03"},         {0, kPropertyLength, 0, "75 sec"},
        {1, kPropertyLength, 0, "61 min 40 sec"},  {2, kPropertyLength, 0, "1 sec"},
        {0, kPropertyLength, 1, "Length:  75 sec"}, {0, kPropertyFileName, 0, "clip.mpg"},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(library->GetFieldText(MakeVideoSceneId(video, c.scene), c.field, c.flag, text), 1);
        EXPECT_EQ(text, c.expected);
    }
    library.reset();
    FreeLanguageModule(module);
}
