#pragma once

// The field roles: entry r of g_fieldRoles is the user field (a slot of the tag table) that plays
// role r, such as the folder path or the import time. The identity until a library load copies the
// tag table's role table into it. Written on the user-interface thread; other threads only read it.

#include <array>

constexpr int kRoleCount = 256;
// The field of nested folder-path tags, which a portable copy leaves out.
constexpr int kRoleFolderPath = 7;

extern std::array<int, kRoleCount> g_fieldRoles;

// Makes every role r name field r again.
void ResetFieldRoles();
