/*
 * Asks for the screen's measures on each call and keeps no copy.
 */
#include "Main/core/display/WindowScreenFormat.h"

#include "Platform/ui/windows/Screen.h"

SScreenFormat WindowScreenFormat()
{
    return SScreenFormat{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), GetScreenDepth()};
}
