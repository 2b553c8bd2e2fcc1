#include "Main/ui/skin/SkinLayoutFile.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/core/util/MyError.h"
#include "Platform/ui/controls/Controls.h"
#include "Platform/ui/windows/Wnd.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

const char* g_layoutFolder = "";

// The largest picture a blob may describe; skin pictures are far smaller.
constexpr std::uint32_t kMaxBlobDimension = 8192;

std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Bounds-checked reading inside one entry: anything past its end makes the file malformed.
class CEntryReader
{
public:
    CEntryReader(const std::uint8_t* entry, std::uint32_t size, std::uint32_t at) : m_p(entry), m_size(size), m_at(at) {}
    std::uint32_t U32At()
    {
        Need(4);
        std::uint32_t v = U32(m_p + m_at);
        m_at += 4;
        return v;
    }
    std::int32_t I32At() { return static_cast<std::int32_t>(U32At()); }
    // A picture blob: null when it holds none; the walk moves on by the blob's size word.
    std::unique_ptr<CRasterImage> Blob()
    {
        Need(4);
        const std::uint32_t blobSize = U32(m_p + m_at);
        const std::uint32_t start = m_at;
        if (blobSize > m_size - start)
            throw EMyUIError();
        m_at = start + blobSize;
        if (blobSize <= 4)
            return nullptr;
        if (blobSize < 16)
            throw EMyUIError();
        const std::uint8_t* b = m_p + start;
        const std::uint32_t w = U32(b + 4), h = U32(b + 8), bits = U32(b + 12);
        if (w == 0 || h == 0 || w > kMaxBlobDimension || h > kMaxBlobDimension || (bits != 24 && bits != 32))
            throw EMyUIError();
        const std::uint64_t rowBytes = ImageRowStride(w, bits);
        if (rowBytes * h > blobSize - 16)
            throw EMyUIError();
        auto picture = std::make_unique<CRasterImage>(static_cast<int>(w), static_cast<int>(h), static_cast<int>(bits));
        if (!picture->pixels)
            throw EMyUIError();
        for (std::uint32_t row = 0; row < h; ++row)
            std::memcpy(picture->pixels + static_cast<std::size_t>(row) * picture->pitch, b + 16 + row * rowBytes,
                        static_cast<std::size_t>(picture->stride));
        return picture;
    }
    std::uint32_t At() const { return m_at; }

private:
    void Need(std::uint32_t n) const
    {
        if (m_at > m_size || m_size - m_at < n)
            throw EMyUIError();
    }
    const std::uint8_t* m_p;
    std::uint32_t m_size;
    std::uint32_t m_at;
};

bool SameName(const char* a, const char* b) { return CaseBlindCompare(a, b) == 0; }

// The name of an entry, cut to 31 characters even when the field has no terminating zero.
void EntryName(const std::uint8_t* entry, char (&out)[32])
{
    std::memcpy(out, entry + 4, 31);
    out[31] = 0;
}

// Layout file names are not case-sensitive: "main" finds "Main.WUI".
std::string FindLayoutPath(const char* folder, const char* layoutName)
{
    namespace fs = std::filesystem;
    std::string file = std::string(layoutName) + ".WUI";
    fs::path exact = fs::path(folder) / file;
    std::error_code ec;
    if (fs::exists(exact, ec))
        return exact.string();
    // increment(ec): a folder that turns unreadable mid-walk must not throw.
    for (auto it = fs::directory_iterator(fs::path(folder).empty() ? fs::path(".") : fs::path(folder), ec);
         !ec && it != fs::directory_iterator(); it.increment(ec))
        if (SameName(it->path().filename().string().c_str(), file.c_str()))
            return it->path().string();
    return exact.string();
}

// What makes the bytes no layout file, or null: the header, and every top-level entry inside the
// data, so that the walk always advances and ends.
const char* LayoutBytesProblem(const std::uint8_t* bytes, std::size_t size)
{
    if (!bytes || size == 0)
        return "is empty";
    const std::size_t magic = std::min<std::size_t>(size, kSkinLayoutMagicSize);
    if (std::memcmp(bytes, kSkinLayoutMagic, magic) != 0)
        return "is not a skin layout file";
    if (size < kSkinLayoutHeaderSize)
        return "is cut short";
    const std::uint8_t* data = bytes + kSkinLayoutHeaderSize;
    const std::size_t dataSize = size - kSkinLayoutHeaderSize;
    for (std::size_t at = 0; at < dataSize;) {
        const std::uint32_t entrySize = dataSize - at < 4 ? 0 : U32(data + at);
        if (dataSize - at < kSkinEntryHeaderSize || (entrySize >= kSkinEntryHeaderSize && entrySize > dataSize - at))
            return "is cut short";
        if (entrySize < kSkinEntryHeaderSize)
            return "is damaged";
        at += entrySize;
    }
    return nullptr;
}

} // namespace

