// A web album made as the workspace's Make makes it, without the window: the photos placed six to
// a page in slots of 200 x 150 on an 800 x 640 page, the pages album of the common buttons, every
// photo decoded once into its 600 x 480 picture and its 200 x 150 thumbnail at quality 75, and the
// pages written. The album goes into <output>/Album.
//
//     bench_web_album <output folder> <WebTemplate folder> <photo> ...

#include "Main/publish/web/WebAlbumPages.h"

#include <cstdio>
#include <memory>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_web_album <output folder> <WebTemplate folder> <photo> ...\n");
        return 2;
    }
    CWebAlbumPages writer;
    CWebTheme theme;
    theme.name = theme.defaultAlbumName = "Album";
    theme.useStandard = 1;
    writer.SetOptions(theme);
    writer.SetOutputFolder(argv[1]);
    writer.SetTemplateFolder(argv[2]);
    writer.SetQuality(75);
    writer.SetTitle("Album", SWebFont{18, 0, "Tahoma"}, 0xFFFFFF);
    if (!writer.PrepareFolders())
        return 1;
    writer.SetBackground(nullptr); // white 800 x 640: pictures of 600 x 480
    const int photos = argc - 3;
    writer.SetPageCount((photos + 5) / 6);
    for (int i = 0; i < photos; ++i) {
        auto record = std::make_unique<CWebAlbumPicture>();
        const int slot = i % 6;
        record->page = i / 6;
        record->mediaId = i;
        record->path = argv[3 + i];
        record->rect = RECT{40 + 240 * (slot % 3), 60 + 240 * (slot / 3), 240 + 240 * (slot % 3), 210 + 240 * (slot / 3)};
        record->thumbBoxWidth = 200, record->thumbBoxHeight = 150;
        record->thumbnail = "Thumb" + std::to_string(i) + ".jpg";
        writer.InsertPicture(std::move(record), i);
    }
    return writer.Run() == eWebAlbumDone ? 0 : 1;
}
