#include "Main/core/display/SharedServices.h"

#include "Platform/ui/windows/Screen.h"

int GetScreenBitsPerPixel() { return GetScreenDepth(); }
