/*
 * Keeps the list of entries behind an album, and writes entries in the form the store holds. Load
 * makes one entry per store slot; the pictures come in then or later, when PlaceItem lays an entry
 * out. The selection is held twice: as a flag per entry, which decides, and as the range
 * m_selStart/m_selCount, which spans the flagged entries and bounds the search for them. The check
 * marks are separate from it and travel to and from an INI key as positions.
 */
#include "Main/sequence/albums/ResourceAlbum.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/image/ImageRecord.h"
#include "Main/core/io/ByteStream.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Main/sequence/slideshow/SlideshowAlbums.h"
#include "Platform/base/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int CResourceAlbumItem::WriteEntry(CByteStream* stream)
{
    if (!stream)
        return 0;
    if (label[0] != '\0') {
        const std::string path(label, strnlen(label, sizeof label));
        if (GetImageFileType(path.c_str()) < 0)
            return 0;
        // The loaded picture replaces the one the entry had; when loading gives none, the test
        // below stops before anything is written.
        picture = LoadImageFile(path.c_str(), loadWidth, loadHeight, 0, 32, 0);
        std::string stem = path.substr(path.rfind('/') + 1);
        stem = stem.substr(0, stem.rfind('.'));
        const std::size_t underscore = stem.find('_');
        // The split is at the first underscore, so "Fade_In_3" gives the name Fade and the id 0,
        // as atoi finds no digits at "In_3".
        storedIndex = underscore == std::string::npos ? 0 : std::atoi(stem.c_str() + underscore + 1);
        if (nameOverride[0] != '\0')
            stem.assign(nameOverride, strnlen(nameOverride, sizeof nameOverride));
        else if (underscore != std::string::npos)
            stem.resize(underscore);
        std::snprintf(name, sizeof name, "%s", stem.c_str());
    }
    if (!picture)
        return 0; // an entry is read back only with its picture
    int written = WriteImageRecordToStream(picture.get(), stream);
    const std::size_t length = strnlen(name, kNameSize - 1);
    // The stored length counts the closing zero: "Fade" is written as 5, its four letters and the
    // zero.
    written += stream->WriteU16(static_cast<std::uint16_t>(length + 1));
    const char terminated[1] = {'\0'};
    written += stream->Write(name, static_cast<int>(length));
    written += stream->Write(terminated, 1);
    written += stream->WriteI32(storedIndex);
    written += stream->WriteI32(value1);
    written += stream->WriteI32(value2);
    return written;
}

CResourceAlbum::CResourceAlbum(CThumbnailStore* store, int kind) : albumKind(kind), m_store(store)
{
    if (store) {
        pictureMode = 1;
        showLabels = 1;
    }
}

CResourceAlbum::~CResourceAlbum() = default;

int CResourceAlbum::Load(bool withPictures)
{
    m_entries.clear();
    m_selStart = m_selCount = 0;
    if (!m_store)
        return 0;
    const int count = m_store->GetCount();
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<CResourceAlbumItem>();
        // The slot serves as the id until LoadPicture reads the stored one.
        item->storedIndex = i;
        item->slot = i;
        item->albumKind = albumKind;
        item->pictureMode = pictureMode;
        if (withPictures && pictureMode == 1)
            LoadPicture(*item);
        m_entries.push_back(std::move(item));
    }
    m_store->Flush();
    return GetCount();
}

void CResourceAlbum::LoadPicture(CResourceAlbumItem& item)
{
    // An entry that holds its picture is not read again, so a layout can ask for it each time.
    if (!m_store || item.picture)
        return;
    // The store reads the slot into the entry (its id, name and picture); an entry it cannot read
    // keeps its slot as its id.
    if (m_store->Get(item.slot, &item) <= 0)
        item.storedIndex = item.slot;
}

CResourceAlbumItem* CResourceAlbum::GetItem(int i) const
{
    return i >= 0 && i < GetCount() ? m_entries[static_cast<std::size_t>(i)].get() : nullptr;
}

// Pointers to the removed entry die with it, and later entries move down by one. With the range at
// 3 to 5, removing entry 1 moves its start to 2, while removing entry 4 cuts its count to 2.
int CResourceAlbum::RemoveAt(int i)
{
    if (i >= 0 && i < GetCount()) {
        m_entries.erase(m_entries.begin() + i);
        // The selected range keeps covering what it covered.
        if (m_selCount > 0 && i < m_selStart)
            --m_selStart;
        else if (m_selCount > 0 && i < m_selStart + m_selCount)
            --m_selCount;
    }
    return GetCount();
}

int CResourceAlbum::IsSelected(int i) const
{
    const CResourceAlbumItem* item = GetItem(i);
    return item ? (item->selected ? 1 : 0) : 2;
}

