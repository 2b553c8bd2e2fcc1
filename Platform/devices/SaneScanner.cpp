/*
 * Lists the scanners SANE offers, opens one, sets its options by name and takes pages from it.
 * StartPage starts the device, checks the announced line format through SizeScanPage and keeps it
 * in m_page. NextLine or ReadPage then fills m_page.lines through ReadMore, with m_begin and m_end
 * marking the unread bytes. LineSamples turns raw lines into 8-bit samples for both NextLine and
 * SScanPage::Row. Open comes before the rest, StartPage before each page's reading, and EndPage
 * after it.
 */
#include "Platform/devices/SaneScanner.h"

#include <sane/sane.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include <sys/mman.h>

namespace {

// SANE is started once for the run; its devices are listed and opened after.
bool StartSane()
{
    // A failed start is not tried again: `started` stays false for the rest of the run. Threads
    // that arrive together wait for the first call, so they read `started` after it is set.
    static std::once_flag once;
    static bool started = false;
    std::call_once(once, [] {
        SANE_Int version = 0;
        started = sane_init(&version, nullptr) == SANE_STATUS_GOOD;
    });
    return started;
}

// Memory pages of 2 MB for a page buffer, where the system gives them: a page of tens of megabytes
// then comes in a few faults instead of thousands of 4 kB ones. Only the whole large pages inside
// the buffer are asked for, before anything is written to them.
void PreferLargePages(std::uint8_t* data, std::size_t size)
{
    // The start is rounded up and the end down to 2 MB (0x200000). A buffer at 0x250000 of
    // 0x500000 bytes ends at 0x750000, so only 0x400000 to 0x600000 is asked for, one large page.
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
    // A small buffer may hold no whole large page; the unsigned difference would then wrap to a
    // huge length. The result of madvise is ignored because the call is only a hint.
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

// SANE_TRUE asks for devices attached to this machine only. The array ends with a null pointer and
// belongs to SANE, so the texts are copied into the result. A failure gives an empty list, just as
// no scanner does.
std::vector<SScannerInfo> ListScanners()
{
    std::vector<SScannerInfo> scanners;
    const SANE_Device** devices = nullptr;
    if (!StartSane() || sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices)
        return scanners;
    // A std::string cannot be built from a null pointer, so missing names become empty texts.
    for (int i = 0; devices[i]; ++i)
        scanners.push_back({devices[i]->name ? devices[i]->name : "", devices[i]->vendor ? devices[i]->vendor : "",
                            devices[i]->model ? devices[i]->model : ""});
    return scanners;
}

CSaneScanner::CSaneScanner() = default;

CSaneScanner::~CSaneScanner()
{
    if (m_handle)
        sane_close(static_cast<SANE_Handle>(m_handle));
}

bool CSaneScanner::Open(const std::string& device, std::string* error)
{
    // The handle is kept until destruction, so one object opens one device: a second Open fails
    // and leaves the first device open.
    if (m_handle || !StartSane()) {
        if (error)
            *error = "SANE could not be started";
        return false;
    }
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(device.c_str(), &handle);
    if (status != SANE_STATUS_GOOD) {
        if (error)
            *error = sane_strstatus(status);
        return false;
    }
    // Set only after success, so a null m_handle tells the other methods that no device is open.
    m_handle = handle;
    return true;
}

// Needs an open device, which the callers check. Option 0 holds the number of options, so the
// search starts at 1 and stops at the first index without a descriptor. Options without a name are
// passed over. The index is looked up anew on every call because setting one option can change the
// descriptors of others.
int CSaneScanner::FindOption(const std::string& name)
{
    SANE_Handle handle = static_cast<SANE_Handle>(m_handle);
    for (int i = 1;; ++i) {
        const SANE_Option_Descriptor* option = sane_get_option_descriptor(handle, i);
        if (!option)
            return -1;
        if (option->name && name == option->name)
            return i;
    }
}

bool CSaneScanner::SetOption(const std::string& name, const std::string& value)
{
    if (!m_handle)
        return false;
    SANE_Handle handle = static_cast<SANE_Handle>(m_handle);
    const int index = FindOption(name);
    const SANE_Option_Descriptor* option = index > 0 ? sane_get_option_descriptor(handle, index) : nullptr;
    // An option can exist yet be inactive because of another option's value, so the order in which
    // options are set can decide whether this succeeds.
    if (!option || !SANE_OPTION_IS_SETTABLE(option->cap) || !SANE_OPTION_IS_ACTIVE(option->cap))
        return false;
    SANE_Status status = SANE_STATUS_INVAL;
    switch (option->type) {
    case SANE_TYPE_BOOL: {
        // The comparison minds case, and every other text switches the option off.
        SANE_Bool on = value == "yes" || value == "1" || value == "true";
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &on, nullptr);
        break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        char* end = nullptr;
        // `end` stays at the start of the text when no number is found there, which tells "abc"
        // from a real 0.
        const double number = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || option->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
            return false;
        // The size is in bytes and may cover several words, as for a per-channel table. Each word
        // gets the same number: a size of 12 with 4-byte words makes three.
        std::vector<SANE_Word> words(static_cast<std::size_t>(option->size) / sizeof(SANE_Word));
        // Integers are rounded, so 2.6 becomes 3. Fixed values are scaled by 65536, so 1.5 becomes
        // 98304.
        for (SANE_Word& word : words)
            word = option->type == SANE_TYPE_INT ? static_cast<SANE_Word>(std::lround(number)) : SANE_FIX(number);
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, words.data(), nullptr);
        break;
    }
    case SANE_TYPE_STRING: {
        std::string text = value;
        // SANE works on a writable buffer of the option's full size, with the final zero inside
        // it. "Gray" for an option of size 10 becomes 4 letters and 6 zeros; a longer word keeps
        // all its letters and one zero.
        text.resize(std::max<std::size_t>(static_cast<std::size_t>(option->size), value.size() + 1), '\0');
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        break;
    }
    // Buttons and groups hold no value that could be set from text.
    default: return false;
    }
    return status == SANE_STATUS_GOOD;
}

