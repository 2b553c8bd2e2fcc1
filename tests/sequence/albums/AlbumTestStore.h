#pragma once

// An album store written as the album tool writes it, for the album and album view tests.

#include "Main/core/image/RasterImage.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/albums/ResourceAlbum.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// A store of `count` entries "Entry <i>", each with id 100 + i and a picture of grey level i.
inline void WriteStore(const std::string& path, int count)
{
    CThumbnailStore store(path.c_str(), false, true, kAlbumStorePageBits, false);
    for (int i = 0; i < count; ++i) {
        CResourceAlbumItem item;
        item.picture = CRasterImage::CreateFilled(66, 50, 24, nullptr);
        std::memset(static_cast<CRasterImage*>(item.picture.get())->pixels, i, static_cast<std::size_t>(item.picture->pitch) * 50);
        std::snprintf(item.name, sizeof item.name, "Entry %d", i);
        item.storedIndex = 100 + i;
        ASSERT_EQ(store.Add(&item), i);
    }
    ASSERT_EQ(store.Flush(), 1);
}

// The entries the album holds selected.
inline std::vector<int> Selected(const CResourceAlbum& album)
{
    std::vector<int> out;
    for (int i = 0; i < album.GetCount(); ++i)
        if (album.IsSelected(i) == 1)
            out.push_back(i);
    return out;
}
