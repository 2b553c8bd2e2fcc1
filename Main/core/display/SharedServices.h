#pragma once

// The screen's depth as the window layer reports it.

int GetScreenBitsPerPixel();
