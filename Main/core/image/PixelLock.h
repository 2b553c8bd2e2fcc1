#pragma once

// Keeps a picture locked for the life of the object (the pixel operations' bracket of Lock and
// Unlock). `bits` is null when the picture is null, cannot be locked or has no pixels.

#include "Main/core/image/ImageBase.h"

#include <cstddef>
#include <cstdint>

class CPixelLock
{
public:
    explicit CPixelLock(CImageBase* image) : picture(image)
    {
        if (picture && picture->Lock(&bits) != S_OK)
            bits = nullptr;
        locked = picture != nullptr;
    }
    ~CPixelLock()
    {
        if (locked)
            picture->Unlock();
    }
    CPixelLock(const CPixelLock&) = delete;
    CPixelLock& operator=(const CPixelLock&) = delete;

    // Unlocks before the scope ends, for a picture handed on while it goes on.
    void Release()
    {
        if (locked)
            picture->Unlock();
        locked = false;
        bits = nullptr;
    }

    uint8_t* Row(int y) const { return bits + static_cast<ptrdiff_t>(y) * picture->pitch; }
    uint8_t* At(int x, int y) const { return Row(y) + static_cast<ptrdiff_t>(x) * (picture->bpp / 8); }

    CImageBase* picture;
    uint8_t* bits = nullptr;

private:
    bool locked = false;
};
