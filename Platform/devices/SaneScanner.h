#pragma once

// Scanners through SANE: the devices, one opened device with its options set by name, and pages
// read line by line as they come, or whole. A page's size comes from the device's own bytes per
// line and line count; a device that does not know its line count ahead (a hand scanner answers
// -1) gives as many lines as it sends. Samples of 1, 8 or 16 bits are taken and given back as 8-bit grey or RGB; other depths
// and multi-pass frames are refused. One object talks to one device from one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SScannerInfo
{
    std::string device; // "test:0"
    std::string vendor;
    std::string model;
};

// Storage that grows without clearing: every byte is written by the device before it is read, and
// clearing a page of tens of megabytes first costs as much as reading it.
template <class T> struct SUninitialisedAllocator : std::allocator<T>
{
    template <class U> struct rebind
    {
        using other = SUninitialisedAllocator<U>;
    };
    SUninitialisedAllocator() = default;
    template <class U> SUninitialisedAllocator(const SUninitialisedAllocator<U>&) noexcept {}
    template <class U> void construct(U* at) noexcept { ::new (static_cast<void*>(at)) U; }
    template <class U, class... Args> void construct(U* at, Args&&... args)
    {
        ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
};

// A page as the device sent it: `height` lines of `bytesPerLine` bytes, each holding `width` pixels
// of `channels` samples of `depth` bits (1: a set bit is black; 16: the machine's byte order).
struct SScanPage
{
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 3 RGB
    int depth = 8;
    int bytesPerLine = 0;
    std::vector<std::uint8_t, SUninitialisedAllocator<std::uint8_t>> lines;

    // Line y as 8-bit samples, width * channels of them: the line itself when it already is that,
    // else turned into `scratch` (width * channels bytes).
    const std::uint8_t* Row(int y, std::uint8_t* scratch) const;
};

// A line of the page's format as 8-bit samples: the line itself at 8 bits, else turned into
// `scratch`.
const std::uint8_t* LineSamples(const SScanPage& format, const std::uint8_t* line, std::uint8_t* scratch);

enum class eScanResult
{
    ePage,     // a page was read
    eNoMore,   // the feeder is empty
    eFailed,   // the device failed or sent what cannot be taken (the reason in the error text)
};

std::vector<SScannerInfo> ListScanners();

class CSaneScanner
{
public:
    CSaneScanner();
    ~CSaneScanner();
    CSaneScanner(const CSaneScanner&) = delete;
    CSaneScanner& operator=(const CSaneScanner&) = delete;

    bool Open(const std::string& device, std::string* error);
    // Sets an option by its name ("resolution", "mode", "tl-x"...) from text: numbers for integer
    // and fixed options, "yes"/"no" for switches, the word itself for strings. False when the
    // device has no such settable option or refuses the value.
    bool SetOption(const std::string& name, const std::string& value);
    // The words a string option may take ("Color", "Gray"...); empty for another option.
    std::vector<std::string> OptionChoices(const std::string& name);
    // The option's current text value; empty when there is none.
    std::string GetOption(const std::string& name);
    // Starts a page: `format` gets its width, channels, depth and bytes per line, and its height
    // when the device announces it, else -1 (a hand scanner). Its lines are then read with
    // NextLine (an announced height) or ReadPage; EndPage ends the page either way.
    eScanResult StartPage(SScanPage* format, std::string* error);
    // The next of the announced lines as 8-bit samples (as SScanPage::Row gives them), read as the
    // device sends it through one reused buffer; null when the page ends early or the device fails.
    const std::uint8_t* NextLine(std::string* error);
    // Every line the device sends until it ends the page, into `page` (its format included).
    // False when the device failed or sent no whole line.
    bool ReadPage(SScanPage* page, std::string* error);
    void EndPage();

private:
    int FindOption(const std::string& name);
    // Reads from the device into m_chunk after its m_end; false at the end of the page.
    bool ReadMore(std::string* error);

    void* m_handle = nullptr;
    SScanPage m_page; // the started page's format, its lines a reused buffer
    std::size_t m_begin = 0;
    std::size_t m_end = 0;
    std::vector<std::uint8_t> m_samples;
};

// The most pixels a scanned page has across or down: what a JPEG file holds.
constexpr int kMaxScanSide = 65500;
// The most bytes a device may pad a line with after its pixels.
constexpr int kMaxLinePadding = 4096;

// Checks the device's line format and sizes the page over the `received` bytes of its lines:
// `bytesPerLine` bytes a line, as many whole lines as came (all of them when `lines` is -1, else at
// most `lines`), `pixelsPerLine` pixels of `channels` samples of `depth` bits. False for another
// depth, lines too short for their pixels or padded by more than kMaxLinePadding, or more than
// kMaxScanSide pixels across.
bool SizeScanPage(std::size_t received, int bytesPerLine, int lines, int pixelsPerLine, int channels, int depth,
                  SScanPage* page);
