#pragma once

// The grid's double-buffered context: it stands for a paint context over the target's clip box, so
// that a whole repaint reaches the screen at once and never shows half-drawn. Over a target that is
// itself shown only when drawing is done (a window's paint context: the window layer keeps every
// window's pixels off the screen until WM_PAINT returns) it draws on the target's pixels, as the
// system's grid does on a printer's context; otherwise it draws on a bitmap of the clip box and
// copies it to the same place of the target when it goes away. Drawing uses the target's
// coordinates either way.

#include "Platform/ui/drawing/Dc.h"

class CGridMemDC : public CDC
{
public:
    explicit CGridMemDC(CDC* target);
    ~CGridMemDC() override;

private:
    CDC* m_target;
    RECT m_area{};
    bool m_offScreen = false;
};
