#pragma once

// Rectangles of album pages in page pixels (right and bottom exclusive) and the two rectangle
// operations the page model shares: moving a rectangle inside bounds and scaling it.

struct SPageRect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool IsNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool IsEmpty() const { return right <= left || bottom <= top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    void Offset(int dx, int dy) { left += dx, right += dx, top += dy, bottom += dy; }
    bool operator==(const SPageRect&) const = default;
};

// Directions of ShiftRectWithin and of the neighbour search.
enum EPageDirection { eDirUp = 1, eDirLeft = 2, eDirRight = 3, eDirDown = 4 };

// Moves the rectangle by step in the direction, keeping its size and staying inside
// (0, 0, maxX - minX, maxY - minY). 1 when it moved; 0 at once for a negative step.
int ShiftRectWithin(int direction, int step, SPageRect* rect, int minX, int minY, int maxX, int maxY);

// Mode 0 scales every coordinate, 1 the left edge and the width (top and bottom kept), 2 the top
// edge and the height; any other mode gives an all-zero rectangle. Products truncate toward zero.
SPageRect ScaleRect(const SPageRect& rect, double factor, int mode);
