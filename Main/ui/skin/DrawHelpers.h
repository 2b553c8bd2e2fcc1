#pragma once

// Window-geometry helpers and the picture, line, blend and gradient drawing the skinned controls
// share. Colours are COLORREF.

#include "Platform/base/WinTypes.h"

class CDC;
class CImageBase;
class CWnd;

// The window's rectangle relative to its parent's outer corner.
void GetWindowRectInParent(CWnd* window, RECT* rect);
// The window's rectangle in its parent's client coordinates; 0 for a null or dead window.
int GetChildRect(CWnd* window, RECT* rect);
// A point of the window's client area in its parent's client coordinates.
void ClientPointToParent(CWnd* window, POINT* point);

// Draws a picture (or its source rectangle) unscaled with its top-left at (x, y).
void DrawPicture(CDC* dc, CImageBase* picture, int x, int y, const RECT* source = nullptr);
// Draws the source rectangle of the picture stretched into (x, y, width, height).
void StretchPicture(CDC* dc, CImageBase* picture, int x, int y, int width, int height, const RECT& source);

void DrawHLine(CDC* dc, int x, int y, int length, COLORREF colour);
void DrawVLine(CDC* dc, int x, int y, int length, COLORREF colour);
// n pixels from (x, y) rightwards (downwards) blending from a to b: pixel i of 1..n gets
// a (n - i + 1) / (n + 1) + b i / (n + 1) per channel.
void BlendPixelRow(CDC* dc, int x, int y, COLORREF a, COLORREF b, int n);
void BlendPixelColumn(CDC* dc, int x, int y, COLORREF a, COLORREF b, int n);
// n >= 2 horizontal lines from (x, y) down, blending from the top colour to the bottom one.
void DrawGradientLines(CDC* dc, int x, int y, int width, int n, COLORREF top, COLORREF bottom);
// A soft drop shadow of width w around the rectangle, cast down and to the right, fading from a
// to the background b.
void DrawGradientFrame(CDC* dc, const RECT& rect, int w, COLORREF a, COLORREF b);

class CTreeCtrl;
struct TreeItemTag;

// Inserts an item whose image the tree asks its owner for; a null parent is the root and a null
// place puts the item first among its siblings. Null when the tree refuses it.
TreeItemTag* InsertTreeItem(CTreeCtrl* tree, TreeItemTag* parent, const char* text, LPARAM data,
                            TreeItemTag* insertAfter);
