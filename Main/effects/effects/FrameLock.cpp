/*
 * Checks that pictures can be drawn together, holds their locks for a scope and copies whole
 * frames, rows or columns between them. The constructor publishes the geometry and sets ok last,
 * so the copying functions need a frame whose ok is true.
 */
#include "Main/effects/effects/FrameLock.h"

#include "Main/core/util/Memory.h"

namespace {

bool Drawable(const CImageBase* p)
{
    return p && !p->IsYuvImage() && (p->bpp == 24 || p->bpp == 32) && p->width > 0 && p->height > 0;
}

bool SameGeometry(const CImageBase* p, const CImageBase* q)
{
    return p->width == q->width && p->height == q->height && p->bpp == q->bpp;
}

} // namespace

bool PicturesMatch(CImageBase* a, CImageBase* b, CImageBase* c)
{
    if (!Drawable(a) || !Drawable(b) || !SameGeometry(a, b))
        return false;
    return !c || (Drawable(c) && SameGeometry(a, c));
}

CFrameLock::CFrameLock(CImageBase* a, CImageBase* b, CImageBase* c) : pictures{a, b, c}
{
    if (!PicturesMatch(a, b, c))
        return;
    bool all = true;
    for (size_t i = 0; i < pictures.size() && pictures[i]; ++i) {
        // Marked before the attempt, so the destructor also calls Unlock on a picture whose Lock
        // failed.
        locked[i] = true;
        if (pictures[i]->Lock(&bits[i]) != S_OK || !bits[i])
            all = false;
        pitch[i] = pictures[i]->pitch;
    }
    if (!all)
        return;
    width = a->width;
    height = a->height;
    bytes = a->bpp / 8;
    ok = true;
}

CFrameLock::~CFrameLock()
{
    for (size_t i = 0; i < pictures.size(); ++i)
        if (locked[i])
            pictures[i]->Unlock();
}

void CopyFrame(const CFrameLock& frame, int to, int from)
{
    CopyFrameRows(frame, to, from, 0, frame.height);
}

void CopyFrameRows(const CFrameLock& frame, int to, int from, int first, int last)
{
    // Copied row by row because the two pictures may have different pitches.
    for (int y = first; y < last; ++y)
        FastCopy(frame.Row(to, y), frame.Row(from, y), frame.RowBytes());
}

void CopyFrameColumns(const CFrameLock& frame, int to, int from, int first, int last)
{
    // A reversed range would make the byte count negative, which becomes huge as std::size_t.
    if (first >= last)
        return;
    const std::size_t n = static_cast<std::size_t>(last - first) * frame.bytes;
    for (int y = 0; y < frame.height; ++y)
        FastCopy(frame.At(to, first, y), frame.At(from, first, y), n);
}
