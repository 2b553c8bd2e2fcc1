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
    constexpr std::uintptr_t kLarge = std::uintptr_t{2} << 20;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kLarge - 1) & ~(kLarge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kLarge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

} // namespace

std::vector<SScannerInfo> ListScanners()
{
    std::vector<SScannerInfo> scanners;
    const SANE_Device** devices = nullptr;
    if (!StartSane() || sane_get_devices(&devices, SANE_TRUE) != SANE_STATUS_GOOD || !devices)
        return scanners;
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
    m_handle = handle;
    return true;
}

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
    if (!option || !SANE_OPTION_IS_SETTABLE(option->cap) || !SANE_OPTION_IS_ACTIVE(option->cap))
        return false;
    SANE_Status status = SANE_STATUS_INVAL;
    switch (option->type) {
    case SANE_TYPE_BOOL: {
        SANE_Bool on = value == "yes" || value == "1" || value == "true";
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &on, nullptr);
        break;
    }
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED: {
        char* end = nullptr;
        const double number = std::strtod(value.c_str(), &end);
        if (end == value.c_str() || option->size < static_cast<SANE_Int>(sizeof(SANE_Word)))
            return false;
        std::vector<SANE_Word> words(static_cast<std::size_t>(option->size) / sizeof(SANE_Word));
        for (SANE_Word& word : words)
            word = option->type == SANE_TYPE_INT ? static_cast<SANE_Word>(std::lround(number)) : SANE_FIX(number);
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, words.data(), nullptr);
        break;
    }
    case SANE_TYPE_STRING: {
        std::string text = value;
        text.resize(std::max<std::size_t>(static_cast<std::size_t>(option->size), value.size() + 1), '\0');
        status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, text.data(), nullptr);
        break;
    }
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
    std::vector<char> buffer(static_cast<std::size_t>(option->size) + sizeof(SANE_Word));
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) != SANE_STATUS_GOOD)
        return {};
    SANE_Word word = 0;
    switch (option->type) {
    case SANE_TYPE_STRING: return std::string(buffer.data());
    case SANE_TYPE_BOOL:
    case SANE_TYPE_INT:
        std::copy_n(buffer.data(), sizeof word, reinterpret_cast<char*>(&word));
        return option->type == SANE_TYPE_BOOL ? (word ? "yes" : "no") : std::to_string(word);
    case SANE_TYPE_FIXED:
        std::copy_n(buffer.data(), sizeof word, reinterpret_cast<char*>(&word));
        return std::to_string(SANE_UNFIX(word));
    default: return {};
    }
}

bool SizeScanPage(std::size_t received, int bytesPerLine, int lines, int pixelsPerLine, int channels, int depth,
                  SScanPage* page)
{
    if ((depth != 1 && depth != 8 && depth != 16) || (channels != 1 && channels != 3) || bytesPerLine <= 0 ||
        pixelsPerLine <= 0)
        return false;
    const long long needBits = static_cast<long long>(pixelsPerLine) * channels * depth;
    if ((needBits + 7) / 8 > bytesPerLine)
        return false;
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
    return page->lines.size() >= static_cast<std::size_t>(whole) * static_cast<std::size_t>(bytesPerLine);
}

const std::uint8_t* SScanPage::Row(int y, std::uint8_t* scratch) const
{
    const std::uint8_t* in = lines.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(bytesPerLine);
    if (depth == 8)
        return in;
    const std::size_t samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    if (depth == 16) {
        for (std::size_t s = 0; s < samples; ++s) {
            std::uint16_t sample = 0;
            std::copy_n(in + 2 * s, 2, reinterpret_cast<std::uint8_t*>(&sample));
            scratch[s] = static_cast<std::uint8_t>(sample >> 8);
        }
    } else {
        for (std::size_t s = 0; s < samples; ++s)
            scratch[s] = (in[s / 8] >> (7 - s % 8)) & 1 ? 0 : 255;
    }
    return scratch;
}

eScanResult CSaneScanner::ScanPage(SScanPage* page, std::string* error)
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
    if (status == SANE_STATUS_NO_DOCS)
        return eScanResult::eNoMore;
    if (status != SANE_STATUS_GOOD)
        return fail(sane_strstatus(status));
    SANE_Parameters parameters{};
    if (sane_get_parameters(handle, &parameters) != SANE_STATUS_GOOD) {
        sane_cancel(handle);
        return fail("the device gave no page size");
    }
    const int channels = parameters.format == SANE_FRAME_GRAY ? 1 : parameters.format == SANE_FRAME_RGB ? 3 : 0;
    if (channels == 0 || !parameters.last_frame) {
        sane_cancel(handle);
        return fail("the device sends its colours in separate passes");
    }
    if (parameters.depth != 1 && parameters.depth != 8 && parameters.depth != 16) {
        sane_cancel(handle);
        return fail("the device sends samples of a depth Tavelor does not take");
    }
    // The lines are read straight into the page: all of them at once when the device knows how
    // many, else into a buffer that doubles as they come.
    std::vector<std::uint8_t, SUninitialisedAllocator<std::uint8_t>>& data = page->lines;
    const std::size_t lineBytes = parameters.bytes_per_line > 0 ? static_cast<std::size_t>(parameters.bytes_per_line) : 1;
    const bool known = parameters.lines > 0;
    data.resize(known ? static_cast<std::size_t>(parameters.lines) * lineBytes : std::max<std::size_t>(lineBytes * 64, 1 << 20));
    PreferLargePages(data.data(), data.size());
    std::size_t received = 0;
    std::vector<std::uint8_t> surplus;
    for (;;) {
        if (received == data.size() && !known) {
            data.resize(data.size() * 2);
            PreferLargePages(data.data() + received, data.size() - received);
        }
        // What comes beyond the announced lines is read and left.
        const bool full = received == data.size();
        if (full && surplus.empty())
            surplus.resize(1 << 16);
        std::uint8_t* into = full ? surplus.data() : data.data() + received;
        const std::size_t room = full ? surplus.size() : data.size() - received;
        SANE_Int got = 0;
        status = sane_read(handle, into, static_cast<SANE_Int>(std::min<std::size_t>(room, 1 << 30)), &got);
        if (status == SANE_STATUS_EOF)
            break;
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(handle);
            return fail(sane_strstatus(status));
        }
        if (!full)
            received += static_cast<std::size_t>(std::clamp<SANE_Int>(got, 0, static_cast<SANE_Int>(room)));
    }
    sane_cancel(handle);
    if (!SizeScanPage(received, parameters.bytes_per_line, parameters.lines, parameters.pixels_per_line, channels,
                      parameters.depth, page) ||
        page->height == 0)
        return fail("the device sent no whole line");
    data.resize(static_cast<std::size_t>(page->height) * lineBytes);
    return eScanResult::ePage;
}
