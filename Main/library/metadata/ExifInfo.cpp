#include "Main/library/metadata/ExifInfo.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Platform/base/TextCodec.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>
#include <libexif/exif-tag.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kReadBlock = 1024;
// Room for libexif's formatting of one value; longer texts are cut by libexif itself.
constexpr unsigned kValueBuffer = 2048;

constexpr ExifTag kTagMake = static_cast<ExifTag>(271);
constexpr ExifTag kTagModel = static_cast<ExifTag>(272);
constexpr ExifTag kTagDateTime = static_cast<ExifTag>(306);
constexpr ExifTag kTagDateTimeOriginal = static_cast<ExifTag>(36867);
constexpr int kFirstXpTag = 40091;
constexpr int kLastXpTag = 40095;
// The baseline TIFF tags that describe the embedded thumbnail when they stand outside IFD 0.
constexpr int kFirstThumbnailTag = 256;
constexpr int kLastThumbnailTag = 314;

// The five directories in the order every search and the dump use.
constexpr ExifIfd kDirectoryOrder[] = {EXIF_IFD_0, EXIF_IFD_1, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY};
constexpr ExifIfd kDumpOrder[] = {EXIF_IFD_0, EXIF_IFD_EXIF, EXIF_IFD_GPS, EXIF_IFD_INTEROPERABILITY, EXIF_IFD_1};

int TagOfKind(int kind)
{
    switch (kind) {
    case eExifFocalLength: return 37386;
    case eExifExposureTime: return 33434;
    case eExifFNumber: return 33437;
    case eExifFlash: return 37385;
    case eExifIsoSpeed: return 34855;
    case eExifMaxAperture: return 37381;
    case eExifShutterSpeed: return 37377;
    case eExifTitle: return 40091;
    case eExifKeywords: return 40094;
    case eExifAuthor: return 40093;
    case eExifSubject: return 40095;
    case eExifComment: return 40092;
    default: return kind;
    }
}

bool IsXpTag(int tag)
{
    return tag >= kFirstXpTag && tag <= kLastXpTag;
}

ExifEntry* FindEntry(ExifData* data, int tag)
{
    if (!data || tag < 0 || tag > 0xFFFF)
        return nullptr;
    for (ExifIfd ifd : kDirectoryOrder)
        if (ExifEntry* entry = exif_content_get_entry(data->ifd[ifd], static_cast<ExifTag>(tag)))
            return entry;
    return nullptr;
}

// libexif's text of the value; false when it has none.
bool EntryValue(ExifEntry* entry, std::string& out)
{
    char buffer[kValueBuffer] = {};
    if (!exif_entry_get_value(entry, buffer, sizeof buffer))
        return false;
    buffer[sizeof buffer - 1] = '\0';
    out = buffer;
    return true;
}