void ThrowSkinLayoutError(const char* layoutName, const char* problem)
{
    EMyUIError error;
    error.Format("UI Component error: the skin file %s %s.", SkinLayoutPath(layoutName).c_str(), problem);
    throw error;
}

std::string SkinLayoutPath(const char* layoutName) { return FindLayoutPath(g_layoutFolder, layoutName ? layoutName : ""); }

void SetSkinLayoutFolder(const char* folder) { g_layoutFolder = folder ? folder : ""; }
const char* GetSkinLayoutFolder() { return g_layoutFolder; }

// ---- CSkinLayoutFile

CSkinLayoutFile::CSkinLayoutFile(const char* layoutName)
{
    std::snprintf(name, sizeof name, "%s", layoutName ? layoutName : "");
}

CSkinLayoutFile::~CSkinLayoutFile() = default;

int CSkinLayoutFile::Load()
{
    if (HasData()) {
        Rewind();
        return 1;
    }
    const std::string path = FindLayoutPath(g_layoutFolder, name);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return 0;
    // A fifo or a device would hold the start for ever; a folder is no layout either.
    if (!std::filesystem::is_regular_file(status))
        ThrowSkinLayoutError(name, "is not a regular file");
    const int handle = FileOpen(path.c_str(), eFileRead);
    if (handle <= 0)
        return 0;
    const std::int64_t length = FileLength(handle);
    const char* problem = nullptr;
    std::vector<std::uint8_t> bytes;
    if (length < 0) {
        problem = "cannot be read";
    } else if (length == 0) {
        problem = "is empty";
    } else if (length > kSkinLayoutMaxFileSize) {
        problem = "is larger than 64 MB";
    } else {
        bytes.resize(static_cast<std::size_t>(length));
        if (FileRead(handle, bytes.data(), static_cast<unsigned>(bytes.size())) != length)
            problem = "cannot be read";
    }
    FileClose(handle);
    if (!problem)
        problem = LayoutBytesProblem(bytes.data(), bytes.size());
    if (problem)
        ThrowSkinLayoutError(name, problem);
    return LoadFromMemory(bytes.data(), bytes.size());
}

int CSkinLayoutFile::LoadFromMemory(const std::uint8_t* bytes, std::size_t size)
{
    if (LayoutBytesProblem(bytes, size))
        throw EMyUIError();
    width = U32(bytes + 22);
    height = U32(bytes + 26);
    reserved1 = U32(bytes + 30);
    reserved2 = U32(bytes + 34);
    m_data.assign(bytes + kSkinLayoutHeaderSize, bytes + size);
    m_cursor = 0;
    m_loaded = true;
    return 1;
}

const std::uint8_t* CSkinLayoutFile::NextEntry(const char* entryName, std::uint32_t* size)
{
    while (m_cursor < m_data.size()) {
        const std::uint8_t* entry = m_data.data() + m_cursor;
        const std::uint32_t entrySize = U32(entry);
        m_cursor += entrySize;
        char n[32];
        EntryName(entry, n);
        if (!entryName || SameName(n, entryName)) {
            if (size)
                *size = entrySize;
            return entry;
        }
    }
    return nullptr;
}

void CSkinLayoutFile::FreeData()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_cursor = 0;
    m_loaded = false;
}

// ---- Elements

CLayoutElement::~CLayoutElement() = default;

void CLayoutElement::Relayout(int dx, int dy)
{
    CWnd* wnd = CWnd::FromHandle(window);
    if (!wnd)
        return;
    int px = x, py = y;
    if ((anchorFlags & kAnchorRight) && (anchorFlags & kAnchorBottom)) {
        px = x + dx;
        py = y + dy;
    } else if (anchorFlags & kAnchorRight) {
        px = x + dx;
    } else if (anchorFlags & kAnchorBottom) {
        py = y + dy;
    }
    if ((anchorFlags & kAnchorCentreX) && (anchorFlags & kAnchorCentreY)) {
        px = x + (dx >> 1);
        py = y + (dy >> 1);
    } else if (anchorFlags & kAnchorCentreX) {
        px = x + (dx >> 1);
        py = y;
    } else if (anchorFlags & kAnchorCentreY) {
        px = x;
        py = y + (dy >> 1);
    }
    wnd->MoveWindow(px, py, width, height);
    BringWindowToTop(wnd);
}

void CLayoutElement::Enable(int enable, int) { enabled = enable; }
void CLayoutElement::Show(int show) { visible = show; }
void CLayoutElement::SetAnchor(std::uint32_t flags) { anchorFlags = flags; }
int CLayoutElement::Create(CWnd*) { return 1; }

