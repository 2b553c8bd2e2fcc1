#pragma once

// Pictures held in display surfaces. On this platform a surface is a pixel block in memory that the
// display draws into its window; the surface calls keep their shape and their results.

#include "Main/core/image/RasterImage.h"
#include "Main/core/image/SurfaceOps.h"

#include "Platform/ui/drawing/GdiTypes.h"

#include <cstdint>
#include <memory>

class CDC;
class CTextPainter;

// Surface capabilities and pixel formats asked of the display.
constexpr std::uint32_t DDSCAPS_OFFSCREENPLAIN = 0x40;
constexpr std::uint32_t DDSCAPS_SYSTEMMEMORY = 0x800;
constexpr std::uint32_t DDSCAPS_OVERLAY = 0x80;
constexpr std::uint32_t DDSCAPS_VIDEOMEMORY = 0x4000;

// A surface: its description and its pixel block (16-byte aligned rows, owned).
struct SDisplaySurface
{
    SDisplaySurface(int width, int height, int bitsPerPixel, std::uint32_t caps, std::uint32_t fourCC);
    ~SDisplaySurface();
    SDisplaySurface(const SDisplaySurface&) = delete;
    SDisplaySurface& operator=(const SDisplaySurface&) = delete;
    bool IsValid() const { return pixels != nullptr; }

    int width;
    int height;
    int bitsPerPixel;
    int pitch = 0;
    std::uint32_t caps;
    std::uint32_t fourCC; // 0 for RGB surfaces
    std::uint8_t* pixels = nullptr;
};

// An RGB picture in a surface (kind 1). Its own `pixels` stay null: Lock hands out the surface's.
class CSurfaceImage : public CRasterImage
{
public:
    // Takes the surface.
    explicit CSurfaceImage(std::unique_ptr<SDisplaySurface> surface);
    ~CSurfaceImage() override;

    HRESULT Lock(std::uint8_t** bits) override;
    HRESULT Unlock() override;
    void Clear() override;

    // Copies the source rectangle into the destination rectangle of this picture (null: whole
    // pictures), stretching; 0 when a rectangle reaches past its picture. Failures are swallowed.
    int Blit(CSurfaceImage* source, const RECT* dstRect, const RECT* srcRect);
    // Surfaces in memory are lost only when marked so (as a display change would lose them), so
    // that the owners' rebuilding after a loss runs and can be tested.
    bool IsLost() const { return lost; }
    void MarkLost() { lost = true; }
    // A context over the surface's pixels, null for a surface it cannot draw on; ReleaseDC frees it.
    CDC* GetDC();
    void ReleaseDC(CDC* dc);

    // Text on the surface: BeginText makes the painter (answers whether a font was selected),
    // DrawString draws (the text's height), EndText ends it.
    int BeginText(COLORREF colour, const LOGFONT* font);
    int DrawString(int x, int y, const char* text, const SIZE* size, UINT format);
    void EndText();

    CTextPainter* textPainter = nullptr;
    SDisplaySurface* surface = nullptr;
    bool lost = false;
};

// A YUY2 (kinds 3 and 4) or YV12 overlay (kind 5) picture in a surface; the pixels are packed YUY2
// rows, 2 bytes a pixel, for every kind.
class CYuvSurfaceImage : public CImageBase
{
public:
    // Takes the surface; a null surface raises EMyNULLPointerError.
    explicit CYuvSurfaceImage(std::unique_ptr<SDisplaySurface> surface);
    ~CYuvSurfaceImage() override;

    HRESULT Lock(std::uint8_t** bits) override;
    HRESULT Unlock() override;
    void Clear() override;

    // Fills the rectangle (null: all) with a YUY2 value as the surface stores it (bytes Y0 U Y1 V).
    int FillRect(const RECT* rect, std::uint32_t value);
    int Blit(CYuvSurfaceImage* source, const RECT* dstRect, const RECT* srcRect);

    SDisplaySurface* surface = nullptr;
};

// Makes conversion and the picture operations reach surface pictures; called by the display.
void RegisterSurfaceOperations();
