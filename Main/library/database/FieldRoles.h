#pragma once

// The field roles: entry r of g_fieldRoles is the user field (a slot of the tag table) that plays
// role r, such as the folder path or the import time. The identity until a library load copies the
// tag table's role table into it. Written on the user-interface thread; other threads only read it.

#include <array>

constexpr int kRoleCount = 256;

// Every role has its name here. Tag.tab stores the role table by role number, so a number never
// changes its meaning; a new role takes the next free number.
constexpr int kRoleMediaType = 0;  // tags by format: the categories picture, video, sound at the top
constexpr int kRoleAuthor = 1;     // a song's artist or a picture's author
constexpr int kRoleYear = 2;       // the year taken, or a song's year
constexpr int kRoleImportTag = 3;  // the first of the two tags an import session gives its media
constexpr int kRoleNumber = 4;     // the user's tags only, sorted as numbers
constexpr int kRoleSubject = 5;
constexpr int kRoleImportTag2 = 6; // the second
constexpr int kRoleFolderPath = 7; // nested folder-path tags, which a portable copy leaves out
constexpr int kRoleEvent = 8;
constexpr int kRoleFileStatus = 9;
// The camera's EXIF values.
constexpr int kRoleCamera = 10;
constexpr int kRoleFocalLength = 11;
constexpr int kRoleExposure = 12;
constexpr int kRoleFlash = 13;
constexpr int kRoleFNumber = 14;
constexpr int kRoleIso = 15;
constexpr int kRoleDiscLabel = 16;
constexpr int kRoleImportTime = 17;
constexpr int kRoleAlbum = 18;
constexpr int kRoleGenre = 19;
constexpr int kRolePictureCategory = 20; // the face search's or the scene classifier's result
constexpr int kRoleFaceCount = 21;

extern std::array<int, kRoleCount> g_fieldRoles;

// Makes every role r name field r again.
void ResetFieldRoles();
