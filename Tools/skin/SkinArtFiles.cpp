#include "Tools/skin/SkinArtFiles.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"

#include <QLinearGradient>
#include <QPainter>

#include <cstdio>

std::unique_ptr<CRasterImage> ToRaster(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    auto picture = std::make_unique<CRasterImage>(rgb.width(), rgb.height(), 24);
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar* src = rgb.constScanLine(y);
        std::uint8_t* dst = picture->pixels + static_cast<std::size_t>(y) * picture->pitch;
        for (int x = 0; x < rgb.width(); ++x) {
            dst[3 * x] = src[3 * x + 2];
            dst[3 * x + 1] = src[3 * x + 1];
            dst[3 * x + 2] = src[3 * x];
        }
    }
    return picture;
}

bool SaveUiPicture(const std::string& folder, const std::string& name, const QImage& image)
{
    const std::string path = folder + "/" + name + ".UI";
    if (SaveBmpImage(ToRaster(image).get(), path.c_str()))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

bool SaveJpPicture(const std::string& folder, const std::string& name, const QImage& image, int quality)
{
    const std::string path = folder + "/" + name + ".jp";
    if (SaveJpeg(ToRaster(image).get(), path.c_str(), quality))
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

namespace {

void FillVertical(QPainter& p, QRectF r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

} // namespace

QImage ProgressPanelPicture(int w, int h, QColor top, QColor bottom, QColor edge, QColor slot, QColor slotEdge)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    FillVertical(p, QRectF(0, 0, w, h), top, bottom);
    p.setPen(edge);
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    p.fillRect(QRectF(97, 51, 346, 16), slot);
    p.setPen(slotEdge);
    p.drawRect(QRectF(96.5, 50.5, 347, 17));
    return image;
}

QImage ProgressBarPicture(int w, int h, QColor top, QColor bottom)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    FillVertical(p, QRectF(0, 0, w, h), top, bottom);
    return image;
}
