#include "Main/core/text/CompanyName.h"

#include <cstdio>

namespace {

constexpr int kTextBuffer = 260;
char g_companyText[kTextBuffer];

} // namespace

const char* FormatWithCompanyName(const char* format)
{
    // The format comes from the program's own texts and holds one "%s".
    std::snprintf(g_companyText, sizeof g_companyText, format ? format : "", "Dravisk");
    return g_companyText;
}
