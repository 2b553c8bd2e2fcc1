#pragma once

// Device-dependent bitmaps and icons in the shape the system's picture code uses: a bitmap is made
// from a description, its bits are set and read as rows of the row length it was made with, and an
// icon is made from a colour and a mask bitmap and handed back as copies of them. Underneath, a
// bitmap is a Qt image and an icon also keeps its composed transparent image (BitmapQt.h). Any
// thread may call these, one thread at a time per handle; handles are owned by the caller.

#include "Platform/base/WinTypes.h"

struct BitmapObject;
struct IconObject;
using HBITMAP = BitmapObject*;
using HICON = IconObject*;

struct BITMAP
{
    LONG bmType;       // 0
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes; // bytes from one row of bits to the next (even)
    WORD bmPlanes;     // 1
    WORD bmBitsPixel;  // 1, 8, 16, 24 or 32
    void* bmBits;      // initial bits in rows of bmWidthBytes, or null; never kept
};

struct ICONINFO
{
    BOOL fIcon; // TRUE for an icon, FALSE for a cursor
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;  // 1 (or white in a deeper mask) where the icon is transparent
    HBITMAP hbmColor; // the colour of the opaque pixels
};

// A bitmap of the description (bits cleared unless bmBits is given); null for one plane other than
// 1, an unsupported depth, an empty or oversized bitmap, or a row length that is odd or shorter
// than a row of pixels.
HBITMAP CreateBitmapIndirect(const BITMAP* description);
// Copies `bytes` bytes (whole rows of bmWidthBytes first) into the bitmap's bits; answers the bytes
// copied, 0 on failure.
LONG SetBitmapBits(HBITMAP bitmap, DWORD bytes, const void* bits);
// Copies up to `bytes` bytes of the bitmap's bits out; answers the bytes copied, 0 on failure.
LONG GetBitmapBits(HBITMAP bitmap, LONG bytes, void* bits);
// Fills a BITMAP record (bmBits null); answers the bytes written, 0 for a null bitmap or a record
// too small.
int GetObject(HBITMAP bitmap, int size, void* record);
BOOL DeleteObject(HBITMAP bitmap);

// An icon or cursor from copies of the two bitmaps (the caller keeps its own). A mask deeper than
// one bit counts white pixels as transparent. Null without a colour bitmap or when the sizes differ.
HICON CreateIconIndirect(const ICONINFO* info);
// Fills the record with new copies of the icon's bitmaps (a 1-bit mask); the caller deletes them.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
BOOL DestroyIcon(HICON icon);
