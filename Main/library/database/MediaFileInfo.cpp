#include "Main/library/database/MediaFileInfo.h"

#include "Main/core/io/ByteStream.h"
#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/PathFunctions.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/PropertyTextBytes.h"

#include "Platform/base/LanguageTexts.h"
#include "Platform/base/SystemTime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {

// The UI texts of the property texts.
enum : unsigned
{
    kTextLandscape = 12064,
    kTextPortrait = 12065,
    kTextSoundFormat = 12174,
    kTextMono = 12175,
    kTextStereo = 12176,
    kTextYears = 12178,
    kTextYearsOnly = 12179,
    kTextMonths = 12180,
    kTextDays = 12181,
    kTextDuration = 12183,
    kTextDimensions = 12184,
    kTextNoSound = 12185,
    kTextSound = 12186,
};

constexpr int kVersion10 = 1;
constexpr std::uint32_t kSizeEnd = 0xFFFFFFFFu;
constexpr std::uint16_t kNoFrameRate = 0xFFFF;
// A sample rate above its 16-bit field (96 kHz, 192 kHz) is kept whole in the last four bytes of
// the path's field, which the layout leaves without meaning after the path's terminator: its own
// field then holds 0xFFFF, the most it can, so that a reader of the layout sees the rate as high
// as the field goes. The rate is taken from there only with that mark and the path ending before
// it: no record written before holds both (they held the rate's low bits, or 0xFFFF and zeros).
constexpr std::size_t kWideRateAt = CMediaFileInfo::kPathField - 4;
constexpr std::uint32_t kNarrowRateMax = 0xFFFF;
constexpr std::uint32_t kWideRateMax = 0xFFFFFF;
static_assert(kPropertyIptcRights - kPropertyIptcByLine + 1 == CIptcInfo::kTextCount);

bool IsChineseSystem()
{
    return (GetSystemDefaultLangID() & 0xFF) == 4;
}

std::string UiText(LanguageModule* resource, unsigned id)
{
    char buffer[260];
    LoadString(resource, id, buffer, sizeof buffer);
    return buffer;
}

// A UI text with "%d" conversions filled in order. The text comes from a data file, so it never
// reaches printf: other conversions stay as they are, "%%" gives "%".
std::string FormatUiNumbers(const std::string& format, std::initializer_list<long long> numbers)
{
    std::string out;
    auto next = numbers.begin();
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::string Printf(const char* format, auto... values)
{
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, format, values...);
    return buffer;
}

std::string Labelled(LanguageModule* resource, unsigned label, const char* separator, const std::string& text)
{
    return UiText(resource, label) + ":" + separator + text;
}

