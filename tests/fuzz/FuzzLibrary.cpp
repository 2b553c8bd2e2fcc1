// The media library's readers on any bytes: thumbnail pages and their count file, Age.cfg, the
// IPTC segment of a JPEG file, the file-information record, the EXIF block, the JPEG picture record
// and the face record. Each reader stays inside what it was given, and what it accepted writes back
// and reads again the same.

#include "Main/core/image/ImageBase.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/util/MyError.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/metadata/DateFunctions.h"
#include "Main/library/metadata/ExifInfo.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Main/library/metadata/JpegSegment.h"
#include "Main/library/stores/FaceRegionList.h"
#include "Main/library/stores/JpegImageRecord.h"
#include "Main/library/stores/ThumbnailItem.h"
#include "Main/library/stores/ThumbnailStore.h"
#include "Platform/base/TextCodec.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"
#include "tests/support/BlobThumbnail.h"
#include "tests/support/BytesStream.h"
#include "tests/support/TempFolder.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Copies the four bytes because table entries may lie at unaligned addresses. The caller must have
// made sure that four bytes are there.
std::int32_t I32(const std::uint8_t* p)
{
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Page bits of the fuzzed stores: 16 slots keep whole tables within small inputs.
constexpr int kPageBits = 4;
constexpr int kSlots = 1 << kPageBits;
// The slot table starts at 260, after a 256-byte header and a 4-byte count, with 12 bytes for each
// slot. With 16 slots the first block can start at 260 + 192 = 452.
constexpr int kDataStart = 260 + kSlots * 12;

// Builds the eight bytes of thumb.cfg, the slot count first and the page count after it, so
// CountFile(16, 1) claims one full page.
std::string CountFile(std::uint32_t count, std::uint32_t pages)
{
    std::string bytes(8, '\0');
    std::memcpy(bytes.data(), &count, 4);
    std::memcpy(bytes.data() + 4, &pages, 4);
    return bytes;
}

// Builds a well-formed page by filling the table while the blocks are appended. Page({"a", "b"})
// gives entries with offset 452 and length 5, then offset 457 and length 5, in a page of 462
// bytes. More than 16 blocks would write table entries over the data area.
std::string Page(const std::vector<std::string>& blocks)
{
    std::string page(static_cast<std::size_t>(kDataStart), '\0');
    std::memcpy(page.data(), "Solvarin Thumbnail File .002", 28);
    std::int32_t count = static_cast<std::int32_t>(blocks.size());
    std::memcpy(page.data() + 256, &count, 4);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        // The offset is the page's size at this moment, so the entry has to be made before the
        // block is appended. The length includes the 4-byte size put before the bytes.
        std::int32_t entry[3] = {static_cast<std::int32_t>(page.size()), static_cast<std::int32_t>(4 + blocks[i].size()), 0};
        std::memcpy(page.data() + 260 + 12 * i, entry, 12);
        std::int32_t n = static_cast<std::int32_t>(blocks[i].size());
        page.append(reinterpret_cast<const char*>(&n), 4);
        page += blocks[i];
    }
    return page;
}

} // namespace

// Puts a fuzzed page under a valid count file, reads every slot, then adds, removes and compacts,
// and reopens the folder to see that the new item and the surviving old ones are still there.
int FuzzThumbnailPage(const std::uint8_t* data, std::size_t size)
{
    std::string folder = FreshFolder("page");
    WriteFile(folder + "/thumb00000.tlb", data, size);
    // The count file claims all 16 slots whatever the page's own count says, so the two may
    // disagree.
    WriteFile(folder + "/thumb.cfg", CountFile(kSlots, 1));

    // The slots whose block an independent reading of the table says lies inside the file and that
    // the item read without passing the block's end: they must read the same after compaction.
    std::map<int, std::string> survivors;
    try {
        CThumbnailStore store(folder.c_str(), true, true, kPageBits, false);
        for (int slot = 0; slot < kSlots; ++slot) {
            CBlobThumbnail item;
            // Even slots are read too, but go no further because they are removed below; the odd
            // ones are candidates for surviving.
            if (store.Get(slot, &item) <= 0 || slot % 2 == 0)
                continue;
            std::size_t entry = 260 + 12 * static_cast<std::size_t>(slot);
            // The size test comes first, as it is what makes the reads of the count and of the
            // entry stay inside data.
            Check(size >= entry + 12 && I32(data + 256) > slot);
            // The sum of two 32-bit values could overflow, so it is formed in 64 bits.
            std::int64_t offset = I32(data + entry), length = I32(data + entry + 4);
            Check(offset >= kDataStart && length >= 0 && offset + length <= static_cast<std::int64_t>(size));
            if (4 + static_cast<std::int64_t>(item.data.size()) <= length)
                survivors[slot] = item.data;
        }
        CBlobThumbnail added("fuzz thumbnail");
        int number = store.Add(&added);
        // The new item lands in the existing page or in one page after it, which gives numbers 0
        // to 31.
        Check(number >= 0 && number < 2 * kSlots);
        // Removing the even slots leaves gaps between the odd ones, which gives the compaction
        // blocks to move.
        for (int slot = 0; slot < kSlots; slot += 2)
            if (slot != number)
                store.Remove(slot);
        store.CompactAll();
        Check(store.Flush() == 1);

        // The first store is still open here, so what the second one reads must already have been
        // written to disk.
        CThumbnailStore reopened(folder.c_str(), true, true, kPageBits, true);
        CBlobThumbnail back;
        Check(reopened.Get(number, &back) > 0 && back.data == "fuzz thumbnail");
        for (const auto& [slot, bytes] : survivors) {
            CBlobThumbnail item;
            Check(reopened.Get(slot, &item) > 0 && item.data == bytes);
        }
    } catch (const EMyUserDataError&) {
        // An old page version in a folder-mode store: the library recovers from this.
    }
    return 0;
}

