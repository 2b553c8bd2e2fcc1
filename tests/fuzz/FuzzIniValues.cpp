// The typed settings values on any settings file: the first byte picks the size of the struct
// value, the rest is the file. Key V of section S is read as every type and checked against the
// rules the readers document; colours, rectangles and structs then round-trip through a second file.

#include "Main/core/io/IniFunctions.h"
#include "Platform/base/Folders.h"
#include "Platform/base/Profile.h"
#include "tests/fuzz/FuzzTargets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <strings.h>
#include <unistd.h>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// The integer rule of the settings files, written out apart from the reader: blanks, a sign,
// the leading digits, wrapping at 32 bits; a missing or empty value gives the default.
int ReferenceInt(const std::string& value, bool found, int defaultValue)
{
    if (!found || value.empty())
        return defaultValue;
    std::size_t i = value.find_first_not_of(" \t");
    if (i == std::string::npos)
        return 0;
    bool negative = false;
    if (value[i] == '-' || value[i] == '+')
        negative = value[i++] == '-';
    std::uint32_t n = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        n = n * 10u + static_cast<std::uint32_t>(value[i] - '0');
    return static_cast<int>(negative ? 0u - n : n);
}

int Hex(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = static_cast<char>(c | 0x20);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// Whether the value is a struct of `size` bytes by the struct form's own definition.
bool IsStructValue(const std::string& value, unsigned size)
{
    if (value.size() != 2 * static_cast<std::size_t>(size) + 2)
        return false;
    unsigned sum = 0;
    for (unsigned i = 0; i <= size; ++i) {
        const int high = Hex(value[2 * i]), low = Hex(value[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        if (i < size)
            sum += static_cast<unsigned>(high * 16 + low);
        else if ((sum & 0xFF) != static_cast<unsigned>(high * 16 + low))
            return false;
    }
    return true;
}

const std::string& Folder()
{
    static const std::string folder = [] {
        std::string path = GetTempFolder() + "/fuzz-ini-" + std::to_string(::getpid());
        Check(CreateFolderChain(path));
        return path;
    }();
    return folder;
}

} // namespace

int FuzzIniValues(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const unsigned structSize = data[0] % 24;
    const std::string input = Folder() + "/in.ini";
    const std::string output = Folder() + "/out.ini";
    std::ofstream(input, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data + 1),
                                                                  static_cast<std::streamsize>(size - 1));
    std::remove(output.c_str());
    // The cache tells files apart by their time stamp, which may not move between two quick writes.
    FlushProfileCache();
    const char* in = input.c_str();
    const char* out = output.c_str();

    // The raw text, with a default no file can hold, tells a missing key from a present one.
    std::string raw;
    GetPrivateProfileString("S", "V", "\n", raw, in);
    const bool found = raw != "\n";

    std::string text;
    const int nonEmpty = ReadIniString(in, "S", "V", nullptr, text);
    Check(text == (found ? raw : std::string()));
    Check(nonEmpty == (text.empty() ? 0 : 1));

    const int value = ReadIniInt(in, "S", "V", 12345);
    Check(value == ReferenceInt(raw, found, 12345));
    Check(ReadIniBool(in, "S", "V", 7) == (ReferenceInt(raw, found, 7) != 0 ? 1 : 0));

    // A colour reads whatever the text; what is written as one reads back as it was written.
    const int colour = ReadIniColor(in, "S", "V", 0x123456);
    if (!found)
        Check(colour == 0x123456);
    Check(WriteIniColor(out, "S", "C", colour) == 1);
    Check(ReadIniColor(out, "S", "C", -1) == (colour & 0xFFFFFF));

    RECT rect{-1, -1, -1, -1};
    Check(ReadIniRect(in, "S", "V", &rect) == 1);
    if (!found)
        Check(rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0);
    RECT back{};
    Check(WriteIniRect(out, "S", "R", &rect) == 1);
    Check(ReadIniRect(out, "S", "R", &back) == 1);
    Check(back.left == rect.left && back.top == rect.top && back.right == rect.right && back.bottom == rect.bottom);

    // A struct is read only when the text is one, and then writes back as the same digits; a
    // refused read leaves the caller's block alone.
    unsigned char block[24];
    std::memset(block, 0xA5, sizeof block);
    const int read = ReadIniStruct(in, "S", "V", block, structSize);
    Check(read == (found && IsStructValue(raw, structSize) ? 1 : 0));
    if (read) {
        Check(WriteIniStruct(out, "S", "B", block, structSize) == 1);
        std::string written;
        GetPrivateProfileString("S", "B", "", written, out);
        Check(written.size() == raw.size() && strcasecmp(written.c_str(), raw.c_str()) == 0);
    } else {
        for (unsigned char b : block)
            Check(b == 0xA5);
    }
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzIniValues(data, size);
}
#endif
