#pragma once

class CImageBase;

// Blends the source into the destination, per colour byte d + (s - d) x weight / 65536, over the
// destination's size. Both pictures must be 24- or 32-bit of one depth, the source at least the
// destination's size; other pairs and null pictures are left alone. A weight of 0xFFFF or more copies
// the source; 0 or less changes nothing.
void BlendImage(CImageBase* destination, CImageBase* source, int weight);