// The Windows text tags hold UCS-2 little-endian text (whatever the block's byte order) ending in
// a zero unit; pairs of surrogates are taken as the UTF-16 they are in practice.
std::string XpText(const ExifEntry* entry)
{
    std::wstring wide;
    const unsigned char* bytes = entry->data;
    const std::size_t units = entry->data ? entry->size / 2 : 0;
    for (std::size_t i = 0; i < units; ++i) {
        unsigned unit = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        if (unit == 0)
            break;
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units) {
            unsigned low = bytes[2 * i + 2] | (bytes[2 * i + 3] << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        wide += static_cast<wchar_t>(unit);
    }
    return WideToUtf8(wide);
}

void TrimTrailingSpaces(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

// The leading digits of the text as a number (at most five, so the value fits a WORD); `end`
// receives the position after them.
WORD ParseNumber(const char* text, const char** end)
{
    unsigned value = 0;
    int digits = 0;
    while (*text >= '0' && *text <= '9' && digits < 5) {
        value = value * 10 + static_cast<unsigned>(*text++ - '0');
        ++digits;
    }
    *end = text;
    return static_cast<WORD>(value > 0xFFFF ? 0xFFFF : value);
}

// A date of the form YYYY:MM:DD HH:MM:SS; a missing separator leaves the later fields 0.
void ParseExifDate(const std::string& value, SYSTEMTIME* time)
{
    std::string text = value.substr(0, 63);
    const char* p = text.c_str();
    WORD* fields[] = {&time->wYear, &time->wMonth, &time->wDay, &time->wHour, &time->wMinute, &time->wSecond};
    const char separators[] = {':', ':', ' ', ':', ':', '\0'};
    for (int i = 0; i < 6; ++i) {
        *fields[i] = ParseNumber(p, &p);
        if (i == 5)
            break;
        const char* next = std::strchr(p, separators[i]);
        if (!next)
            break;
        p = next + 1;
    }
    if (time->wYear == 0)
        *time = SYSTEMTIME{};
}

// Saves the data; with `withoutThumbnail` IFD 1 and the thumbnail are left out of the saved bytes
// (libexif writes IFD 1 when it has entries or a thumbnail, so both are set aside for the call).
std::string Save(ExifData* data, bool withoutThumbnail)
{
    if (!data)
        return {};
    ExifContent* ifd1 = data->ifd[EXIF_IFD_1];
    const unsigned ifd1Count = ifd1 ? ifd1->count : 0;
    unsigned char* thumbnail = data->data;
    const unsigned thumbnailSize = data->size;
    if (withoutThumbnail) {
        if (ifd1)
            ifd1->count = 0;
        data->data = nullptr;
        data->size = 0;
    }
    unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_data_save_data(data, &bytes, &size);
    if (withoutThumbnail) {
        if (ifd1)
            ifd1->count = ifd1Count;
        data->data = thumbnail;
        data->size = thumbnailSize;
    }
    std::string saved;
    if (bytes && size)
        saved.assign(reinterpret_cast<const char*>(bytes), size);
    std::free(bytes);
    return saved;
}

} // namespace

std::unique_ptr<CExifInfo> CExifInfo::Load(const char* path, CByteStream* stream)
{
    std::unique_ptr<CByteStream> own;
    if (!stream) {
        own = std::make_unique<CWin32FileStream>(path ? path : "", 0);
        if (own->GetHandle() <= 0)
            return nullptr;
        stream = own.get();
    }
    std::unique_ptr<CExifInfo> info(new CExifInfo());
    ExifLoader* loader = exif_loader_new();
    if (!loader)
        return info;
    // The loader walks the JPEG segments itself and asks for no more once it holds the APP1
    // segment (at most 64 KiB) or meets a segment that cannot come before it.
    unsigned char block[kReadBlock];
    for (;;) {
        int got = stream->Read(block, kReadBlock);
        if (got <= 0 || !exif_loader_write(loader, block, static_cast<unsigned>(got)))
            break;
    }
    const unsigned char* bytes = nullptr;
    unsigned int size = 0;
    exif_loader_get_buf(loader, &bytes, &size);
    if (bytes && size) {
        ExifData* data = exif_data_new();
        if (data) {
            // Taken as stored: libexif's defaults drop the tags it does not know and add the entries
            // the standard requires, so the dump and a saved picture would no longer show the block
            // the file holds.
            exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
            exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
            exif_data_load_data(data, bytes, size);
            bool empty = true;
            for (ExifIfd ifd : kDirectoryOrder)
                empty = empty && (!data->ifd[ifd] || data->ifd[ifd]->count == 0);
            if (empty && !data->size)
                exif_data_unref(data);
            else
                info->m_data = data;
        }
    }
    exif_loader_unref(loader);
    return info;
}

CExifInfo::~CExifInfo()
{
    if (m_data)
        exif_data_unref(m_data);
}

int CExifInfo::GetInfo(int kind, std::string& out) const
{
    out.clear();
    if (!m_data)
        return 0;
    if (kind == eExifCamera) {
        std::string make, model;
        if (ExifEntry* entry = FindEntry(m_data, kTagMake))
            EntryValue(entry, make);
        TrimTrailingSpaces(make);
        out = make;
        if (ExifEntry* entry = FindEntry(m_data, kTagModel); entry && EntryValue(entry, model)) {
            if (model.compare(0, make.size(), make) == 0)
                out = model;
            else
                out = make + " " + model;
            TrimTrailingSpaces(out);
        }
        return out.empty() ? 0 : 1;
    }
    const int tag = TagOfKind(kind);
    ExifEntry* entry = FindEntry(m_data, tag);
    if (!entry)
        return 0;
    if (IsXpTag(tag)) {
        out = XpText(entry);
        return 1;
    }
    return EntryValue(entry, out) ? 1 : 0;
}

void CExifInfo::GetText(std::string& out) const
{
    if (!m_data)
        return;
    for (ExifIfd ifd : kDumpOrder) {
        ExifContent* content = m_data->ifd[ifd];
        if (!content)
            continue;
        for (unsigned i = 0; i < content->count; ++i) {
            ExifEntry* entry = content->entries[i];
            if (!entry)
                continue;
            const int tag = entry->tag;
            if (ifd != EXIF_IFD_0 && tag >= kFirstThumbnailTag && tag <= kLastThumbnailTag)
                continue;
            // Names by directory: GPS tags share their numbers with others.
            const char* name = exif_tag_get_name_in_ifd(entry->tag, ifd);
            if (!name)
                name = exif_tag_get_name(entry->tag);
            char unknown[16];
            if (!name) {
                std::snprintf(unknown, sizeof unknown, "0x%04X", static_cast<unsigned>(tag));
                name = unknown;
            }
            std::string value;
            if (IsXpTag(tag))
                value = XpText(entry);
            else
                EntryValue(entry, value);
            out += name;
            out += ":  ";
            out += value;
            out += '\n';
        }
    }
}

void CExifInfo::GetDate(SYSTEMTIME* time) const
{
    if (!time)
        return;
    *time = SYSTEMTIME{};
    if (!m_data)
        return;
    std::string original, modified;
    bool haveOriginal = false, haveModified = false;
    if (ExifEntry* entry = FindEntry(m_data, kTagDateTimeOriginal))
        haveOriginal = EntryValue(entry, original);
    if (ExifEntry* entry = FindEntry(m_data, kTagDateTime))
        haveModified = EntryValue(entry, modified);
    if (haveOriginal && (!haveModified || CaseBlindCompare(original.c_str(), modified.c_str()) < 0))
        ParseExifDate(original, time);
    else if (haveModified)
        ParseExifDate(modified, time);
}

std::string CExifInfo::SaveData(bool withoutThumbnail) const
{
    return Save(m_data, withoutThumbnail);
}

int CExifInfo::WriteApp1WithSoi(CByteStream* stream) const
{
    if (!m_data || !stream)
        return 0;
    std::string saved = Save(m_data, false);
    // A length field that wrapped would make readers take picture data for segments: a block too
    // large for one segment loses its thumbnail first, and is left out when that is not enough.
    if (saved.size() > kMaxApp1Data)
        saved = Save(m_data, true);
    if (saved.empty() || saved.size() > kMaxApp1Data)
        return 0;
    const unsigned length = static_cast<unsigned>(saved.size()) + 4;
    const unsigned char head[6] = {0xFF, 0xD8, 0xFF, 0xE1, static_cast<unsigned char>(length >> 8),
                                   static_cast<unsigned char>(length & 0xFF)};
    if (stream->Write(head, 6) != 6)
        return 0;
    if (stream->Write(saved.data(), static_cast<int>(saved.size())) != static_cast<int>(saved.size()))
        return 0;
    return 6 + static_cast<int>(saved.size());
}

void CExifInfo::FitToPicture(int width, int height)
{
    if (!m_data)
        return;
    const ExifByteOrder order = exif_data_get_byte_order(m_data);
    for (int ifd = 0; ifd < EXIF_IFD_COUNT; ++ifd) {
        ExifContent* content = m_data->ifd[ifd];
        if (!content)
            continue;
        if (ExifEntry* e = exif_content_get_entry(content, EXIF_TAG_ORIENTATION); e && e->format == EXIF_FORMAT_SHORT && e->size >= 2)
            exif_set_short(e->data, order, 1);
        for (ExifTag tag : {EXIF_TAG_PIXEL_X_DIMENSION, EXIF_TAG_PIXEL_Y_DIMENSION}) {
            ExifEntry* e = exif_content_get_entry(content, tag);
            if (!e || !e->data)
                continue;
            const unsigned value = static_cast<unsigned>(tag == EXIF_TAG_PIXEL_X_DIMENSION ? width : height);
            if (e->format == EXIF_FORMAT_SHORT && e->size >= 2)
                exif_set_short(e->data, order, static_cast<ExifShort>(value > 0xFFFF ? 0xFFFF : value));
            else if (e->format == EXIF_FORMAT_LONG && e->size >= 4)
                exif_set_long(e->data, order, value);
        }
    }
    // The embedded thumbnail shows the old pixels: it goes, with the directory that describes it.
    if (m_data->data) {
        std::free(m_data->data);
        m_data->data = nullptr;
        m_data->size = 0;
    }
    if (ExifContent* ifd1 = m_data->ifd[EXIF_IFD_1])
        while (ifd1->count > 0)
            exif_content_remove_entry(ifd1, ifd1->entries[ifd1->count - 1]);
}
