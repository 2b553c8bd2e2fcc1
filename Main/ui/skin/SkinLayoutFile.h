#pragma once

// Skin layout files: the ".WUI" files of the UI folder, read whole into memory, and the elements
// their entries describe: groups (background pictures with controls on them), rectangles, and the
// pictures of buttons and scroll bars, which move with the window's edges by their anchor flags.
// The layout of one window (controls/SkinLayout.h) is built from such a file.

#include "Main/core/image/RasterImage.h"

#include <cstdint>
#include <string>
#include <memory>
#include <vector>

class CWnd;
struct HWND__;

enum eLayoutElementKind : std::int32_t
{
    eLayoutButton = 0,
    eLayoutScrollBar = 2,
    eLayoutGroup = 3,
    eLayoutRect = 4,
    eLayoutLinkedButton = 5, // only in control tables: a button row asking for the linked variant
};

// Anchor flags: follow the right edge, the bottom edge, stay centred horizontally, vertically.
constexpr std::uint32_t kAnchorRight = 1;
constexpr std::uint32_t kAnchorBottom = 2;
constexpr std::uint32_t kAnchorCentreX = 4;
constexpr std::uint32_t kAnchorCentreY = 8;

constexpr char kSkinLayoutMagic[] = "Solvarin WUI File 1.01";
constexpr int kSkinLayoutMagicSize = 22;
constexpr int kSkinLayoutHeaderSize = 38;
constexpr int kSkinEntryHeaderSize = 56;

// The largest layout file read; the program's own are below 2 MB.
constexpr std::int64_t kSkinLayoutMaxFileSize = std::int64_t{64} << 20;

// The file a layout of that name is read from in the layout folder (its case found on the disk).
std::string SkinLayoutPath(const char* layoutName);
// Throws EMyUIError naming the layout's file and what is wrong with it ("is damaged"): "UI
// Component error: the skin file <path> <problem>."
[[noreturn]] void ThrowSkinLayoutError(const char* layoutName, const char* problem);
// The folder layout files are looked up in; the string must outlive every layout opened.
void SetSkinLayoutFolder(const char* folder);
const char* GetSkinLayoutFolder();

class CSkinLayoutFile
{
public:
    explicit CSkinLayoutFile(const char* name);
    ~CSkinLayoutFile();
    CSkinLayoutFile(const CSkinLayoutFile&) = delete;
    CSkinLayoutFile& operator=(const CSkinLayoutFile&) = delete;

    // 1 when read (or already in memory, then only rewound), 0 when the file is missing or cannot
    // be opened; EMyUIError naming the file and its fault when it is not a regular file, empty,
    // larger than kSkinLayoutMaxFileSize, cut short, not a layout file, or its entries do not fit.
    int Load();
    // The same from bytes in memory (a whole file, header included); EMyUIError without a name.
    int LoadFromMemory(const std::uint8_t* bytes, std::size_t size);
    void Rewind() { m_cursor = 0; }
    // The next entry from the cursor on whose name matches (case ignored), or the next one when
    // name is null; null at the end. `size` receives the entry's size.
    const std::uint8_t* NextEntry(const char* name, std::uint32_t* size = nullptr);
    void FreeData();
    bool HasData() const { return m_loaded; }

    char name[32]{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t reserved1 = 0;
    std::uint32_t reserved2 = 0;

private:
    std::vector<std::uint8_t> m_data; // the entries, after the file header
    std::size_t m_cursor = 0;
    bool m_loaded = false; // a file of only the header is loaded and has no entries
};

class CLayoutElement
{
public:
    CLayoutElement() = default;
    virtual ~CLayoutElement();
    CLayoutElement(const CLayoutElement&) = delete;
    CLayoutElement& operator=(const CLayoutElement&) = delete;

    // Moves the element's window from its layout position by the anchor rule.
    virtual void Relayout(int dx, int dy);
    virtual void Enable(int enable, int redraw);
    virtual void Show(int show);
    virtual void SetAnchor(std::uint32_t flags);
    // Reads the element from its entry (`size` bytes, checked); EMyUIError when it does not fit.
    virtual int Load(const std::uint8_t* entry, std::uint32_t size);
    virtual int Create(CWnd* parent);

    char name[32]{};
    int kind = 0;
    HWND__* window = nullptr;
    int controlId = 0;
    std::uint32_t recordSize = 0;
    int enabled = 1;
    int visible = 1;
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
    std::int32_t splitPoint = -1;
    std::uint32_t anchorFlags = 0;

protected:
    int LoadHeader(const std::uint8_t* entry, std::uint32_t size);
};

class CLayoutRect : public CLayoutElement
{
public:
    int Load(const std::uint8_t* entry, std::uint32_t size) override;
    std::uint32_t extra = 0;
};

class CLayoutGroup : public CLayoutElement
{
public:
    CLayoutGroup();
    ~CLayoutGroup() override;
    void Enable(int enable, int redraw) override;
    void Show(int show) override;
    void SetAnchor(std::uint32_t flags) override;
    // Answers the offset of the child count within the entry.
    int Load(const std::uint8_t* entry, std::uint32_t size) override;

    int stretchAxis = 1;
    std::int32_t splitPoint2 = -1;
    std::unique_ptr<CRasterImage> background;
    std::vector<std::unique_ptr<CLayoutElement>> children;
};

class CLayoutImageElement : public CLayoutElement
{
public:
    int Load(const std::uint8_t* entry, std::uint32_t size) override;
    std::unique_ptr<CRasterImage> pictures[8];
};

class CLayoutScrollElement : public CLayoutElement
{
public:
    int Load(const std::uint8_t* entry, std::uint32_t size) override;
    // Track picture 0 from "<folder>/<name>.UI" and thumb pictures 0-2 from
    // "<folder>/thumb_<name>_normal.UI", "_highlight.UI" and "_down.UI"; the element takes the
    // name and, with a track picture, its size (stretching from the middle, horizontal when at
    // least as wide as high). A missing file leaves its picture empty.
    void LoadImageFiles(const char* folder, const char* name);
    int axis = 0;
    int loadedWidth = 0;
    int loadedHeight = 0;
    std::unique_ptr<CRasterImage> tracks[8];
    std::unique_ptr<CRasterImage> thumbs[8];
};

// One entry of a layout file: where its bytes start and how many there are.
struct SSkinEntry
{
    const std::uint8_t* data;
    std::uint32_t size;
};

// The name of an entry (its header's name field, cut to 31 characters).
void SkinEntryName(const std::uint8_t* entry, char (&name)[32]);
// The element kind of an entry (eLayoutElementKind).
std::uint32_t SkinEntryKind(const std::uint8_t* entry);
// The entries a group's entry holds after its own fields, which end at `offset` (as
// CLayoutGroup::Load answers it); EMyUIError when their count or one of them does not fit.
std::vector<SSkinEntry> SkinChildEntries(const std::uint8_t* entry, std::uint32_t size, std::uint32_t offset);