int CLayoutElement::LoadHeader(const std::uint8_t* entry, std::uint32_t size)
{
    if (size < kSkinEntryHeaderSize)
        throw EMyUIError();
    EntryName(entry, name);
    recordSize = U32(entry);
    kind = static_cast<int>(U32(entry + 36));
    x = U16(entry + 40);
    y = U16(entry + 42);
    width = U16(entry + 44);
    height = U16(entry + 46);
    splitPoint = static_cast<std::int32_t>(U32(entry + 48));
    anchorFlags = U32(entry + 52);
    return 1;
}

int CLayoutElement::Load(const std::uint8_t* entry, std::uint32_t size) { return LoadHeader(entry, size); }

int CLayoutRect::Load(const std::uint8_t* entry, std::uint32_t size)
{
    LoadHeader(entry, size);
    CEntryReader r(entry, size, kSkinEntryHeaderSize);
    extra = r.U32At();
    return 1;
}

CLayoutGroup::CLayoutGroup() { children.reserve(8); }
CLayoutGroup::~CLayoutGroup() = default;

void CLayoutGroup::Enable(int enable, int redraw)
{
    enabled = enable;
    for (auto& child : children)
        child->Enable(enable, redraw);
}

void CLayoutGroup::Show(int show)
{
    visible = show;
    for (auto& child : children)
        child->Show(show);
}

void CLayoutGroup::SetAnchor(std::uint32_t flags)
{
    anchorFlags = flags;
    for (auto& child : children)
        child->SetAnchor(flags);
}

int CLayoutGroup::Load(const std::uint8_t* entry, std::uint32_t size)
{
    LoadHeader(entry, size);
    CEntryReader r(entry, size, kSkinEntryHeaderSize);
    stretchAxis = r.U32At() != 0 ? 1 : 0;
    splitPoint2 = r.I32At();
    background = r.Blob();
    if (!background)
        throw EMyUIError(); // the background is always a picture
    return static_cast<int>(r.At());
}

int CLayoutImageElement::Load(const std::uint8_t* entry, std::uint32_t size)
{
    LoadHeader(entry, size);
    CEntryReader r(entry, size, kSkinEntryHeaderSize);
    for (auto& picture : pictures)
        picture = r.Blob();
    return 1;
}

int CLayoutScrollElement::Load(const std::uint8_t* entry, std::uint32_t size)
{
    LoadHeader(entry, size);
    loadedWidth = width;
    loadedHeight = height;
    CEntryReader r(entry, size, kSkinEntryHeaderSize);
    axis = r.I32At();
    if (axis == -1)
        axis = width >= height ? 1 : 0;
    for (int i = 0; i < 8; ++i) {
        tracks[i] = r.Blob();
        thumbs[i] = r.Blob();
    }
    return 1;
}

void CLayoutScrollElement::LoadImageFiles(const char* folder, const char* pictureName)
{
    std::string base = folder ? folder : "";
    if (!base.empty() && base.back() != '/')
        base += '/';
    const std::string n = pictureName ? pictureName : "";
    tracks[0] = LoadBmpImage((base + n + ".UI").c_str(), 24);
    static const char* const kSuffixes[3] = {"_normal.UI", "_highlight.UI", "_down.UI"};
    for (int i = 0; i < 3; ++i)
        thumbs[i] = LoadBmpImage((base + "thumb_" + n + kSuffixes[i]).c_str(), 24);
    std::snprintf(name, sizeof name, "%s", n.c_str());
    if (tracks[0]) {
        width = static_cast<std::uint16_t>(tracks[0]->width);
        height = static_cast<std::uint16_t>(tracks[0]->height);
        loadedWidth = width;
        loadedHeight = height;
        splitPoint = width / 2;
        axis = width >= height ? 1 : 0;
    }
}

// ---- Entries

void SkinEntryName(const std::uint8_t* entry, char (&out)[32]) { EntryName(entry, out); }

std::uint32_t SkinEntryKind(const std::uint8_t* entry) { return U32(entry + 36); }

std::vector<SSkinEntry> SkinChildEntries(const std::uint8_t* entry, std::uint32_t size, std::uint32_t offset)
{
    CEntryReader r(entry, size, offset);
    const std::int32_t count = r.I32At();
    if (count < 0)
        throw EMyUIError();
    std::vector<SSkinEntry> children;
    std::uint32_t at = r.At();
    for (std::int32_t i = 0; i < count; ++i) {
        if (size - at < kSkinEntryHeaderSize)
            throw EMyUIError();
        const std::uint32_t childSize = U32(entry + at);
        if (childSize < kSkinEntryHeaderSize || childSize > size - at)
            throw EMyUIError();
        children.push_back(SSkinEntry{entry + at, childSize});
        at += childSize;
    }
    return children;
}
