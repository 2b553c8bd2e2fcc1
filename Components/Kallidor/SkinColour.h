#pragma once

// The skin-colour test of one pixel: Y, U and V samples from 0 to 255.
bool IsSkinColour(int y, int u, int v);
