#pragma once

// What every Apply of the effects and transitions shares: the progress range, the check that the
// pictures can be drawn together, and the pixels of a locked set of pictures.

#include "Main/core/image/ImageBase.h"

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kProgressEnd = 65536;

constexpr int ClampProgress(int progress)
{
    return progress < 0 ? 0 : (progress > kProgressEnd ? kProgressEnd : progress);
}

// True when every picture is present, holds RGB pixels of 24 or 32 bits, and all share one width,
// height and depth, neither of them zero. Kernels index every picture with the first one's
// geometry, so a mismatch would read or write past a smaller picture.
bool PicturesMatch(CImageBase* a, CImageBase* b, CImageBase* c = nullptr);

// Locks up to three matching pictures for the length of a scope and unlocks them all at its end,
// also when only some of them yielded pixels. `ok` is false (and nothing may be drawn) when the
// pictures do not match or any of them yields no pixels.
class CFrameLock
{
public:
    CFrameLock(CImageBase* a, CImageBase* b, CImageBase* c = nullptr);
    ~CFrameLock();
    CFrameLock(const CFrameLock&) = delete;
    CFrameLock& operator=(const CFrameLock&) = delete;

    std::uint8_t* Row(int picture, int y) const { return bits[picture] + static_cast<std::ptrdiff_t>(y) * pitch[picture]; }
    std::uint8_t* At(int picture, int x, int y) const { return Row(picture, y) + static_cast<std::ptrdiff_t>(x) * bytes; }
    std::size_t RowBytes() const { return static_cast<std::size_t>(width) * bytes; }
    std::ptrdiff_t Pitch(int picture) const { return pitch[picture]; }

    bool ok = false;
    int width = 0;
    int height = 0;
    int bytes = 0;  // per pixel, 3 or 4

private:
    std::array<CImageBase*, 3> pictures{};
    std::array<bool, 3> locked{};
    std::array<std::uint8_t*, 3> bits{};
    std::array<std::ptrdiff_t, 3> pitch{};
};

// Copies every row of picture `from` into picture `to` of a locked frame, all bytes of each pixel.
void CopyFrame(const CFrameLock& frame, int to, int from);
// Copies rows [first, last) of `from` into the same rows of `to`.
void CopyFrameRows(const CFrameLock& frame, int to, int from, int first, int last);
// Copies columns [first, last) of every row of `from` into the same columns of `to`.
void CopyFrameColumns(const CFrameLock& frame, int to, int from, int first, int last);
