/*
 * Both overloads share one loop that folds each pair of bytes and stops at a difference, a common
 * terminator or the count.
 */
#include "Main/core/text/CaseBlindCompare.h"

namespace {

int Folded(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

} // namespace

int CaseBlindCompare(const char* a, const char* b)
{
    return CaseBlindCompare(a, b, static_cast<std::size_t>(-1));
}

int CaseBlindCompare(const char* a, const char* b, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const int difference = Folded(a[i]) - Folded(b[i]);
        // With no difference, a zero in `a` means `b` ends here too.
        if (difference != 0 || a[i] == '\0')
            return difference;
    }
    return 0;
}
