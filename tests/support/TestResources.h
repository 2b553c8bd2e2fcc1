#pragma once

// The application's resources as the tests set them, the way the program's start-up would: the
// registered ones when the test program has them (the application object, in the shell's tests),
// else the tests' own, registered on first use for the rest of the program.

#include "Main/core/resources/AppResourceFiles.h"

inline CAppResourceFiles& TestResources()
{
    if (auto* registered = dynamic_cast<CAppResourceFiles*>(&AppResources()))
        return *registered;
    static CAppResourceFiles resources;
    SetAppResources(&resources);
    return resources;
}