void CResourceAlbum::SetSelected(int i, bool on)
{
    if (i < 0) {
        // Walking the range is enough, since SetSelected and SelectAll keep the flags they set
        // inside it.
        for (int k = m_selStart; k < m_selStart + m_selCount; ++k)
            if (CResourceAlbumItem* item = GetItem(k))
                item->selected = 0;
        m_selStart = m_selCount = 0;
        return;
    }
    CResourceAlbumItem* item = GetItem(i);
    if (!item)
        return;
    item->selected = on ? 1 : 0;
    // Switching an entry off does not shrink the range, so the count from GetSelection can exceed
    // the number of selected entries; GetSelectedItems tests the flags for that reason.
    if (!on)
        return;
    if (m_selCount == 0) {
        m_selStart = i;
        m_selCount = 1;
    } else if (i < m_selStart) {
        // The count grows before the start moves, as it needs the old start. From the range 4 to
        // 5, selecting 2 gives start 2 and count 4, and selecting 7 gives start 4 and count 4.
        // Entries swept in between get no flag.
        m_selCount += m_selStart - i;
        m_selStart = i;
    } else if (i >= m_selStart + m_selCount) {
        m_selCount = i - m_selStart + 1;
    }
}

void CResourceAlbum::SelectAll()
{
    for (auto& item : m_entries)
        item->selected = 1;
    m_selStart = 0;
    m_selCount = GetCount();
}

int CResourceAlbum::GetSelection(int* start) const
{
    if (start)
        *start = m_selStart;
    return m_selCount;
}

std::vector<CResourceAlbumItem*> CResourceAlbum::GetSelectedItems() const
{
    std::vector<CResourceAlbumItem*> items;
    for (int i = m_selStart; i < m_selStart + m_selCount; ++i)
        if (CResourceAlbumItem* item = GetItem(i); item && item->selected)
            items.push_back(item);
    return items;
}

void CResourceAlbum::CheckAll()
{
    for (auto& item : m_entries)
        item->checked = 1;
}

void CResourceAlbum::UncheckAll()
{
    for (auto& item : m_entries)
        item->checked = 0;
}

std::vector<CResourceAlbumItem*> CResourceAlbum::GetCheckedItems() const
{
    std::vector<CResourceAlbumItem*> items;
    for (const auto& item : m_entries)
        if (item->checked)
            items.push_back(item.get());
    return items;
}

void CResourceAlbum::ReadChecked(const char* file, const char* section, const char* key)
{
    std::string text;
    GetPrivateProfileString(section, key, "", text, file);
    if (text.size() > 259)
        text.resize(259);
    // This only adds check marks: an entry the list does not name keeps the mark it has.
    for (int n : ParseCommaIntList(text, 99))
        if (CResourceAlbumItem* item = GetItem(n))
            item->checked = 1;
}

void CResourceAlbum::WriteChecked(const char* file, const char* section, const char* key) const
{
    // Positions, as ReadChecked reads them: an album whose ids are not its slots stays right.
    std::vector<int> positions;
    std::size_t length = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (!m_entries[static_cast<std::size_t>(i)]->checked)
            continue;
        // Each position costs its digits and a comma, so 12 takes three characters.
        length += std::to_string(i).size() + 1;
        if (length > 1023)
            break; // the rest does not fit the key's room
        positions.push_back(i);
    }
    WritePrivateProfileString(section, key, FormatCommaIntList(positions).c_str(), file);
}

void CResourceAlbum::LoadPictures()
{
    for (auto& item : m_entries)
        LoadPicture(*item);
}

void CResourceAlbum::ReleasePictures()
{
    // Only pictures that came from the store are dropped, because LoadPicture can fetch those
    // again.
    if (pictureMode != 1)
        return;
    for (auto& item : m_entries)
        item->picture.reset();
}

void CResourceAlbum::SetCellMetrics(int baseUnitX, int baseUnitY)
{
    if (m_store) {
        // Base units of 7 and 13 give a cell 70 wide and 69 high: 13 * 6 / 4 is 19, plus 50.
        // Multiplying first keeps the half line that 6 / 4 alone would lose.
        cellWidth = std::max(66, 10 * baseUnitX);
        cellHeight = baseUnitY * 6 / 4 + 50;
    } else {
        cellWidth = 66;
        cellHeight = 50;
    }
}

void CResourceAlbum::PlaceItem(int i, int x, int y)
{
    CResourceAlbumItem* item = GetItem(i);
    if (!item)
        return;
    // Only entries that get a cell are read here, so an album loaded without pictures fetches them
    // as the user scrolls.
    if (pictureMode == 1)
        LoadPicture(*item);
    item->cellRect = RECT{x, y, x + cellWidth, y + cellHeight};
}
