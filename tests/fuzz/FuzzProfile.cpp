// The settings parser on any bytes: it never fails, its text is the input byte for byte, and
// edits read back as written.

#include "Platform/base/ProfileDocument.h"
#include "tests/fuzz/FuzzTargets.h"

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

int FuzzProfile(const std::uint8_t* data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    CProfileDocument document;
    document.Parse(text);
    Check(document.Text() == text);

    // Names from the input itself reach the sections and keys it holds.
    std::string_view firstLine = text.substr(0, text.find('\n'));
    document.Find(firstLine, firstLine);
    document.Find("", "");

    if (document.Set("Fuzz Section", "Key", "value")) {
        std::optional<std::string_view> value = document.Find("fuzz SECTION", "key");
        Check(value && *value == "value");
        CProfileDocument reread;
        reread.Parse(document.Text());
        value = reread.Find("Fuzz Section", "Key");
        Check(value && *value == "value");
    }
    document.DeleteKey("Fuzz Section", "Key");
    Check(!document.Find("Fuzz Section", "Key"));
    document.DeleteSection(firstLine);
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzProfile(data, size);
}
#endif
