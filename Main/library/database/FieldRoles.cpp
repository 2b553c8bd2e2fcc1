#include "Main/library/database/FieldRoles.h"

namespace {

constexpr std::array<int, kRoleCount> Identity()
{
    std::array<int, kRoleCount> roles{};
    for (int role = 0; role < kRoleCount; ++role)
        roles[static_cast<std::size_t>(role)] = role;
    return roles;
}

} // namespace

// Constant-initialised, so it holds the identity before any static constructor runs.
std::array<int, kRoleCount> g_fieldRoles = Identity();

void ResetFieldRoles()
{
    g_fieldRoles = Identity();
}
