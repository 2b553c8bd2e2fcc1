#include "Main/publish/web/WebAlbumMaker.h"

#include "Main/core/image/ImageBase.h"
#include "Main/pages/AlbumPageList.h"
#include "Main/pages/PageLayout.h"
#include "Main/publish/web/WebAlbumFrames.h"
#include "Main/publish/web/WebAlbumPages.h"
#include "Main/publish/web/WebPageText.h"

#include <cstdio>

std::unique_ptr<CWebAlbumWriter> CreateWebAlbumWriter(const CWebTheme& theme)
{
    std::unique_ptr<CWebAlbumWriter> writer;
    if (theme.type < 2)
        writer = std::make_unique<CWebAlbumPages>();
    else
        writer = std::make_unique<CWebAlbumFrames>();
    writer->SetOptions(theme);
    return writer;
}

int FillWebAlbum(CWebAlbumWriter* writer, const CAlbumPageList& pages, int pageWidth, int pageHeight,
                 const SWebAlbumSources& sources)
{
    writer->SetPageCount(pages.GetSize());
    int r = 0;
    for (int p = 0; p < pages.GetSize(); ++p) {
        const CPageLayout* original = pages.GetPage(p);
        if (!original)
            continue;
        CPageLayout page(*original);
        const double scale = page.width > 0 ? static_cast<double>(pageWidth) / page.width : 1.0;
        page.Scale(scale, 0);
        page.width = pageWidth, page.height = pageHeight;
        // The background first: it gives the pictures their size.
        if (p == 0) {
            std::unique_ptr<CImageBase> background = sources.background ? sources.background(page) : nullptr;
            writer->SetBackground(background.get());
            if (page.tmpl) {
                const SPageRect& t = page.tmpl->titleRect;
                writer->SetTitleRect(RECT{static_cast<LONG>(t.left * scale), static_cast<LONG>(t.top * scale),
                                          static_cast<LONG>(t.right * scale), static_cast<LONG>(t.bottom * scale)});
            }
        }
        if (page.items.empty()) {
            auto empty = std::make_unique<CWebAlbumPicture>();
            empty->page = p;
            writer->InsertPicture(std::move(empty), r++);
        }
        for (int i = 0; i < static_cast<int>(page.items.size()); ++i) {
            auto record = std::make_unique<CWebAlbumPicture>();
            record->page = p;
            record->mediaId = page.items[static_cast<std::size_t>(i)]->mediaId;
            if (!sources.describeItem || !sources.describeItem(page, i, record.get()) || record->path.empty())
                continue;
            for (SWebCaption& caption : record->captions)
                caption.text = FitCaption(caption.text);
            const SPageRect box = page.items[static_cast<std::size_t>(i)]->GetPictureRect();
            record->rect = RECT{box.left, box.top, box.right, box.bottom};
            record->thumbBoxWidth = box.Width();
            record->thumbBoxHeight = box.Height();
            char name[32];
            std::snprintf(name, sizeof name, "Thumb%d.jpg", r);
            record->thumbnail = name;
            writer->InsertPicture(std::move(record), r++);
        }
        if (sources.pageDone)
            sources.pageDone();
    }
    return r;
}
