#pragma once

// The resource albums: lists of what the user picks and drops onto a show or a storyboard, here the
// transitions and the picture effects, read from the program's read-only thumbnail stores
// "AlbumRes<n>/TransRes" and "AlbumRes<n>/EffectRes" (each entry a small picture, a name and the
// transition type or effect number). The list keeps a checked flag per entry (the option lists),
// a selected flag and the entry's cell (the album view), and the grid the view lays out. UI
// thread only.

#include "Main/mediafiles/PictureEntry.h"
#include "Main/sequence/albums/AlbumDragBlock.h"
#include "Platform/base/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CThumbnailStore;

// The store folders below the program folder's "AlbumRes<language>".
constexpr const char* kTransitionStoreName = "TransRes";
constexpr const char* kEffectStoreName = "EffectRes";
constexpr int kAlbumStorePageBits = 10;

class CResourceAlbumItem : public CPictureEntry
{
public:
    static constexpr int kPathSize = 260;

    // Writes the entry as the store keeps it: the picture, the name, the id (stored index) and the
    // two values (WriteEntry). The number of bytes written.
    int Save(CByteStream* stream) override { return WriteEntry(stream); }
    // With a picture file in `label` the entry is made of it: the picture loaded at loadWidth x
    // loadHeight (-1: its own size) in 32 bits, the name the file's name without its extension up
    // to its first "_", the id the number after it (0 without one: "Fade_12.png" is Fade, 12), or
    // `nameOverride` as the name when set; a file that is not a picture, or cannot be read, writes
    // nothing. Without a label the entry's own picture, name and id are written. An entry without
    // a picture writes nothing: it could not be read back. The number of bytes written.
    int WriteEntry(CByteStream* stream);

    char label[kPathSize] = {};
    char nameOverride[kPathSize] = {};
    int loadWidth = -1;
    int loadHeight = -1;
    int albumKind = 0;
    int slot = 0;        // the entry's slot in the store (its id is the stored one)
    int pictureMode = 0; // 1 the picture comes from the store, 0 none
    RECT cellRect{};     // the entry's cell in the view, set by the layout
    int selected = 0;
    int checked = 0;
};

class CResourceAlbum
{
public:
    // The store (not owned, may be null: the album stays empty) outlives the album.
    CResourceAlbum(CThumbnailStore* store, int albumKind);
    virtual ~CResourceAlbum();
    CResourceAlbum(const CResourceAlbum&) = delete;
    CResourceAlbum& operator=(const CResourceAlbum&) = delete;

    // One entry per slot of the store, in slot order, id = slot; with pictures each entry is read
    // from the store (its id, name and picture become the stored ones). The count.
    int Load(bool withPictures);

    int GetCount() const { return static_cast<int>(m_entries.size()); }
    CResourceAlbumItem* GetItem(int i) const;
    // Deletes entry i: the new count.
    int RemoveAt(int i);

    // 1 or 0; 2 out of range.
    int IsSelected(int i) const;
    // i < 0 clears every selected entry. Otherwise sets entry i's flag and grows the selected range
    // to hold it.
    void SetSelected(int i, bool on);
    void SelectAll();
    // selCount, with selStart through the argument.
    int GetSelection(int* start) const;
    // The selected entries in album order (what a drag carries); empty when none is.
    std::vector<CResourceAlbumItem*> GetSelectedItems() const;

    void CheckAll();
    void UncheckAll();
    std::vector<CResourceAlbumItem*> GetCheckedItems() const;
    // The checked set as a comma list in an INI key: one number per checked entry, each followed by
    // ","; positions in album order when read (at most 99, from at most 259 characters; positions
    // out of range are ignored), the same positions when written.
    void ReadChecked(const char* file, const char* section, const char* key);
    void WriteChecked(const char* file, const char* section, const char* key) const;

    // Reads the picture of every entry without one from the store, by its slot.
    void LoadPictures();
    // Drops every entry's picture (they come back from the store when placed again).
    void ReleasePictures();

    // The grid: cell sizes from the dialog base units of the view's font.
    void SetCellMetrics(int baseUnitX, int baseUnitY);
    // Entry i's cell at (x, y), its picture loaded when it has none.
    void PlaceItem(int i, int x, int y);

    int firstVisible = 0;
    int visibleCount = 0;
    int visibleRows = 0;
    int columns = 1;
    int cellWidth = 66;
    int cellHeight = 50;
    int pictureWidth = 66;
    int pictureHeight = 50;
    int gapX = 5;
    int gapY = 10;
    int showLabels = 0;
    int pictureMode = 0;
    int albumKind = 0;

private:
    void LoadPicture(CResourceAlbumItem& item);

    CThumbnailStore* m_store;
    std::vector<std::unique_ptr<CResourceAlbumItem>> m_entries;
    int m_selStart = 0;
    int m_selCount = 0;
};
