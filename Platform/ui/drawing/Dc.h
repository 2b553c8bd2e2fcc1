#pragma once

// Device contexts: drawing state and operations in the shape of the system's drawing code, over a
// window's pixels (CPaintDC, CClientDC: windows/WindowDc.h), over the pixels of a picture in memory
// (CPictureDC, no copy), or over an off-screen bitmap of their own (CMemoryDC). Colours are COLORREF (0x00BBGGRR).
// Texts are UTF-8. A context is used on one thread at a time; window contexts on the UI thread.

#include "Platform/ui/drawing/GdiTypes.h"

#include <memory>

class QImage;
class QFont;
class QRegion;

// A font made from a logical-font record. Face names of the documents ("Tahoma", "Arial") are
// mapped to installed faces when the UI starts.
class CFont
{
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;
    BOOL CreateFontIndirect(const LOGFONT* logFont);
    BOOL CreatePointFont(int tenthsOfPoint, const char* faceName);
    BOOL GetLogFont(LOGFONT* logFont) const;
    bool IsValid() const;
    const QFont& Font() const;
    // The glyphs of this font's simple texts, found once (the drawing code's own cache).
    struct GlyphCache;
    GlyphCache& Glyphs() const;

private:
    std::unique_ptr<QFont> m_font;
    mutable std::unique_ptr<GlyphCache> m_glyphs;
    LOGFONT m_logFont{};
};

class CPen
{
public:
    CPen(int style = PS_SOLID, int width = 1, COLORREF color = 0) : style(style), width(width), color(color) {}
    int style;
    int width;
    COLORREF color;
};

class CBrush
{
public:
    // A null brush paints nothing.
    static CBrush Null() { CBrush b(0); b.isNull = true; return b; }
    explicit CBrush(COLORREF color = 0xFFFFFF) : color(color) {}
    COLORREF color;
    bool isNull = false;
};

class CDC
{
public:
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    // FALSE for a context that has nothing to draw on (a picture of an unsupported depth).
    bool IsValid() const;
    // Whether what is drawn here reaches the screen only once the drawing is done: a paint context
    // draws into the window's pixels, which are shown after WM_PAINT returns.
    virtual bool IsBuffered() const { return false; }

    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF GetBkColor() const;
    int SetBkMode(int mode);
    int GetBkMode() const;
    int SetROP2(int mode);
    // COLORONCOLOR (3) picks pixels, HALFTONE (4) averages them.
    int SetStretchBltMode(int mode);

    // Objects stay owned by the caller and must outlive their selection.
    CFont* SelectObject(CFont* font);
    CPen* SelectObject(CPen* pen);
    CBrush* SelectObject(CBrush* brush);

    void FillSolidRect(const RECT& rect, COLORREF color);
    void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
    void FillRect(const RECT& rect, const CBrush* brush);
    void FrameRect(const RECT& rect, const CBrush* brush);
    void InvertRect(const RECT& rect);
    // Outlined with the pen, filled with the brush; right and bottom excluded.
    BOOL Rectangle(int left, int top, int right, int bottom);
    POINT MoveTo(int x, int y);
    // Draws with the pen up to but not including (x, y).
    BOOL LineTo(int x, int y);
    // The dotted inverted frame of focus; drawing it twice restores the pixels.
    void DrawFocusRect(const RECT& rect);
    // The outline of a drag: inverts the frame `size` thick inside `rect`, after inverting the last
    // one (lastRect with lastSize; null for none) away; a size of 0 draws nothing new. Drawing the
    // same frame twice restores the pixels.
    void DrawDragRect(const RECT& rect, SIZE size, const RECT* lastRect, SIZE lastSize);
    COLORREF SetPixel(int x, int y, COLORREF color);
    COLORREF GetPixel(int x, int y) const;

    // Draws text in the rectangle with the DT_ flags; answers the text's height. With DT_CALCRECT
    // nothing is drawn and the rectangle's right and bottom receive the text's extent.
    int DrawText(const char* text, int length, RECT* rect, UINT format);
    BOOL TextOut(int x, int y, const char* text, int length);
    SIZE GetTextExtent(const char* text, int length) const;

    BOOL BitBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, CDC* source, int sx, int sy, int sw, int sh, DWORD rop);
    // Draws rows of pixels (top-down; 32 bits blue-green-red-x, 24 bits blue-green-red, 8 bits grey)
    // of the source rectangle (sx, sy, sw, sh) stretched into (x, y, width, height).
    BOOL DrawPixels(int x, int y, int width, int height, const void* pixels, int pixelWidth, int pixelHeight,
                    int pitch, int bitsPerPixel, int sx, int sy, int sw, int sh);

    int IntersectClipRect(int left, int top, int right, int bottom);
    // A null rectangle removes the clip.
    int SelectClipRect(const RECT* rect);
    int GetClipBox(RECT* rect) const;
    // The logical point that lands on the target's top-left pixel; drawing, clipping and blits
    // from this context take logical coordinates. Saved and restored with the other state.
    POINT SetWindowOrg(int x, int y);
    POINT GetWindowOrg() const;
    // The selected font's measures.
    BOOL GetTextMetrics(TEXTMETRIC* metrics) const;
    int SaveDC();
    BOOL RestoreDC(int saved);

protected:
    // Draws on the image, which must outlive the context.
    explicit CDC(QImage* target);
    CDC();
    void Attach(QImage* target);
    // Keeps a painter open on the target until Finish: only for a target no other context draws on.
    void KeepPainter();
    // Draws on a bitmap of its own (32 bits), filled with `fill`, with a painter kept open.
    void CreateBitmap(int width, int height, COLORREF fill);
    // Draws on the pixels of `other`, with its clip and origin, keeping a painter open: `other` must
    // outlive this context and nothing else may draw on those pixels meanwhile.
    void ShareTarget(const CDC& other);
    // Draws only inside the area from now on.
    void ClipTo(const QRegion& area);
    void Finish();
    BOOL Blit(int x, int y, int width, int height, const void* pixels, int pixelWidth, int pixelHeight, int pitch,
              int bitsPerPixel, int sx, int sy, int sw, int sh, DWORD rop);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Draws on a picture's pixel block in place: 32-, 24- or 16-bit (5-6-5) rows, top-down.
class CPictureDC : public CDC
{
public:
    CPictureDC(void* pixels, int width, int height, int pitch, int bitsPerPixel);
    ~CPictureDC() override;

private:
    std::unique_ptr<QImage> m_image;
};

// An off-screen 32-bit bitmap with its context, as made by CreateCompatibleDC and a compatible bitmap.
class CMemoryDC : public CDC
{
public:
    // The bitmap starts filled with `fill`.
    CMemoryDC(int width, int height, COLORREF fill = 0);
    ~CMemoryDC() override;
    // Rows of 32-bit blue-green-red-x pixels.
    const void* Pixels() const;
    int Pitch() const;

private:
    std::unique_ptr<QImage> m_image;
};
