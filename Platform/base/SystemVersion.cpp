#include "Platform/base/SystemVersion.h"

bool QuerySystemVersion(SSystemVersion* version)
{
    if (!version)
        return false;
    version->platformId = kVerPlatformWin32Nt;
    version->major = 6;
    version->minor = 1;
    return true;
}
