/*
 * Loads, thumbnails and saves one still picture, choosing the decoder by the file type found at
 * construction. JPEG has its own codec, other types go to a picture codec if there is one, and the
 * rest falls to GDI+. EXIF and IPTC data are read for JPEG files only and kept in the item once
 * loaded, so later calls reuse them. Saving builds the complete file in memory before the target
 * is touched, and for JPEG output puts the kept EXIF in front of the picture.
 */
#include "Main/library/items/ImageItem.h"

#include "Main/core/codecs/GdiplusImage.h"
#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/codecs/MediaFormats.h"
#include "Main/core/image/ImageCopy.h"
#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/io/ByteStream.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/metadata/ExifInfo.h"
#include "Main/library/metadata/IptcInfo.h"
#include "Platform/base/FileSystem.h"

#include <string_view>

namespace {

constexpr int kSaveQuality = 90;
constexpr int kThumbnailBits = 32;
// The encoded picture grows in memory from here before it goes to its file.
constexpr int kSaveBufferStart = 1 << 16;

// The limit itself is refused: with a limit of 1000, a side of 999 passes and 1000 does not.
// MakeThumbnail asks this before it narrows the sides to 16 bits.
bool WithinSide(int width, int height, int limit)
{
    return width > 0 && height > 0 && width < limit && height < limit;
}

} // namespace

CImageItem::CImageItem(const char* path) : CMediaItem(path)
{
    kind = eMediaPicture;
    format = GetImageFileType(fileInfo.path.c_str());
}

CImageItem::~CImageItem() = default;

std::unique_ptr<CImageBase> CImageItem::LoadPicture(int width, int height, int bitsPerPixel, CDDrawDisplay* display)
{
    if (format == eImageFileUnknown)
        return nullptr;
    const char* path = fileInfo.path.c_str();
    if (format == eImageFileJpeg) {
        CJpegCodec codec;
        if (!codec.Open(path, 0, nullptr))
            return nullptr;
        // One side of 0 or less asks for the full size, and the other side is then ignored too.
        if (width <= 0 || height <= 0) {
            width = codec.width;
            height = codec.height;
        }
        // The codec rounds the fitted size up to its DCT reduction; the picture itself stays in the box.
        int w = width, h = height;
        codec.FitSize(&w, &h);
        RECT fitted{};
        FitRectShrink(w, h, width, height, &fitted);
        std::unique_ptr<CImageBase> picture = CreateImage(fitted.right - fitted.left, fitted.bottom - fitted.top,
                                                          bitsPerPixel, display, false, false);
        if (!picture || !codec.Read(picture.get()))
            return nullptr;
        return picture;
    }
    // No codec for the type is not a failure: control drops through to GDI+ below. A codec that
    // exists but cannot open the file ends the load without that second try.
    if (std::unique_ptr<CImageCodec> codec = MakePictureCodec(format)) {
        if (!codec->Open(path, 0, nullptr))
            return nullptr;
        // The file's own size is decoded as it is; any other request is fitted, never enlarged.
        return DecodeImageScaled(codec.get(), width, height, bitsPerPixel, 1);
    }
    int w = width, h = height, bits = bitsPerPixel;
    return LoadGdiplusImage(path, &w, &h, &bits, 1, display);
}