std::vector<std::string> CSaneScanner::OptionChoices(const std::string& name)
{
    std::vector<std::string> choices;
    const int index = m_handle ? FindOption(name) : -1;
    const SANE_Option_Descriptor* option =
        index > 0 ? sane_get_option_descriptor(static_cast<SANE_Handle>(m_handle), index) : nullptr;
    // The constraint is a union, so its string list may be read only when the constraint type says
    // so. The list ends with a null pointer.
    if (option && option->type == SANE_TYPE_STRING && option->constraint_type == SANE_CONSTRAINT_STRING_LIST)
        for (const SANE_String_Const* word = option->constraint.string_list; word && *word; ++word)
            choices.push_back(*word);
    return choices;
}

std::string CSaneScanner::GetOption(const std::string& name)
{
    if (!m_handle)
        return {};
    SANE_Handle handle = static_cast<SANE_Handle>(m_handle);
    const int index = FindOption(name);
    const SANE_Option_Descriptor* option = index > 0 ? sane_get_option_descriptor(handle, index) : nullptr;
    if (!option || option->size <= 0 || !SANE_OPTION_IS_ACTIVE(option->cap))
        return {};
    // The extra zeroed word ends a string that fills its whole size, and keeps the 4-byte copies
    // below inside the buffer even for an option of size 1.
    std::vector<char> buffer(static_cast<std::size_t>(option->size) + sizeof(SANE_Word));
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    SANE_Word word = 0;
    switch (option->type) {
    case SANE_TYPE_STRING: return std::string(buffer.data());
    case SANE_TYPE_BOOL:
    case SANE_TYPE_INT:
        // Copied byte by byte because the buffer holds chars, not words. Of an option with several
        // words only the first is given back.
        std::copy_n(buffer.data(), sizeof word, reinterpret_cast<char*>(&word));
        return option->type == SANE_TYPE_BOOL ? (word ? "yes" : "no") : std::to_string(word);
    case SANE_TYPE_FIXED:
        std::copy_n(buffer.data(), sizeof word, reinterpret_cast<char*>(&word));
        // Six decimals come out: the word 98304 gives "1.500000", which SetOption can read again.
        return std::to_string(SANE_UNFIX(word));
    default: return {};
    }
}