void PutU16(std::string& out, std::uint32_t v)
{
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void PutU32(std::string& out, std::uint32_t v)
{
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

void PutFileTime(std::string& out, const FILETIME& time)
{
    PutU32(out, time.dwLowDateTime);
    PutU32(out, time.dwHighDateTime);
}

std::uint32_t GetU32(const std::uint8_t* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t GetU16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

bool ReadExact(CByteStream* stream, void* buffer, unsigned n)
{
    return stream->Read(buffer, static_cast<int>(n)) == static_cast<int>(n);
}

// Two fixed digits at the position, or -1.
int Digits(const char* text, int at, int count)
{
    int value = 0;
    for (int i = 0; i < count; ++i) {
        char c = text[at + i];
        if (c < '0' || c > '9')
            return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

std::string ShortDateText(const SYSTEMTIME& t)
{
    if (IsChineseSystem())
        return Printf("%d-%02d-%02d %02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute);
    return Printf("%02d/%02d/%04d %02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute);
}

} // namespace

std::string FormatFileTime(const FILETIME& time, int shortForm)
{
    SYSTEMTIME t;
    if (!FileTimeToSystemTime(&time, &t))
        return std::string();
    if (shortForm)
        return ShortDateText(t);
    if (IsChineseSystem())
        return Printf("%d-%02d-%02d  %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return Printf("%02d/%02d/%04d  %02d:%02d:%02d", t.wMonth, t.wDay, t.wYear, t.wHour, t.wMinute, t.wSecond);
}

std::string FormatAgeText(int packedBirthday, const FILETIME& dateTaken, LanguageModule* resource)
{
    SYSTEMTIME birth{};
    birth.wYear = static_cast<WORD>((packedBirthday >> 9) + 1700);
    birth.wMonth = static_cast<WORD>((packedBirthday >> 5) & 15);
    birth.wDay = static_cast<WORD>(packedBirthday & 31);
    SYSTEMTIME taken{};
    FileTimeToSystemTime(&dateTaken, &taken);
    int years = 0, months = 0, days = 0;
    GetAgeAt(birth, taken, &years, &months, &days);
    if (years > 0 && months > 0)
        return Printf("%d%s %d%s", years, UiText(resource, kTextYears).c_str(), months, UiText(resource, kTextMonths).c_str());
    if (years > 0 && months == 0 && days > 0)
        return Printf("%d%s %d%s", years, UiText(resource, kTextYears).c_str(), days, UiText(resource, kTextDays).c_str());
    if (years > 0 && months == 0 && days == 0)
        return Printf("%d%s", years, UiText(resource, kTextYearsOnly).c_str());
    if (years == 0 && months >= 0 && days >= 0)
        return Printf("%d%s %d%s", months, UiText(resource, kTextMonths).c_str(), days, UiText(resource, kTextDays).c_str());
    return ShortDateText(taken);
}

CMediaFileInfo::CMediaFileInfo(const char* filePath) : path(filePath ? filePath : "")
{
}

CMediaFileInfo::~CMediaFileInfo() = default;

int CMediaFileInfo::Read(int handle, int version)
{
    CHandleStream stream(handle);
    return Read(&stream, version);
}

int CMediaFileInfo::Read(CByteStream* stream, int version)
{
    std::uint8_t head[kPathField + 4];
    if (!stream || !ReadExact(stream, head, sizeof head))
        return -1;
    const std::size_t pathBytes = strnlen(reinterpret_cast<const char*>(head), kPathField - 1);
    path.assign(reinterpret_cast<const char*>(head), pathBytes);
    const std::uint32_t wideRate = pathBytes < kWideRateAt ? GetU32(head + kWideRateAt) : 0;
    std::uint32_t storedSize = GetU32(head + kPathField);
    if (storedSize == kSizeEnd)
        return 0;
    // Read unsigned: sizes from 2 GiB up to 4 GiB that older writers wrapped come back whole.
    size = storedSize;

    std::uint8_t fixed[3 * 8 + 4 * 4 + 2 + 2 + 8];
    unsigned fixedSize = version == kVersion10 ? sizeof fixed : sizeof fixed - 8;
    if (!ReadExact(stream, fixed, fixedSize))
        return -1;
    FILETIME* times[3] = {&creationTime, &modificationTime, &dateTaken};
    for (int i = 0; i < 3; ++i)
        *times[i] = FILETIME{GetU32(fixed + 8 * i), GetU32(fixed + 8 * i + 4)};
    std::int32_t* ranges[4] = {&rangeStart, &rangeLength, &fileLength, &pictureOffset};
    for (int i = 0; i < 4; ++i)
        *ranges[i] = static_cast<std::int32_t>(GetU32(fixed + 24 + 4 * i));
    width = GetU16(fixed + 40);
    height = GetU16(fixed + 42);

    for (OptionalText* text : {&title, &comment, &keywords})
        if (!ReadCountedText(stream, *text))
            return -1;

    std::uint8_t tail[10];
    unsigned tailSize = version == kVersion10 ? 1 : 10;
    if (!ReadExact(stream, tail, tailSize))
        return -1;
    if (version != kVersion10) {
        // Records written before kept a rate's bits above 16 in the channel field's high byte.
        std::uint16_t channelField = GetU16(tail + 2);
        sampleRate = GetU16(tail) | static_cast<std::uint32_t>(channelField >> 8) << 16;
        if (sampleRate == kNarrowRateMax && wideRate > kNarrowRateMax && wideRate <= kWideRateMax)
            sampleRate = wideRate;
        channels = channelField & 0xFF;
        bitsPerSample = GetU16(tail + 4);
        audioType = tail[6];
        std::uint16_t rate = GetU16(tail + 7);
        frameRate = rate == kNoFrameRate ? -1 : rate;
    }
    if (tail[tailSize - 1] == 0) {
        iptc.reset();
        return 1;
    }
    iptc = std::make_unique<CIptcInfo>();
    return iptc->Read(stream) ? 1 : -1;
}

int CMediaFileInfo::Write(int handle, int portable) const
{
    std::string out;
    AppendTo(out, portable);
    int written = FileWrite(handle, out.data(), static_cast<unsigned>(out.size()));
    return written == static_cast<int>(out.size()) ? written : -1;
}

void CMediaFileInfo::AppendTo(std::string& out, int portable) const
{
    std::string stored = portable ? FindParentAndFileName(path.c_str()) : path;
    std::size_t pathBytes = Utf8PrefixLength(stored, kPathField - 1);
    const std::size_t field = out.size();
    out.append(stored, 0, pathBytes);
    out.append(kPathField - pathBytes, '\0');
    const bool wideRate = sampleRate > kNarrowRateMax && sampleRate <= kWideRateMax && pathBytes < kWideRateAt;
    if (wideRate) {
        std::string rate;
        PutU32(rate, sampleRate);
        out.replace(field + kWideRateAt, rate.size(), rate);
    }

    // -1 ends a record, so the largest size stored is one below it.
    std::int64_t clamped = std::clamp<std::int64_t>(size, 0, kSizeEnd - 1);
    PutU32(out, static_cast<std::uint32_t>(clamped));
    for (const FILETIME* time : {&creationTime, &modificationTime, &dateTaken})
        PutFileTime(out, *time);
    for (std::int32_t value : {rangeStart, rangeLength, fileLength, pictureOffset})
        PutU32(out, static_cast<std::uint32_t>(value));
    PutU16(out, width);
    PutU16(out, height);
    for (const OptionalText* text : {&title, &comment, &keywords})
        AppendCountedText(out, *text);

    // Each field holds what the layout says: a rate above 16 bits is stored as the largest the
    // field holds (the whole rate in the path's field, above), never spilled into the channel count.
    PutU16(out, std::min<std::uint32_t>(sampleRate, kNarrowRateMax));
    PutU16(out, std::min<std::uint32_t>(channels, 0xFF));
    PutU16(out, std::min<std::uint32_t>(bitsPerSample, 0xFFFF));
    out += static_cast<char>(audioType & 0xFF);
    PutU16(out, frameRate < 0 ? kNoFrameRate : std::min<std::uint32_t>(static_cast<std::uint32_t>(frameRate), kNoFrameRate - 1));
    out += static_cast<char>(iptc ? 1 : 0);
    if (iptc)
        iptc->AppendTo(out);
}

void CMediaFileInfo::CopyFrom(const CMediaFileInfo& other)
{
    if (&other == this)
        return;
    size = other.size;
    creationTime = other.creationTime;
    modificationTime = other.modificationTime;
    dateTaken = other.dateTaken;
    rangeStart = other.rangeStart;
    rangeLength = other.rangeLength;
    fileLength = other.fileLength;
    pictureOffset = other.pictureOffset;
    width = other.width;
    height = other.height;
    sampleRate = other.sampleRate;
    channels = other.channels;
    bitsPerSample = other.bitsPerSample;
    frameRate = other.frameRate;
    audioType = other.audioType;
    path = other.path;
    title = other.title;
    comment = other.comment;
    keywords = other.keywords;
    if (other.iptc) {
        iptc = std::make_unique<CIptcInfo>();
        iptc->CopyFrom(*other.iptc);
    } else {
        iptc.reset();
    }
}

void CMediaFileInfo::ReadFileTimes(CByteStream* stream)
{
    if (!stream)
        return;
    size = stream->GetSize();
    FILETIME created, written;
    std::intptr_t handle = stream->GetHandle();
    if (handle <= 0 || !GetFileTime(static_cast<int>(handle), &created, nullptr, &written))
        return;
    FileTimeToLocalFileTime(&created, &creationTime);
    FileTimeToLocalFileTime(&written, &modificationTime);
}

void CMediaFileInfo::SetPropertyText(int id, const char* text)
{
    if (!text)
        return;
    switch (id) {
    case kPropertyComment: comment = std::string(text); return;
    case kPropertyTitle: title = std::string(text); return;
    case kPropertyKeywords: keywords = std::string(text); return;
    case kPropertyTaken: {
        if (std::strlen(text) != 16)
            return;
        SYSTEMTIME t{};
        int year, month, day;
        if (IsChineseSystem()) {
            year = Digits(text, 0, 4);
            month = Digits(text, 5, 2);
            day = Digits(text, 8, 2);
        } else {
            month = Digits(text, 0, 2);
            day = Digits(text, 3, 2);
            year = Digits(text, 6, 4);
        }
        int hour = Digits(text, 11, 2);
        int minute = Digits(text, 14, 2);
        if (year < 1000 || year > 9990 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
            minute < 0 || minute > 59)
            return;
        t.wYear = static_cast<WORD>(year);
        t.wMonth = static_cast<WORD>(month);
        t.wDay = static_cast<WORD>(day);
        t.wHour = static_cast<WORD>(hour);
        t.wMinute = static_cast<WORD>(minute);
        FILETIME parsed;
        // A day beyond its month (02/30) is refused here as well.
        if (SystemTimeToFileTime(&t, &parsed))
            dateTaken = parsed;
        return;
    }
    default:
        if (IsIptcField(id)) {
            if (!iptc)
                iptc = std::make_unique<CIptcInfo>();
            iptc->SetText(IptcTextOf(id), text);
        }
        return;
    }
}

void CMediaFileInfo::SetIptc(std::unique_ptr<CIptcInfo> record)
{
    iptc = std::move(record);
}

bool PropertyTextCanHold(int id, std::string_view loweredNeedle, LanguageModule* resource)
{
    // Every byte the property's text can hold, lowered; these follow the formats below.
    std::string bytes;
    switch (id) {
    case kPropertyFileSize: bytes = "0123456789-kb"; break;
    case kPropertyCreated:
    case kPropertyModified:
    case kPropertyTaken: bytes = "0123456789/-: "; break;
    case kPropertyStartTime:
    case kPropertyLength: bytes = "0123456789:"; break;
    case kPropertyDimensions: bytes = "0123456789x"; break;
    case kPropertyAge:
        bytes = "0123456789/-: ";
        for (unsigned text : {kTextYears, kTextYearsOnly, kTextMonths, kTextDays})
            bytes += UiText(resource, text);
        for (char& c : bytes)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        break;
    default: return true;
    }
    return loweredNeedle.find_first_not_of(bytes) == std::string_view::npos;
}

int CMediaFileInfo::GetPropertyText(int id, std::string& out, int flag, LanguageModule* resource) const
{
    if (IsUserField(id))
        return 0;
    switch (id) {
    case kPropertyFileName: out = FindFileName(path.c_str()); break;
    case kPropertyFolder: GetParentFolder(path.c_str(), out); break;
    case kPropertyFileSize: out = Printf("%lldKB", static_cast<long long>((size + 1023) / 1024)); break;
    case kPropertyCreated: out = FormatFileTime(creationTime, flag != 0); break;
    case kPropertyModified: out = FormatFileTime(modificationTime, flag != 0); break;
    case kPropertyAudioFormat: {
        std::string text;
        if (sampleRate == 0)
            text = UiText(resource, kTextNoSound);
        else
            text = FormatUiNumbers(UiText(resource, kTextSoundFormat), {sampleRate, bitsPerSample}) + "," +
                   UiText(resource, channels < 2 ? kTextMono : kTextStereo);
        out = flag > 0 ? Labelled(resource, kTextSound, "   ", text) : text;
        break;
    }
    case kPropertyStartTime: FormatDuration(static_cast<unsigned>(std::max(rangeStart, 0)), out, 0); break;
    case kPropertyLength: {
        std::string text;
        if (rangeLength != 0)
            FormatDuration(static_cast<unsigned>(std::max(rangeLength, 0)), text, 0);
        out = flag > 0 ? Labelled(resource, kTextDuration, "  ", text) : text;
        break;
    }
    case kPropertyDimensions: {
        std::string text = width ? Printf("%dx%d", width, height) : std::string();
        out = flag > 0 ? Labelled(resource, kTextDimensions, "  ", text) : text;
        break;
    }
    case kPropertyComment: out = comment.value_or(std::string()); break;
    case kPropertyTaken: out = FormatFileTime(dateTaken, flag != 0); break;
    case kPropertyTitle: out = title.value_or(std::string()); break;
    case kPropertyKeywords: out = keywords.value_or(std::string()); break;
    case kPropertyAge: out = FormatAgeText(flag, dateTaken, resource); break;
    case kPropertyOrientation: out = UiText(resource, width < height ? kTextPortrait : kTextLandscape); break;
    default:
        // The IPTC range beyond the record's texts writes nothing.
        if (id >= kPropertyIptcByLine && id <= kPropertyIptcRights && iptc) {
            const char* text = iptc->Text(IptcTextOf(id));
            out = text ? text : "";
        }
        break;
    }
    return 1;
}