// Reads times, metadata, size and picture through one stream, in that order. The size is recorded
// even when the picture is below the minimum and gets no thumbnail.
int CImageItem::MakeThumbnail(int thumbWidth, int thumbHeight, int readIptc, int minWidth, int minHeight, int)
{
    CWin32FileStream stream(fileInfo.path.c_str(), 0);
    if (stream.GetHandle() <= 0)
        return 0;
    fileInfo.ReadFileTimes(&stream);
    if (format == eImageFileJpeg && !exif) {
        stream.Seek(0, 0);
        exif = CExifInfo::Load(nullptr, &stream);
    }
    if (readIptc)
        ReadIptc(&stream);
    // The metadata readers have moved the stream, and the codecs below need it from the first
    // byte.
    stream.Seek(0, 0);
    // Width 0 is a metadata-only pass: it ends before any codec opens, so the picture's width and
    // height are not refreshed.
    if (thumbWidth == 0)
        return thumbnail ? 1 : 0;

    if (format == eImageFileJpeg) {
        CJpegCodec codec;
        if (codec.Open(nullptr, 0, &stream) && WithinSide(codec.width, codec.height, kMaxJpegSide)) {
            fileInfo.width = static_cast<std::uint16_t>(codec.width);
            fileInfo.height = static_cast<std::uint16_t>(codec.height);
            if (codec.width >= minWidth && codec.height >= minHeight)
                if (auto made = codec.DecodeToNewImage(thumbWidth, thumbHeight, kThumbnailBits, 0, 1)) {
                    thumbnail = std::move(made);
                    // Known only after decoding, so it must follow DecodeToNewImage. A JPEG that
                    // stops short still keeps its partial picture as the thumbnail, with this mark
                    // beside it.
                    damaged = codec.EndedEarly();
                }
        }
    } else if (std::unique_ptr<CImageCodec> codec = MakePictureCodec(format)) {
        if (codec->Open(nullptr, 0, &stream) && WithinSide(codec->width, codec->height, kMaxOtherSide)) {
            fileInfo.width = static_cast<std::uint16_t>(codec->width);
            fileInfo.height = static_cast<std::uint16_t>(codec->height);
            if (codec->width >= minWidth && codec->height >= minHeight)
                if (auto made = DecodeImageScaled(codec.get(), thumbWidth, thumbHeight, kThumbnailBits, 1))
                    thumbnail = std::move(made);
        }
    } else if (format != eImageFileUnknown) {
        // GDI+ opens the file again by its path instead of using the stream, and this route works
        // in 24 bits where the codecs make 32.
        CGdiplusImage file(fileInfo.path.c_str(), 24);
        if (WithinSide(file.width, file.height, kMaxOtherSide)) {
            fileInfo.width = static_cast<std::uint16_t>(file.width);
            fileInfo.height = static_cast<std::uint16_t>(file.height);
            if (file.width >= minWidth && file.height >= minHeight) {
                RECT fitted{};
                FitRectShrink(file.width, file.height, thumbWidth, thumbHeight, &fitted);
                auto made = std::make_unique<CRasterImage>(fitted.right - fitted.left, fitted.bottom - fitted.top, 24);
                if (made->pixels && ConvertImage(made.get(), nullptr, &file, nullptr))
                    thumbnail = std::move(made);
            }
        }
    }
    // Nothing in this method clears the thumbnail, so one made by an earlier call also answers 1.
    return thumbnail ? 1 : 0;
}

// `out` is left as it was for other formats and for a JPEG without EXIF. The stream matters only
// on the first load; after that the kept record answers.
void CImageItem::GetExifText(CByteStream* stream, std::string& out)
{
    if (format != eImageFileJpeg)
        return;
    if (!exif)
        exif = CExifInfo::Load(fileInfo.path.c_str(), stream);
    if (exif)
        exif->GetText(out);
}

void CImageItem::ReadIptc(CByteStream* stream)
{
    if (format != eImageFileJpeg || iptc || !stream)
        return;
    // The record is kept only if the read succeeds, so a file without IPTC data is tried again on
    // the next call.
    auto record = std::make_unique<CIptcInfo>();
    if (record->ReadFromJpeg(stream))
        iptc = std::move(record);
}

int CImageItem::SaveWithExif(CImageBase* picture, const char* path)
{
    if (!picture)
        return 0;
    // This has to come before the write: with a null path the target is the item's own file, and
    // replacing it would lose EXIF data not yet loaded.
    if (format == eImageFileJpeg && !exif)
        exif = CExifInfo::Load(fileInfo.path.c_str(), nullptr);
    const std::string target = path ? std::string(path) : fileInfo.path;
    bool readOnly = false;
    // If the read-only state cannot be determined, the save goes ahead; only a target known to be
    // read-only is refused.
    if (target.empty() || (IsReadOnly(target.c_str(), &readOnly) && readOnly))
        return 0;

    // The whole file is made first and replaces the target in one step: a failed encode or a full
    // disk must not leave the user's picture truncated.
    // A name ending in ".png" gets a PNG file, as its name says; every other name a JPEG one.
    if (CaseBlindCompare(std::string(MediaFileExtension(target)).c_str(), "png") == 0) {
        // The PNG branch writes the picture alone; the EXIF loaded above goes only into JPEG
        // files.
        std::string png;
        return EncodePng(picture, &png) && WriteFileAtomically(target.c_str(), png) ? 1 : 0;
    }
    CMemoryStream encoded(nullptr, kSaveBufferStart);
    // Order matters: the EXIF segment and the start marker before it open the file, and SaveJpeg
    // then adds the picture to the same stream.
    if (exif)
        exif->WriteApp1WithSoi(&encoded);
    if (!SaveJpeg(picture, nullptr, kSaveQuality, &encoded))
        return 0;
    void* bytes = nullptr;
    const int size = encoded.GetBuffer(&bytes);
    if (!bytes || size <= 0)
        return 0;
    // The view copies nothing, so `encoded` has to live until the write has finished.
    return WriteFileAtomically(target.c_str(), std::string_view(static_cast<const char*>(bytes), size)) ? 1 : 0;
}