// Used twice for a page: StartPage calls it with no bytes to check the format alone, ReadPage with
// the received count to set the height. The numbers are passed by value, so `page` may be the very
// page they were taken from.
bool SizeScanPage(std::size_t received, int bytesPerLine, int lines, int pixelsPerLine, int channels, int depth,
                  SScanPage* page)
{
    if ((depth != 1 && depth != 8 && depth != 16) || (channels != 1 && channels != 3) || bytesPerLine <= 0 ||
        pixelsPerLine <= 0)
        return false;
    // Counted in 64 bits, as the product can pass the range of int. Bits round up to bytes: 1001
    // one-bit pixels need 126 bytes, so lines of 126 to 4222 bytes are accepted.
    const long long needBits = static_cast<long long>(pixelsPerLine) * channels * depth;
    // A device's claims size the buffers: a line wider than a saved picture can be, or padded far
    // beyond its pixels, is refused before anything is allocated for it.
    if ((needBits + 7) / 8 > bytesPerLine || pixelsPerLine > kMaxScanSide ||
        bytesPerLine > (needBits + 7) / 8 + kMaxLinePadding)
        return false;
    // The division drops a partial last line: 10300 bytes at 1000 a line are 10 lines, or 8 when
    // `lines` is 8. A negative `lines` sets no limit.
    long long whole = static_cast<long long>(received / static_cast<std::size_t>(bytesPerLine));
    if (lines >= 0 && whole > lines)
        whole = lines;
    if (whole > INT_MAX)
        return false;
    page->width = pixelsPerLine;
    page->height = static_cast<int>(whole);
    page->channels = channels;
    page->depth = depth;
    page->bytesPerLine = bytesPerLine;
    // The buffer must really hold the counted lines, else Row would read past its end. With no
    // bytes received the height is 0 and an empty buffer passes.
    return page->lines.size() >= static_cast<std::size_t>(whole) * static_cast<std::size_t>(bytesPerLine);
}

// The result points either into `in` or into `scratch`, so callers must use the returned pointer
// and keep both buffers alive while they do.
const std::uint8_t* LineSamples(const SScanPage& format, const std::uint8_t* in, std::uint8_t* scratch)
{
    if (format.depth == 8)
        return in;
    const std::size_t samples = static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.channels);
    if (format.depth == 16) {
        for (std::size_t s = 0; s < samples; ++s) {
            // Copied as bytes because a sample need not be aligned. The high byte is kept: 0xABCD
            // becomes 0xAB.
            std::uint16_t sample = 0;
            std::copy_n(in + 2 * s, 2, reinterpret_cast<std::uint8_t*>(&sample));
            scratch[s] = static_cast<std::uint8_t>(sample >> 8);
        }
    } else {
        // The first sample sits in the highest bit. Sample 10 is in byte 1, shifted down by 5; a
        // set bit gives 0, a clear one 255.
        for (std::size_t s = 0; s < samples; ++s)
            scratch[s] = (in[s / 8] >> (7 - s % 8)) & 1 ? 0 : 255;
    }
    return scratch;
}

// `y` must lie in 0 to height - 1; it is not checked. The offset is computed in size_t because a
// large page can exceed the range of int.
const std::uint8_t* SScanPage::Row(int y, std::uint8_t* scratch) const
{
    return LineSamples(*this, lines.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine),
                       scratch);
}

