#include "Main/library/stores/ThumbnailStore.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/util/MyError.h"
#include "Main/library/stores/ThumbnailFile.h"
#include "Main/library/stores/ThumbnailStoreWatcher.h"

#include "Platform/base/FileContent.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/NamedMutex.h"
#include "Platform/base/RuntimeFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::uint32_t kLockWaitMs = 5000;
constexpr const char* kLockName = "ThumbnailThread";
constexpr int kCountOffsetInPage0 = 252;

// The store's lock, or nothing for a store without one.
class CStoreLock
{
public:
    explicit CStoreLock(CNamedMutex* mutex) : m_wait(mutex, kLockWaitMs), m_free(mutex == nullptr) {}
    bool Acquired() const { return m_free || m_wait.Acquired(); }

private:
    CNamedMutexWait m_wait;
    bool m_free;
};

bool ReadU32(int handle, std::uint32_t* value)
{
    std::uint8_t bytes[4];
    if (FileRead(handle, bytes, 4) != 4)
        return false;
    *value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

bool WriteU32(int handle, std::uint32_t value)
{
    std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return FileWrite(handle, bytes, 4) == 4;
}

// A stored count read as the int32 the store keeps: negative values become 0.
std::int32_t NonNegative(std::uint32_t value)
{
    return value > static_cast<std::uint32_t>(INT32_MAX) ? 0 : static_cast<std::int32_t>(value);
}

} // namespace

CThumbnailStore::CThumbnailStore(const char* path, bool alwaysSeek, bool folderMode, int pageBits, bool readOnly)
    : m_pageSize(1 << (pageBits > 0 && pageBits < 24 ? pageBits : 9)),
      m_pageBits(static_cast<std::uint32_t>(pageBits > 0 && pageBits < 24 ? pageBits : 9)),
      m_slotMask(m_pageSize - 1),
      m_alwaysSeek(alwaysSeek ? 1 : 0)
{
    if (folderMode)
        m_lock = CreateMutexA(nullptr, false, kLockName);
    Open(path, readOnly, folderMode);
}

CThumbnailStore::~CThumbnailStore()
{
    Close();
}

void CThumbnailStore::Open(const char* path, bool readOnly, bool folderMode)
{
    // As at a close: a watcher writes the derived file of the folder left.
    FlushPages(m_watcher != nullptr);
    DropOpenPage();
    m_readOnly = readOnly ? 1 : 0;
    m_folderMode = folderMode ? 1 : 0;
    if (folderMode && !m_lock)
        m_lock = CreateMutexA(nullptr, false, kLockName);
    m_storePath = path ? path : "";
    if (folderMode && !readOnly && !IsFolder(m_storePath.c_str()))
        CreateFolderChain(m_storePath);
    m_indexPath = folderMode ? m_storePath + "/thumb.cfg" : CThumbnailFile::PagePath(m_storePath.c_str(), 0, false);
    m_count = 0;
    m_pageCount = 0;
    m_storedPageCount = 0;
    m_dirty = 0;
    m_compactionOn = 1;
    m_firstAddPage = 0;
    m_derivedDropped = false;
    if (m_watcher)
        m_watcher->StoreChanged();

    // A fifo or device in the count file's place is no count, and must not hold the load.
    int handle = RuntimeOpenRegular(m_indexPath.c_str());
    if (handle <= 0)
        return;
    std::uint32_t count = 0, pages = 0;
    if (!folderMode && FileSeek(handle, kCountOffsetInPage0, 0) != kCountOffsetInPage0)
        count = 0;
    else if (ReadU32(handle, &count) && folderMode)
        ReadU32(handle, &pages);
    FileClose(handle);
    m_count = NonNegative(count);
    if (!folderMode)
        return;

    // Thumbnail numbers are non-negative int32 values, which bounds the pages; a count file that
    // disagrees with the page files present (its last page missing, or no pages for a count) is
    // replaced by what the folder holds, so no loop runs over pages that were never there.
    std::int32_t maxPages = (INT32_MAX >> m_pageBits) + 1;
    m_pageCount = NonNegative(pages) < maxPages ? NonNegative(pages) : maxPages;
    m_storedPageCount = m_pageCount;
    bool lastMissing = m_pageCount > 0 &&
                       !PathExists(CThumbnailFile::PagePath(m_storePath.c_str(), m_pageCount - 1, true).c_str());
    if (lastMissing || (m_pageCount == 0 && m_count > 0))
        m_pageCount = HighestPageFile() + 1;
    std::int64_t capacity = std::int64_t{m_pageCount} * m_pageSize;
    if (m_count > capacity)
        m_count = static_cast<std::int32_t>(capacity);
}

int CThumbnailStore::HighestPageFile() const
{
    std::vector<int> pages = PageFiles();
    return pages.empty() ? -1 : pages.back();
}

