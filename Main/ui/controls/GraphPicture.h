#pragma once

// The picture frame: a picture, or a picture file, centred in the control and shrunk to fit,
// with an optional soft shadow, on a background colour.

#include "Main/core/image/ImageBase.h"
#include "Platform/ui/controls/Controls.h"

#include <string>

class CGraphPicture : public CStatic
{
public:
    explicit CGraphPicture(int shadowWidth = 0);
    ~CGraphPicture() override;

    // Colour as 0xRRGGBB.
    void SetBackColor(std::uint32_t colour);
    void EnableDraw(int on) { m_painting = on; }
    // A null picture changes nothing. Pictures larger than the inner area are shrunk once, here;
    // a picture the frame owns is deleted when replaced.
    void SetPicture(CImageBase* picture, int owns);
    // The file is loaded at the inner size when the frame is next painted.
    void SetPictureFile(const char* path, int owns);
    CImageBase* Picture() const { return m_picture; }
    // Paints the frame into the context (the control's answer to its colour request).
    void PaintTo(CDC* dc);

protected:
    void DrawItem(DRAWITEMSTRUCT* item) override;

private:
    void Release();
    SIZE InnerSize() const;

    int m_painting = 1;
    int m_owns = 1;
    std::uint32_t m_backColor;
    int m_shadow;
    std::string m_path;
    CImageBase* m_picture = nullptr;
};