eScanResult CSaneScanner::StartPage(SScanPage* format, std::string* error)
{
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return eScanResult::eFailed;
    };
    if (!m_handle)
        return fail("no device is open");
    SANE_Handle handle = static_cast<SANE_Handle>(m_handle);
    SANE_Status status = sane_start(handle);
    // An empty feeder is the normal end of a stack, so the error text is left alone.
    if (status == SANE_STATUS_NO_DOCS)
        return eScanResult::eNoMore;
    if (status != SANE_STATUS_GOOD)
        return fail(sane_strstatus(status));
    SANE_Parameters parameters{};
    // Asked after sane_start, when the values are those of the running scan and no longer an
    // estimate. From here on each refusal cancels first, or the device would be left in a started
    // scan.
    if (sane_get_parameters(handle, &parameters) != SANE_STATUS_GOOD) {
        sane_cancel(handle);
        return fail("the device gave no page size");
    }
    // Separate red, green and blue frames give 0 here. A frame that is not the last means more
    // passes follow, and is refused as well.
    const int channels = parameters.format == SANE_FRAME_GRAY ? 1 : parameters.format == SANE_FRAME_RGB ? 3 : 0;
    if (channels == 0 || !parameters.last_frame) {
        sane_cancel(handle);
        return fail("the device sends its colours in separate passes");
    }
    if (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) {
        sane_cancel(handle);
        return fail("the device sends samples of a depth Tavelor does not take");
    }
    // Sized over no bytes: the format is checked, the height counted as lines come.
    if (!SizeScanPage(0, parameters.bytes_per_line, -1, parameters.pixels_per_line, channels, parameters.depth,
                      &m_page)) {
        sane_cancel(handle);
        return fail("the device's lines are too short for their pixels");
    }
    // SizeScanPage limits the width only. A device that answers -1 passes here and is limited
    // while ReadPage grows its buffer.
    if (parameters.lines > kMaxScanSide) {
        sane_cancel(handle);
        return fail("the device announces a page longer than a picture can be");
    }
    // A count of 0 is treated as unknown too. NextLine gives nothing for a height of -1, so such a
    // page has to go through ReadPage.
    m_page.height = parameters.lines > 0 ? parameters.lines : -1;
    // Bytes left over from an earlier page would otherwise be given out as this page's first
    // lines.
    m_begin = m_end = 0;
    m_samples.resize(static_cast<std::size_t>(m_page.width) * static_cast<std::size_t>(channels));
    if (m_page.height > 0) {
        // Lines stream through a buffer of a few hundred kilobytes, kept in the processor's cache.
        const std::size_t line = static_cast<std::size_t>(m_page.bytesPerLine);
        // 256 kB rounded down to whole lines: at 7650 bytes a line that is 34 lines, 260100 bytes.
        // A line longer than 256 kB makes the quotient 0, and the buffer then holds one line.
        m_page.lines.resize(std::max<std::size_t>(line, (std::size_t{256} << 10) / line * line));
    }
    format->width = m_page.width;
    format->height = m_page.height;
    format->channels = m_page.channels;
    format->depth = m_page.depth;
    format->bytesPerLine = m_page.bytesPerLine;
    format->lines.clear();
    return eScanResult::ePage;
}

// Needs free room after m_end. It returns false both at the end of the page and on a failure; only
// the failure writes a text, so callers tell them apart by starting with an empty one.
bool CSaneScanner::ReadMore(std::string* error)
{
    SANE_Int got = 0;
    // One read may bring fewer bytes than asked for, so callers loop. The request is capped at 1
    // << 30 to fit SANE_Int.
    const SANE_Status status =
        sane_read(static_cast<SANE_Handle>(m_handle), m_page.lines.data() + m_end,
                  static_cast<SANE_Int>(std::min<std::size_t>(m_page.lines.size() - m_end, 1 << 30)), &got);
    if (status == SANE_STATUS_EOF)
        return false;
    if (status != SANE_STATUS_GOOD) {
        if (error)
            *error = sane_strstatus(status);
        return false;
    }
    m_end += static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(m_page.lines.size() - m_end)));
    return true;
}

// The pointer leads into the line buffer or into m_samples and holds only until the next call.
// Lines given out are not counted here, so the caller must stop after the announced height.
const std::uint8_t* CSaneScanner::NextLine(std::string* error)
{
    const std::size_t line = static_cast<std::size_t>(m_page.bytesPerLine);
    if (!m_handle || m_page.height <= 0 || m_page.lines.size() < line)
        return nullptr;
    if (m_end - m_begin < line) {
        // The part of a line left at the end moves to the front, and the buffer fills behind it.
        std::copy(m_page.lines.begin() + static_cast<std::ptrdiff_t>(m_begin),
                  m_page.lines.begin() + static_cast<std::ptrdiff_t>(m_end), m_page.lines.begin());
        // The length must be taken before m_begin is cleared. With m_begin at 34000 and m_end at
        // 34300, the 300 moved bytes leave m_end at 300, and reading goes on from there.
        m_end -= m_begin;
        m_begin = 0;
        while (m_end < line)
            if (!ReadMore(error)) {
                // No text after a false ReadMore means the page ended, here in the middle of the
                // announced lines.
                if (error && error->empty())
                    *error = "the device ended the page early";
                return nullptr;
            }
    }
    const std::uint8_t* in = m_page.lines.data() + m_begin;
    m_begin += line;
    return LineSamples(m_page, in, m_samples.data());
}

