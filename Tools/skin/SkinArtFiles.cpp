/*
 * Turns Qt pictures into the program's skin files and paints the two pictures of the progress
 * popup. Every writer passes its QImage through ToRaster, then gives the result to the BMP or JPEG
 * codec or packs it into a thumbnail page. SaveIconSet only makes up names and leaves the page to
 * SaveIconSetEntries. A failed write is reported on standard error and returned as false, so a
 * caller can go on with its other pictures.
 */
#include "Tools/skin/SkinArtFiles.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/ImageRecord.h"
#include "Main/core/io/ByteStream.h"

#include <QLinearGradient>
#include <QPainter>

#include <cstdio>
#include <cstring>
#include <fstream>

// Format_RGB888 stores red, green, blue, while the raster wants blue first, so the outer two bytes
// of each pixel are swapped. The conversion also drops any alpha channel. Rows are addressed
// through each side's own stride, because the padding may differ.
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
    // The temporary raster lives until the whole condition has been evaluated, so the bare pointer
    // is valid during the save.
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

// Names each entry after the set and its index: a set "tool" gives "tool0", "tool1" and so on,
// with both values 0.
bool SaveIconSet(const std::string& folder, const std::string& name, const std::vector<QImage>& images)
{
    std::vector<SIconSetEntry> entries;
    for (std::size_t i = 0; i < images.size(); ++i)
        entries.push_back({images[i], name + std::to_string(i), 0, 0});
    return SaveIconSetEntries(folder, name, entries);
}

bool SaveIconSetEntries(const std::string& folder, const std::string& name, const std::vector<SIconSetEntry>& images)
{
    // The page: a 256-byte header ending in the count, the count, 1024 block offsets, the blocks.
    constexpr std::size_t kTable = 260;
    constexpr std::size_t kSlots = 1024;
    // Filled with zeros, so table slots without an entry hold offset 0. The blocks start at 260 +
    // 4 * 1024 = 4356.
    std::string file(kTable + 4 * kSlots, '\0');
    std::memcpy(file.data(), "Solvarin Thumbnail File .002", 28);
    // Writes the low byte first whatever the machine's own byte order.
    auto put32 = [&file](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            file[at + i] = static_cast<char>(value >> (8 * i));
    };
    put32(252, static_cast<std::uint32_t>(images.size()));
    put32(256, static_cast<std::uint32_t>(images.size()));
    for (std::size_t i = 0; i < images.size() && i < kSlots; ++i) {
        // Taken before the block is appended, so the file's present size is where this block
        // starts.
        put32(kTable + 4 * i, static_cast<std::uint32_t>(file.size()));
        CMemoryStream bytes(nullptr, 0);
        WriteImageRecordToStream(ToRaster(images[i].image).get(), &bytes);
        const std::string& entryName = images[i].name;
        // The stored length counts the closing zero, which is written too: "tool0" is stored as 6
        // and takes 6 bytes.
        bytes.WriteU16(static_cast<std::uint16_t>(entryName.size() + 1));
        bytes.Write(entryName.c_str(), static_cast<int>(entryName.size() + 1));
        bytes.WriteI32(static_cast<std::int32_t>(i));
        bytes.WriteI32(images[i].value1);
        bytes.WriteI32(images[i].value2);
        void* block = nullptr;
        const int size = bytes.GetBuffer(&block);
        file.append(static_cast<const char*>(block), static_cast<std::size_t>(size));
    }
    const std::string path = folder + "/" + name + ".tlb";
    std::ofstream out(path, std::ios::binary);
    out.write(file.data(), static_cast<std::streamsize>(file.size()));
    if (out.good())
        return true;
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    return false;
}

namespace {

// The gradient line runs straight down the left side, so the colour changes with height only.
void FillVertical(QPainter& p, QRectF r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

} // namespace

// The slot has fixed coordinates that do not follow w and h, as the program draws its bar at a
// fixed place.
QImage ProgressPanelPicture(int w, int h, QColor top, QColor bottom, QColor edge, QColor slot, QColor slotEdge)
{
    QImage image(w, h, QImage::Format_RGB32);
    QPainter p(&image);
    FillVertical(p, QRectF(0, 0, w, h), top, bottom);
    p.setPen(edge);
    // The half-pixel offset centres the one-pixel pen on the outermost pixels; at a width of 540
    // the line runs from 0.5 to 539.5.
    p.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    // Leaves two pixels round the 342 x 12 bar at 99, 53: 97 + 2 = 99, 51 + 2 = 53, 346 - 4 = 342
    // and 16 - 4 = 12.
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
