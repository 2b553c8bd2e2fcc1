#include "Main/core/text/CaseBlindCompare.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <string>
#include <strings.h>

namespace {

int Sign(int value) { return (value > 0) - (value < 0); }

// The C run time's own compare in the C locale, whatever locale the test process runs in.
class CLocaleCompare
{
public:
    CLocaleCompare() : m_locale(newlocale(LC_ALL_MASK, "C", nullptr)) {}
    ~CLocaleCompare() { freelocale(m_locale); }
    CLocaleCompare(const CLocaleCompare&) = delete;
    CLocaleCompare& operator=(const CLocaleCompare&) = delete;
    int Compare(const char* a, const char* b) const { return strcasecmp_l(a, b, m_locale); }
    int Compare(const char* a, const char* b, std::size_t n) const { return strncasecmp_l(a, b, n, m_locale); }

private:
    locale_t m_locale;
};

} // namespace

// Every pair of one-byte texts orders as strcasecmp orders it in the C locale: only A-Z fold, the
// bytes around them and every byte from 0x80 up compare as they are.
TEST(CaseBlindCompare, EveryBytePairOrdersAsTheCRunTime)
{
    const CLocaleCompare c;
    for (int x = 1; x < 256; ++x)
        for (int y = 1; y < 256; ++y) {
            const char a[2] = {static_cast<char>(x), '\0'};
            const char b[2] = {static_cast<char>(y), '\0'};
            ASSERT_EQ(Sign(CaseBlindCompare(a, b)), Sign(c.Compare(a, b))) << std::hex << x << " against " << y;
            ASSERT_EQ(CaseBlindCompare(a, b) == 0, x == y || ((x ^ y) == 0x20 && (x | 0x20) >= 'a' && (x | 0x20) <= 'z'))
                << std::hex << x << " against " << y;
        }
}

// Longer texts, prefixes, counts that stop before, at and past the end, and 8-bit text.
TEST(CaseBlindCompare, TextsAndCountsAsTheCRunTime)
{
    struct SCase
    {
        const char* a;
        const char* b;
        int sign; // of the whole compare
    };
    const SCase cases[] = {
        {"", "", 0},
        {"", "a", -1},
        {"IMG_0001.JPG", "img_0001.jpg", 0},
        {".Jpeg", ".jpg", -1},
        {"abc", "ABCD", -1},
        {"ABCD", "abc", 1},
        {"_", "A", -1},         // '_' lies between 'Z' and 'a': it sorts before the folded letters
        {"[", "z", -1},
        {"@", "`", -1},
        {"Zebra", "apple", 1},
        {"\xc3\x84pfel", "\xc3\xa4pfel", -1}, // UTF-8 letters are not folded
        {"\xc4", "\xe4", -1},                 // nor are Latin-1 ones
        {"caf\xc3\xa9", "CAF\xc3\xa9", 0},
        {"\xff", "a", 1},
    };
    const CLocaleCompare c;
    for (const SCase& k : cases) {
        SCOPED_TRACE(std::string(k.a) + " against " + k.b);
        EXPECT_EQ(Sign(CaseBlindCompare(k.a, k.b)), k.sign);
        EXPECT_EQ(Sign(CaseBlindCompare(k.a, k.b)), Sign(c.Compare(k.a, k.b)));
        EXPECT_EQ(Sign(CaseBlindCompare(k.b, k.a)), -k.sign);
        for (std::size_t n = 0; n < 12; ++n)
            EXPECT_EQ(Sign(CaseBlindCompare(k.a, k.b, n)), Sign(c.Compare(k.a, k.b, n))) << n;
    }
    EXPECT_EQ(CaseBlindCompare("abcX", "ABCy", 3), 0);
    EXPECT_LT(CaseBlindCompare("abcX", "ABCy", 4), 0);
    EXPECT_EQ(CaseBlindCompare("abc", "ABC", 100), 0);
}