// Turns the page test round: the two pages are well formed and the count file is fuzzed, so the
// blocks must stay reachable whatever the count file claims.
int FuzzThumbnailCount(const std::uint8_t* data, std::size_t size)
{
    std::string folder = FreshFolder("count");
    WriteFile(folder + "/thumb00000.tlb", Page({"a", "b"}));
    WriteFile(folder + "/thumb00001.tlb", Page({"c"}));
    WriteFile(folder + "/thumb.cfg", data, size);
    CThumbnailStore store(folder.c_str(), true, true, kPageBits, false);
    // However large the claimed numbers are, the store may not count more pages than the two on
    // disk, nor more slots than those pages hold.
    Check(store.GetCount() >= 0 && store.GetCount() <= store.GetPageCount() * kSlots);
    Check(store.GetPageCount() >= 0 && store.GetPageCount() <= 2);
    CBlobThumbnail item;
    // Slot 16 is the first slot of the second page, so "c" must be found even if the count file
    // speaks of fewer slots.
    Check(store.Get(kSlots, &item) > 0 && item.data == "c");
    CBlobThumbnail added("new");
    int number = store.Add(&added);
    // Two pages exist and the item may open a third, so the number stays below 48.
    Check(number >= 0 && number < 3 * kSlots);
    // Freeing slot 0 leaves a gap before "b". Compaction may move the bytes but not renumber the
    // items: "b" must still answer to slot 1.
    store.Remove(0);
    store.CompactAll();
    Check(store.Get(number, &item) > 0 && item.data == "new");
    Check(store.Get(1, &item) > 0 && item.data == "b");
    return 0;
}

int FuzzAgeList(const std::uint8_t* data, std::size_t size)
{
    CAgeList list("unused");
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    int loaded = list.LoadFromBytes(bytes);
    // A refused file must leave no entries behind, not even those read before the bad part.
    Check(loaded == 1 || list.GetCount() == 0);
    SYSTEMTIME when{};
    // A fixed day rather than today keeps a run repeatable.
    when.wYear = 2004;
    when.wMonth = 8;
    when.wDay = 1;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CAgeEntry* person = list.GetAt(i);
        Check(person && std::strlen(person->name) < sizeof person->name);
        int years, months, days;
        GetAgeAt(person->birthDate, when, &years, &months, &days);
        // Twelve months must have been carried into a year. A birth date after the fixed day may
        // give negative parts, so the bound holds both ways.
        Check(months > -12 && months < 12);
        // From a valid date every move lands on a valid date.
        SYSTEMTIME byMonths = person->AddMonths(static_cast<int>(size) - 50);
        // The input's size picks the step, so dates move both ways: 10 bytes give -30 days and 11
        // bytes give 67.
        SYSTEMTIME byDays = person->AddDays(static_cast<int>(size) * 97 - 1000);
        if (IsValidDate(person->birthDate))
            Check(IsValidDate(byMonths) && IsValidDate(byDays));
        // The answer is ignored; the call just has to cope with any stored date, valid or not.
        list.IsBirthday(person->birthDate);
    }
    if (loaded) {
        std::string saved = list.SaveToBytes();
        CAgeList again("unused");
        Check(again.LoadFromBytes(saved) == 1 && again.GetCount() == list.GetCount());
        // The saved form is compared with its own second saving, not with the input, which may
        // spell the same entries differently.
        Check(again.SaveToBytes() == saved);
        for (int i = 0; i < list.GetCount(); ++i)
            Check(std::strcmp(again.GetAt(i)->name, list.GetAt(i)->name) == 0 &&
                  std::memcmp(&again.GetAt(i)->birthDate, &list.GetAt(i)->birthDate, sizeof(SYSTEMTIME)) == 0);
    }
    return 0;
}

