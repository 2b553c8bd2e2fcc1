/*
 * Keeps two arrays in step: the fields by recency, and for each menu place an index into them. The
 * constructor sets defaults, then replaces both arrays together if the file yields every key; Use
 * reorders them in memory, and the destructor saves them.
 */
#include "Main/browser/tree/ExpandFieldList.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/library/database/FieldRoles.h"

#include <cstdio>
#include <filesystem>

namespace {

constexpr const char* kSection = "ExpandFields";

std::string Key(const char* name, int k)
{
    char key[16];
    std::snprintf(key, sizeof key, "%s%d", name, k);
    return key;
}

} // namespace

CExpandFieldList::CExpandFieldList(std::string path) : m_path(std::move(path))
{
    SetDefaults();
    if (m_path.empty())
        return;
    // Read into locals first, so a missing key leaves the defaults whole.
    std::array<int, 3> f{}, o{};
    for (int k = 0; k < 3; ++k) {
        f[k] = ReadIniInt(m_path.c_str(), kSection, Key("Field", k).c_str(), -1);
        o[k] = f[k] == -1 ? -1 : ReadIniInt(m_path.c_str(), kSection, Key("Order", k).c_str(), -1);
        // A damaged order would index outside the list: it counts as missing.
        if (f[k] == -1 || o[k] < 0 || o[k] > 2)
            return;
    }
    fields = f;
    order = o;
}

CExpandFieldList::~CExpandFieldList() { Save(); }

void CExpandFieldList::SetDefaults()
{
    fields = {g_fieldRoles[kRoleFolderPath], g_fieldRoles[kRoleEvent], g_fieldRoles[kRoleImportTag2]};
    order = {0, 1, 2};
}

void CExpandFieldList::Save() const
{
    if (m_path.empty())
        return;
    std::error_code error;
    // A read-only file would refuse the writes below; the error code keeps this from throwing, as
    // the destructor runs it.
    if (std::filesystem::exists(m_path, error))
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_write, std::filesystem::perm_options::add,
                                     error);
    for (int k = 0; k < 3; ++k) {
        WriteIniInt(m_path.c_str(), kSection, Key("Field", k).c_str(), fields[k]);
        WriteIniInt(m_path.c_str(), kSection, Key("Order", k).c_str(), order[k]);
    }
}

void CExpandFieldList::Use(int field)
{
    int j = -1;
    for (int k = 0; k < 3; ++k)
        if (fields[k] == field)
            j = k;
    if (j < 0) {
        fields = {field, fields[0], fields[1]};
        // The place that showed index 2, the field pushed out, wraps to 0, the new field.
        for (int& o : order)
            o = (o + 1) % 3;
        return;
    }
    for (int k = j; k > 0; --k)
        fields[k] = fields[k - 1];
    fields[0] = field;
    // With j = 1, order {0, 1, 2} becomes {1, 0, 2}: each place still shows its field.
    for (int& o : order)
        o = o < j ? o + 1 : (o == j ? 0 : o);
}