bool CSaneScanner::ReadPage(SScanPage* page, std::string* error)
{
    // bytesPerLine is 0 until StartPage has filled m_page, and again after a page was handed over
    // below.
    if (!m_handle || m_page.bytesPerLine <= 0)
        return false;
    // The lines are read straight into the page: all of them at once when the device announced
    // how many, else into a buffer that doubles as they come.
    const std::size_t lineBytes = static_cast<std::size_t>(m_page.bytesPerLine);
    const bool known = m_page.height > 0;
    // Kept aside because SizeScanPage overwrites the height below; -1 there means that all whole
    // lines count.
    const int announced = m_page.height;
    // Emptied first, so that a larger allocation has no old bytes to copy.
    m_page.lines.clear();
    m_page.lines.resize(known ? static_cast<std::size_t>(announced) * lineBytes
                              : std::max<std::size_t>(lineBytes * 64, 1 << 20));
    PreferLargePages(m_page.lines.data(), m_page.lines.size());
    m_begin = m_end = 0;
    std::vector<std::uint8_t> surplus;
    for (;;) {
        if (m_end == m_page.lines.size() && !known) {
            // A device that never ends its page would take all memory.
            if (m_end >= static_cast<std::size_t>(kMaxScanSide) * lineBytes) {
                if (error)
                    *error = "the page is longer than a picture can be";
                return false;
            }
            m_page.lines.resize(m_page.lines.size() * 2);
            // m_end is the old size here, so only the added half gets the hint, before the device
            // writes to it.
            PreferLargePages(m_page.lines.data() + m_end, m_page.lines.size() - m_end);
        }
        if (m_end < m_page.lines.size()) {
            // A text of its own, so that something already in `error` is not taken for a failure:
            // empty after a false ReadMore means the page ended.
            std::string failure;
            if (!ReadMore(&failure)) {
                if (!failure.empty()) {
                    if (error)
                        *error = failure;
                    return false;
                }
                break;
            }
            continue;
        }
        // What comes beyond the announced lines is read and left.
        if (surplus.empty())
            surplus.resize(1 << 16);
        // Reading goes on until the device reports the end, so a failure after the last announced
        // line still fails the page.
        SANE_Int got = 0;
        const SANE_Status status = sane_read(static_cast<SANE_Handle>(m_handle), surplus.data(),
                                             static_cast<SANE_Int>(surplus.size()), &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            if (error)
                *error = sane_strstatus(status);
            return false;
        }
    }
    SScanPage& read = m_page;
    // m_end is the number of bytes received. A page that ends early is shortened, not refused:
    // 1000000 bytes at 7650 a line give 130 lines, even if 3300 were announced.
    if (!SizeScanPage(m_end, read.bytesPerLine, announced, read.width, read.channels, read.depth, &read) ||
        read.height == 0) {
        if (error)
            *error = "the device sent no whole line";
        return false;
    }
    // Cuts off the unfilled rest of the buffer and any partial last line, so the size matches the
    // height.
    read.lines.resize(static_cast<std::size_t>(read.height) * lineBytes);
    *page = std::move(m_page);
    // A move leaves the plain numbers in place. The fresh page sets bytesPerLine to 0, which makes
    // ReadPage and NextLine refuse until the next StartPage.
    m_page = SScanPage();
    return true;
}

// SANE ends a page with the same call whether it was read to its end or given up midway.
void CSaneScanner::EndPage()
{
    if (m_handle)
        sane_cancel(static_cast<SANE_Handle>(m_handle));
}
