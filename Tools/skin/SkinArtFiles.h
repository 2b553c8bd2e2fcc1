#pragma once

// Writing the pictures the skin art tools draw: Qt pictures as the program's skin files, ".UI"
// (24-bit BMP) and ".jp" (JPEG), in a folder; and the pictures whose layout the program fixes.

#include "Main/core/image/RasterImage.h"

#include <QColor>
#include <QImage>

#include <memory>
#include <string>
#include <vector>

// The picture as 24 bits per pixel in the program's byte order.
std::unique_ptr<CRasterImage> ToRaster(const QImage& image);

// Writes "<folder>/<name>.UI" or "<folder>/<name>.jp"; false, after saying so on standard error,
// when the file cannot be written.
bool SaveUiPicture(const std::string& folder, const std::string& name, const QImage& image);
bool SaveJpPicture(const std::string& folder, const std::string& name, const QImage& image, int quality);
// An icon set "<folder>/<name>.tlb": one page of a thumbnail file whose entries are the pictures in
// order, each stored with its index.
bool SaveIconSet(const std::string& folder, const std::string& name, const std::vector<QImage>& images);
// The same with each entry's own name and two values.
struct SIconSetEntry
{
    QImage image;
    std::string name;
    int value1 = 0;
    int value2 = 0;
};
bool SaveIconSetEntries(const std::string& folder, const std::string& name, const std::vector<SIconSetEntry>& entries);

// The progress popup's panel ("progress_normal", 540 x 84): a vertical gradient with an edge, and
// the slot the program fills with the bar at 99, 53 (it draws its line of text at y 34); and the
// bar ("progress_highlight", 342 x 12).
QImage ProgressPanelPicture(int w, int h, QColor top, QColor bottom, QColor edge, QColor slot, QColor slotEdge);
QImage ProgressBarPicture(int w, int h, QColor top, QColor bottom);