std::vector<int> CThumbnailStore::PageFiles() const
{
    std::vector<int> pages;
    std::int32_t maxPages = (INT32_MAX >> m_pageBits) + 1;
    CFileFinder finder;
    for (bool found = finder.First((m_storePath + "/thumb*.tlb").c_str()); found; found = finder.Next()) {
        const std::string& name = finder.Name();
        // Only names the store itself gives: "thumb", at least five digits, ".tlb".
        if (name.size() < 14 || name.size() > 19)
            continue;
        std::string digits = name.substr(5, name.size() - 9);
        if (digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        long long index = std::atoll(digits.c_str());
        if (index < maxPages && CThumbnailFile::PagePath("", static_cast<int>(index), true) == "/" + name)
            pages.push_back(static_cast<int>(index));
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

void CThumbnailStore::DropOpenPage()
{
    m_openPages.clear();
}

std::string CThumbnailStore::DerivedFilePath() const
{
    return m_folderMode ? m_storePath + "/histograms.bin" : std::string();
}

void CThumbnailStore::DropDerivedFile()
{
    if (m_derivedDropped || !m_folderMode || WritesRefused())
        return;
    // The watcher takes the file while the store still vouches for it.
    if (m_watcher)
        m_watcher->PagesChanging();
    m_derivedDropped = true;
    // Gone, and the folder flushed, before the page changes, so that no crash leaves the file
    // describing pages it does not. A file that cannot be removed is emptied, which no reader takes.
    const std::string path = DerivedFilePath();
    if (DeleteFileAt(path.c_str())) {
        FlushFolder(m_storePath.c_str());
    } else if (!PathIsMissing(path.c_str())) {
        const int handle = RuntimeOpen(path.c_str(), kRtWriteOnly | kRtTruncate, 0);
        if (handle > 0) {
            FlushFileData(handle);
            RuntimeClose(handle);
        }
    }
}

bool CThumbnailStore::WithLock(const std::function<void()>& work)
{
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return false;
    work();
    return true;
}

bool CThumbnailStore::SyncPages()
{
    bool ok = true;
    for (int page : PageFiles()) {
        const int handle = RuntimeOpen(CThumbnailFile::PagePath(m_storePath.c_str(), page, true).c_str(), kRtReadOnly, 0);
        ok = handle > 0 && FlushFileData(handle) && ok;
        if (handle > 0)
            RuntimeClose(handle);
    }
    return ok;
}

CThumbnailFile* CThumbnailStore::OpenPage(int page, bool create)
{
    auto cached = std::find_if(m_openPages.begin(), m_openPages.end(),
                               [page](const SOpenPage& open) { return open.index == page; });
    if (cached != m_openPages.end()) {
        if (cached->file->HasStream() || !create) {
            cached->lastUse = ++m_useClock;
            return cached->file.get();
        }
        m_openPages.erase(cached);
    } else if (m_openPages.size() >= kOpenPagesKept) {
        auto oldest = std::min_element(m_openPages.begin(), m_openPages.end(),
                                       [](const SOpenPage& a, const SOpenPage& b) { return a.lastUse < b.lastUse; });
        m_openPages.erase(oldest);
    }
    auto file = std::make_unique<CThumbnailFile>(m_storePath.c_str(), page, m_folderMode != 0, m_pageSize,
                                                 m_readOnly != 0, create && !m_readOnly);
    m_openPages.push_back(SOpenPage{page, ++m_useClock, std::move(file)});
    return m_openPages.back().file.get();
}

int CThumbnailStore::Get(int number, IThumbnailItem* item)
{
    if (number < 0)
        return -1;
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return -1;
    // Reading never creates a page: a number beyond the pages finds nothing.
    CThumbnailFile* page = OpenPage(number >> m_pageBits, false);
    return page->Read(number & m_slotMask, item, m_alwaysSeek != 0);
}

int CThumbnailStore::Add(IThumbnailItem* item, bool* wasEmpty)
{
    if (WritesRefused()) {
        m_lastError = m_readOnly ? EROFS : EACCES;
        return -1;
    }
    CStoreLock lock(m_lock);
    if (!lock.Acquired()) {
        m_lastError = ETIMEDOUT;
        return -1;
    }
    bool empty = m_count == 0;
    DropDerivedFile();
    errno = 0;
    std::int32_t lastPage = INT32_MAX >> m_pageBits;
    for (int page = std::max(m_pageCount > 0 ? m_pageCount - 1 : 0, m_firstAddPage);; ++page) {
        int slot = OpenPage(page, true)->Add(item);
        if (slot == -2 && page < lastPage)
            continue;
        if (slot < 0) {
            m_lastError = errno != 0 ? errno : EIO;
            return -1;
        }
        if (page >= m_pageCount)
            m_pageCount = page + 1;
        ++m_count;
        m_dirty = 1;
        if (wasEmpty)
            *wasEmpty = empty;
        const int number = page << m_pageBits | slot;
        if (m_watcher)
            m_watcher->ThumbnailWritten(number);
        return number;
    }
}

void CThumbnailStore::Remove(int number)
{
    if (number < 0 || WritesRefused())
        return;
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return;
    CThumbnailFile* page = OpenPage(number >> m_pageBits, false);
    if (page->SlotState(number & m_slotMask) == CThumbnailFile::eSlotLive)
        DropDerivedFile();
    if (page->Delete(number & m_slotMask, m_compactionOn != 0) == 1) {
        if (m_count > 0)
            --m_count;
        m_dirty = 1;
        if (m_watcher)
            m_watcher->ThumbnailRemoved(number);
    }
}

CThumbnailStore::SPageCheck CThumbnailStore::CheckPages(std::vector<int> named,
                                                        const std::function<bool(const std::string&)>& setAside)
{
    SPageCheck check;
    if (!m_folderMode || WritesRefused())
        return check;
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return check;
    DropOpenPage();
    named.erase(std::remove_if(named.begin(), named.end(), [](int n) { return n < 0; }), named.end());
    std::sort(named.begin(), named.end());
    named.erase(std::unique(named.begin(), named.end()), named.end());
    // The pages to look at: those present and those the records name within the store's pages; a
    // number beyond them never had a page (a damaged record) and is simply lost.
    std::vector<int> pages = PageFiles();
    const int extent = std::max({m_pageCount, m_storedPageCount, pages.empty() ? 0 : pages.back() + 1});
    for (int number : named) {
        if ((number >> m_pageBits) >= extent)
            check.lost.push_back(number);
        else
            pages.push_back(number >> m_pageBits);
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());

    // The highest page whose numbers must not be handed out again.
    int retired = -1;
    std::int32_t live = 0;
    auto first = named.begin();
    for (int page : pages) {
        while (first != named.end() && (*first >> m_pageBits) < page)
            ++first;
        auto last = first;
        while (last != named.end() && (*last >> m_pageBits) == page)
            ++last;
        const std::vector<int> mine(first, last);
        first = last;
        const std::string path = CThumbnailFile::PagePath(m_storePath.c_str(), page, true);
        if (!PathExists(path.c_str())) {
            if (!mine.empty()) {
                check.lost.insert(check.lost.end(), mine.begin(), mine.end());
                check.damaged.push_back(path);
                retired = page;
            }
            continue;
        }
        std::unique_ptr<CThumbnailFile> file;
        if (!IsFolder(path.c_str())) {
            try {
                file = std::make_unique<CThumbnailFile>(m_storePath.c_str(), page, true, m_pageSize, true, false);
            } catch (const EMyError&) {
                file.reset();
            }
        }
        bool damaged = !file || !file->HasStream() || file->IsDamaged();
        for (int number : mine)
            damaged = damaged || file->SlotState(number & m_slotMask) == CThumbnailFile::eSlotUnknown;
        if (damaged) {
            file.reset();
            check.lost.insert(check.lost.end(), mine.begin(), mine.end());
            check.damaged.push_back(path);
            retired = page;
            DropDerivedFile();
            if (!setAside(path))
                m_firstAddPage = std::max(m_firstAddPage, page + 1);
            continue;
        }
        std::vector<int> orphans;
        auto next = mine.begin();
        for (int slot = 0; slot < file->EntryCount(); ++slot) {
            const int number = page << m_pageBits | slot;
            while (next != mine.end() && *next < number)
                ++next;
            const bool isNamed = next != mine.end() && *next == number;
            const CThumbnailFile::eSlotState state = file->SlotState(slot);
            if (isNamed && state == CThumbnailFile::eSlotLive)
                ++live;
            else if (isNamed)
                check.lost.push_back(number);
            else if (state == CThumbnailFile::eSlotLive)
                orphans.push_back(slot);
        }
        file.reset();
        if (!orphans.empty()) {
            DropDerivedFile();
            CThumbnailFile* writable = OpenPage(page, false);
            for (int slot : orphans)
                writable->Delete(slot, m_compactionOn != 0);
            DropOpenPage();
        }
    }

    const int top = HighestPageFile();
    if (retired > top && retired < (INT32_MAX >> m_pageBits)) {
        // A fresh page in the damaged one's place would number new thumbnails as the old ones: the
        // place is taken by a page whose slots are all used up.
        DropDerivedFile();
        CThumbnailFile* placeholder = OpenPage(retired, true);
        placeholder->RetireAllSlots();
        if (!placeholder->HasStream() || !placeholder->Close())
            m_firstAddPage = std::max(m_firstAddPage, retired + 1);
        DropOpenPage();
    }
    m_pageCount = std::max({top, retired, m_firstAddPage - 1}) + 1;
    m_count = live;
    m_dirty = 1;
    if (m_watcher)
        m_watcher->StoreChanged();
    return check;
}

bool CThumbnailStore::SetWatcher(std::unique_ptr<IThumbnailStoreWatcher> watcher)
{
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return false;
    m_watcher = std::move(watcher);
    return true;
}

bool CThumbnailStore::VisitThumbnails(const ThumbnailVisitor& visit, const std::function<void()>& then)
{
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return false;
    // The pages Get can reach: in folder mode the page files present, else the pages in a row from 0.
    std::vector<int> pages;
    if (m_folderMode)
        pages = PageFiles();
    else
        for (int page = 0; page <= (INT32_MAX >> m_pageBits) &&
                           PathExists(CThumbnailFile::PagePath(m_storePath.c_str(), page, false).c_str());
             ++page)
            pages.push_back(page);
    for (int page : pages) {
        // The page as Get opens it, so that its table (and what opening it does) is Get's; its blocks
        // reach the file as they are written, so the stream sees every one the table names.
        CThumbnailFile* file = nullptr;
        try {
            file = OpenPage(page, false);
        } catch (const EMyUserDataError&) {
            // A page of an old version that no search could read: the others are still visited.
            DropOpenPage();
            continue;
        }
        if (!file->HasStream())
            continue;
        // A buffer the size of a record's tail and the next one's head: about one read a record.
        CBufferedReadStream stream(file->Path().c_str(), 512);
        for (int slot = 0; slot < file->EntryCount(); ++slot) {
            const std::int64_t offset = file->BlockOffset(slot);
            if (offset >= 0 && stream.Seek(offset, 0) == offset)
                visit(page << m_pageBits | slot, &stream);
        }
    }
    if (then)
        then();
    return true;
}

void CThumbnailStore::SuspendCompaction()
{
    m_compactionOn = 0;
}

int CThumbnailStore::TrimRemoved()
{
    if (WritesRefused())
        return 0;
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return 0;
    DropDerivedFile();
    int trimmed = 0;
    for (int page = 0; page < m_pageCount; ++page)
        trimmed += OpenPage(page, false)->TrimRemovedTail();
    m_compactionOn = 1;
    return trimmed;
}

void CThumbnailStore::CompactAll()
{
    if (WritesRefused())
        return;
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return;
    DropDerivedFile();
    bool anyLeft = false;
    for (int page = 0; page < m_pageCount; ++page) {
        if (OpenPage(page, false)->Finish())
            anyLeft = true;
        else
            DropOpenPage();
    }
    if (!anyLeft)
        m_pageCount = 0;
    m_dirty = 1;
    m_compactionOn = 1;
}

void CThumbnailStore::DeleteAll()
{
    if (WritesRefused())
        return;
    Flush();
    DropOpenPage();
    CFileFinder finder;
    for (bool found = finder.First((m_storePath + "/*").c_str()); found; found = finder.Next())
        if (!finder.IsFolder())
            DeleteFileAt(finder.Path().c_str());
    m_count = 0;
    m_pageCount = 0;
    m_derivedDropped = true;
    if (m_watcher)
        m_watcher->StoreChanged();
}

int CThumbnailStore::Flush()
{
    return FlushPages(false);
}

int CThumbnailStore::FlushPages(bool closing)
{
    CStoreLock lock(m_lock);
    if (!lock.Acquired())
        return 0;
    DropOpenPage();
    // A store whose writes are refused leaves the derived file and its count as they are.
    const bool refused = WritesRefused();
    if (closing && m_watcher && !refused && m_watcher->StoreClosing())
        m_derivedDropped = false;
    if (!m_dirty || m_readOnly)
        return 1;
    if (refused)
        return 0;
    int handle = FileOpen(m_indexPath.c_str(), eFileReadWrite);
    if (handle <= 0)
        return 0;
    bool ok = m_folderMode || FileSeek(handle, kCountOffsetInPage0, 0) == kCountOffsetInPage0;
    ok = ok && WriteU32(handle, static_cast<std::uint32_t>(m_count));
    if (m_folderMode)
        ok = ok && WriteU32(handle, static_cast<std::uint32_t>(m_pageCount));
    ok = FileClose(handle) == 0 && ok;
    if (ok)
        m_dirty = 0;
    return ok ? 1 : 0;
}

void CThumbnailStore::Close()
{
    // A watcher may write the derived file as the store closes.
    if (m_dirty || m_watcher)
        FlushPages(true);
    DropOpenPage();
    if (m_lock) {
        CloseHandle(m_lock);
        m_lock = nullptr;
    }
}