int FuzzIptc(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    void* block = std::malloc(size ? size : 1);
    if (!block)
        return 0;
    if (size)
        std::memcpy(block, data, size);
    CIptcInfo info;
    {
        CMemoryStream stream(block, static_cast<int>(size));
        if (info.ReadFromJpeg(&stream)) {
            // Six bytes is the least that can come before a payload: the start-of-image marker,
            // the segment's marker and its length, two bytes each.
            Check(info.payloadStart >= 6 && info.payloadStart <= info.payloadEnd);
            Check(info.payloadStart <= static_cast<std::int64_t>(size));
        }
        FindJpegSegment(&stream, 0);
        void* current = nullptr;
        // The stream works on the malloc'ed block, so the buffer it holds at the end is fetched
        // back, and that pointer is the one freed.
        stream.GetBuffer(&current);
        block = current;
    }
    std::free(block);
    for (int i = 0; i < CIptcInfo::kTextCount; ++i)
        if (const char* text = info.Text(i))
            Check(IsValidUtf8(text));

    // The stored form keeps every text.
    std::string path = FreshFolder("iptc") + "/record.bin";
    int handle = FileOpen(path.c_str(), eFileCreate);
    // Writing must succeed even when no segment was found and the record holds no texts.
    Check(info.Write(handle) > 0);
    FileClose(handle);
    handle = FileOpen(path.c_str(), eFileRead);
    CIptcInfo back;
    Check(back.Read(handle) == 1);
    FileClose(handle);
    // A missing text must come back as missing, not as an empty one; the null test also keeps
    // strcmp from a null pointer.
    for (int i = 0; i < CIptcInfo::kTextCount; ++i)
        Check((info.Text(i) == nullptr) == (back.Text(i) == nullptr) &&
              (!info.Text(i) || std::strcmp(info.Text(i), back.Text(i)) == 0));
    return 0;
}

int FuzzMediaFileInfo(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    // An odd first byte reads the rest as a version 1 record, an even one as version 2.
    int version = data[0] % 2 ? 1 : 2;
    std::string folder = FreshFolder("record");
    WriteFile(folder + "/in.bin", data + 1, size - 1);
    CMediaFileInfo info;
    int handle = FileOpen((folder + "/in.bin").c_str(), eFileRead);
    int result = info.Read(handle, version);
    FileClose(handle);
    Check(result >= -1 && result <= 1);
    // Checked before the result is looked at, so the bound holds for a refused record too.
    Check(info.path.size() < CMediaFileInfo::kPathField);
    std::string text;
    // Texts are asked for even after a failed read, over a whole range of ids and with a flag that
    // varies with the size, such as 123450 for 10 bytes.
    for (int id = 250; id <= 515; ++id)
        for (int flag : {0, 1, static_cast<int>(size) * 12345})
            info.GetPropertyText(id, text, flag, nullptr);
    if (result != 1)
        return 0;

    // Written, read and written again: the second writing is the first byte for byte.
    handle = FileOpen((folder + "/out.bin").c_str(), eFileCreate);
    int written = info.Write(handle, 0);
    FileClose(handle);
    std::string first = ReadFile(folder + "/out.bin");
    Check(written == static_cast<int>(first.size()));
    CMediaFileInfo back;
    handle = FileOpen((folder + "/out.bin").c_str(), eFileRead);
    // The written form reads as version 2, even if the input was read as version 1. That is why
    // the second writing is compared with the first and not with the input.
    Check(back.Read(handle, 2) == 1);
    FileClose(handle);
    handle = FileOpen((folder + "/again.bin").c_str(), eFileCreate);
    back.Write(handle, 0);
    FileClose(handle);
    Check(ReadFile(folder + "/again.bin") == first);
    Check(back.path == info.path && back.title == info.title && back.comment == info.comment &&
          back.keywords == info.keywords && back.width == info.width && back.frameRate == info.frameRate);
    return 0;
}

