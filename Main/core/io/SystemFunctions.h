#pragma once

// The Windows version class, the shell's special folders and the folder of a module.

#include "Platform/base/Registry.h"

#include <string>

// The class the system's code branches on: 0 unknown, 1 Windows 95, 2 Windows 98, 3 other 9x,
// 4 NT up to 4, 5 Windows 2000, 6 NT 5.1 and later. This platform is class 6.
int GetOsVersionClass();

// Recorded once by a static initialiser; each program or library holds its own copy. Tests may
// set it to see the older systems' branches.
extern int g_osVersionClass;

// Special folder types.
enum eSpecialFolder : int
{
    eFolderCommonAppData = 0,
    eFolderCommonDocuments = 1,
    eFolderCommonMusic = 2,
    eFolderCommonPictures = 3,
    eFolderCommonVideos = 4,
    eFolderAppData = 5,
    eFolderDocuments = 6,
    eFolderMusic = 7,
    eFolderPictures = 8,
    eFolderVideos = 9,
    eFolderBurnStaging = 10,
};

// 1 with the folder of the type in out (made, with its parents, when create is set), or 0 for an
// unknown type, a system class too old for the folder, or a folder that cannot be found or made.
// One user owns everything here, so the "common" folders are the user's. On classes where the
// system had no such folder, music, pictures and videos are sub-folders of the documents folder.
int GetSpecialFolder(int type, std::string& out, int create);

// The folder of the module's file combined with the file name. The module is any address inside
// it (a library passes the address of one of its own functions); null is the program. 1 on
// success; the destination is cleared first and stays empty on failure.
int GetModuleFilePath(const void* module, std::string& destination, const char* fileName);

// Opens or creates the key under the root and sets the string value (null or empty name: the
// key's default value). Raises EMyError, without text, when the value cannot be written.
void SetRegistryString(const char* keyPath, const char* valueName, const char* text, HKEY root);