namespace {

// Takes the length explicitly, so zero bytes in the input do not cut the string short.
std::string Bytes(const std::uint8_t* data, std::size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

} // namespace

int FuzzExif(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    CBytesStream input(Bytes(data, size));
    std::unique_ptr<CExifInfo> exif = CExifInfo::Load(nullptr, input.get());
    // Bytes without usable EXIF data still give an object, so the calls below need no null test.
    Check(exif != nullptr);
    std::string text;
    // The numbers mix small kinds, tag-sized ones and values no 16-bit tag can have, such as -1
    // and 70000. The bound of 1 MiB keeps a count in the block from blowing up the text.
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 271, 274, 306, 36867, 37510, 0xFFFF, -1, 70000})
        if (exif->GetInfo(kind, text))
            Check(text.size() < 1 << 20);
    std::string dump;
    exif->GetText(dump);
    SYSTEMTIME date;
    // The date is not initialised here, so GetDate has to fill it even when it finds none; a zero
    // year must then come with a zero month, day and hour.
    exif->GetDate(&date);
    Check(date.wYear != 0 || (date.wMonth == 0 && date.wDay == 0 && date.wHour == 0));

    // The segment written back is well formed whatever the block held: a length that never wraps,
    // matching what follows it; and it reads back.
    CBytesStream out("");
    const int wrote = exif->WriteApp1WithSoi(out.get());
    const std::string segment = out.Written();
    Check(wrote == static_cast<int>(segment.size()));
    // Zero means nothing was written, which the check above has already matched against the
    // stream.
    if (wrote == 0)
        return 0;
    Check(exif->HasData() && segment.size() >= 6 && segment.compare(0, 4, "\xFF\xD8\xFF\xE1") == 0);
    // The length is stored high byte first, so 01 02 means 258. The casts keep bytes from 0x80 up
    // from turning negative.
    const std::size_t length = (static_cast<unsigned char>(segment[4]) << 8) | static_cast<unsigned char>(segment[5]);
    Check(length == segment.size() - 2 && length <= 0xFFFF);
    CBytesStream again(segment + "\xFF\xD8\xFF\xD9");
    Check(CExifInfo::Load(nullptr, again.get()) != nullptr);
    return 0;
}

int FuzzJpegImageRecord(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    CBytesStream input(Bytes(data, size));
    CJpegImageRecord reader(nullptr, 32);
    const int result = reader.ReadThumbnail(input.get());
    std::unique_ptr<CImageBase> picture = reader.TakePicture();
    // Success and a picture go together: a refusal may not leave a half-read picture to be taken.
    Check((result == 1) == (picture != nullptr));
    if (!picture)
        return 0;
    // The picture is exactly what the header said.
    Check(size >= 6 && picture->width == (data[0] | data[1] << 8) && picture->height == (data[2] | data[3] << 8));
    Check(picture->width < CJpegImageRecord::kMaxSide && picture->height < CJpegImageRecord::kMaxSide);
    // The header is three 16-bit values, low byte first: width, height and bits per pixel. A width
    // stored as 40 01 is 320.
    Check(picture->bpp == (data[4] | data[5] << 8));
    CJpegImageRecord writer(picture.get());
    CBytesStream out("");
    // The header alone takes six bytes, so a written record must also hold some image data.
    Check(writer.WriteThumbnail(out.get()) > 6);
    CBytesStream back(out.Written());
    CJpegImageRecord again(nullptr, 32);
    Check(again.ReadThumbnail(back.get()) == 1);
    std::unique_ptr<CImageBase> second = again.TakePicture();
    // Sizes and depth are compared but not pixels, since JPEG coding need not return them exactly.
    Check(second && second->width == picture->width && second->height == picture->height && second->bpp == picture->bpp);
    return 0;
}

int FuzzFaceRecord(const std::uint8_t* data, std::size_t size)
{
    if (size > INT_MAX / 2)
        return 0;
    CBytesStream input(Bytes(data, size));
    CFaceRegionList list;
    const int result = list.ReadThumbnail(input.get());
    Check(result == 0 || result == 1);
    Check(list.GetCount() <= CFaceRegionList::kMaxRegions);
    if (result == 0) {
        // A refused record must not leave the regions read before the bad part.
        Check(list.GetCount() == 0);
        return 0;
    }
    // What was accepted is written back byte for byte as it was read.
    const std::int64_t consumed = input.get()->Tell();
    // Bytes may follow the record, so the comparison covers just what the reader consumed: 30
    // bytes of a 40-byte input, for example.
    Check(consumed >= 2 && consumed <= static_cast<std::int64_t>(size));
    CBytesStream out("");
    const int written = list.WriteThumbnail(out.get());
    Check(written == consumed);
    Check(out.Written() == Bytes(data, static_cast<std::size_t>(consumed)));
    return 0;
}

#ifdef TAVELOR_FUZZ_ENTRY
// The build sets the macro to one of the functions above, so the same source can serve as a
// separate fuzzer for each reader.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return TAVELOR_FUZZ_ENTRY(data, size);
}
#endif
