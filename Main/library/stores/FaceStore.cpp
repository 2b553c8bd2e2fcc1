/*
 * Turns a picture file into a stored face record, a category and a face count. DetectFaces decodes
 * the file small, searches that picture, scales the rectangles found up to file pixels and adds
 * them to the store as one record; the scene models are asked only when the face count is zero.
 * Rectangles therefore live in analysis pixels until Scale converts them, either to the file's
 * size or to that of a larger decode made for a single face. GetFaceImage later reads such a
 * record back for its picture.
 */
#include "Main/library/stores/FaceStore.h"

#include "Main/core/codecs/ImageFile.h"
#include "Main/core/codecs/JpegCodec.h"
#include "Main/core/image/Yuv.h"
#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/library/recognition/RecognitionLibraries.h"
#include "Main/library/recognition/SceneClassifier.h"
#include "Main/library/stores/FaceRegionList.h"

#include <algorithm>

namespace {

constexpr int kPageBits = 9;
constexpr int kFacePictureBits = 32;

// A colour JPEG decoded into a 4:4:4 picture fitted into the analysis box, with the file's size.
// Null for other types, unreadable files and grey pictures (which decode to RGB).
std::unique_ptr<CYUV> LoadAnalysisPicture(const char* path, int* fileWidth, int* fileHeight)
{
    if (!path || GetImageFileType(path) != eImageFileJpeg)
        return nullptr;
    CJpegCodec codec;
    if (!codec.Open(path, 0, nullptr))
        return nullptr;
    *fileWidth = codec.width;
    *fileHeight = codec.height;
    std::unique_ptr<CImageBase> decoded =
        codec.DecodeToNewImage(CFaceStore::kAnalysisSide, CFaceStore::kAnalysisSide, 32, 1, 1);
    // The kind test is what makes the downcast below valid; a picture of another kind is freed
    // here.
    if (!decoded || decoded->kind != eImageYuv)
        return nullptr;
    return std::unique_ptr<CYUV>(static_cast<CYUV*>(decoded.release()));
}

// The face's rectangle widened by an eighth of its size on every side, inside the picture.
RECT Widen(const RECT& face, int width, int height)
{
    // A face from 100 to 180 is 80 wide, so it grows by 10 on each side to 90 and 190. Below 8
    // pixels the shift gives 0 and nothing is added.
    const int dx = (face.right - face.left) >> 3;
    const int dy = (face.bottom - face.top) >> 3;
    RECT widened{std::clamp<LONG>(face.left - dx, 0, width), std::clamp<LONG>(face.top - dy, 0, height), 0, 0};
    // A rectangle turned inside out by the library collapses instead of giving a negative size.
    widened.right = std::clamp<LONG>(face.right + dx, widened.left, width);
    // The top is already at most the height, so the lower bound cannot exceed the upper one, which
    // std::clamp requires.
    widened.bottom = std::clamp<LONG>(face.bottom + dy, widened.top, height);
    return widened;
}

int Scale(std::int64_t value, std::int64_t to, std::int64_t from)
{
    // The product is formed in 64 bits before the division, which drops the fraction: 90 from a
    // width of 512 to one of 4000 gives 703. An empty source side gives 0 instead of a division by
    // zero.
    return from > 0 ? static_cast<int>(value * to / from) : 0;
}

// The part of the picture inside the rectangle (clipped to it); null when nothing remains.
std::unique_ptr<CImageBase> CutOut(CImageBase* picture, RECT box)
{
    box.left = std::clamp<LONG>(box.left, 0, picture->width);
    box.top = std::clamp<LONG>(box.top, 0, picture->height);
    box.right = std::clamp<LONG>(box.right, box.left, picture->width);
    // Right and bottom are clamped against the already clamped left and top, so a box wholly
    // outside the picture shrinks to nothing and is caught below.
    box.bottom = std::clamp<LONG>(box.bottom, box.top, picture->height);
    if (box.right <= box.left || box.bottom <= box.top)
        return nullptr;
    return CropImage(picture, box.left, box.top, box.right - box.left, box.bottom - box.top);
}

// The picture of a single face: cut from the analysis picture when the widened face is at least the
// face picture's side, else from a larger decode of the file, as twice the face's size around its
// centre, so that small faces keep detail.
std::unique_ptr<CImageBase> MakeFacePicture(const char* path, CYUV* analysis, const RECT& widened, int fileWidth,
                                            int fileHeight)
{
    const int faceWidth = widened.right - widened.left;
    const int faceHeight = widened.bottom - widened.top;
    if (faceWidth <= 0 || faceHeight <= 0)
        return nullptr;
    // The width alone decides; a narrow face takes the larger decode even when it is tall.
    if (faceWidth >= CFaceStore::kFacePictureSide)
        return CutOut(analysis, widened);

    const int kx = CFaceStore::kFacePictureSide / faceWidth;
    // The width is below the side here, so kx is at least 1. The height has no such limit, and a
    // face taller than the side would give 0 without the max.
    const int ky = std::max(1, CFaceStore::kFacePictureSide / faceHeight);
    const int newWidth = std::min(analysis->width * kx, fileWidth);
    const int newHeight = std::min(analysis->height * ky, fileHeight);
    // Each axis has its own ratio, since kx and ky can differ and the file's size may cap either.
    // These are whole face sizes used as half sides: a face 30 wide in a 512 wide analysis picture
    // gets kx 2, a decode 1024 wide, a half side of 60 and so a box of 120, twice the face's 60
    // there.
    const int halfWidth = Scale(faceWidth, newWidth, analysis->width);
    const int halfHeight = Scale(faceHeight, newHeight, analysis->height);
    const int centreX = Scale((widened.left + widened.right) / 2, newWidth, analysis->width);
    const int centreY = Scale((widened.top + widened.bottom) / 2, newHeight, analysis->height);
    // Near an edge the box is cut off, not shifted, so the face is then off centre in a smaller
    // picture.
    RECT box{std::max(0, centreX - halfWidth), std::max(0, centreY - halfHeight),
             std::min(centreX + halfWidth, newWidth), std::min(centreY + halfHeight, newHeight)};
    std::unique_ptr<CImageBase> larger = LoadImageFile(path, newWidth, newHeight, 0, kFacePictureBits, 0);
    if (!larger)
        return nullptr;
    return CutOut(larger.get(), box);
}

int CategoryOfScene(int scene)
{
    switch (scene) {
    case eSceneSky: return eCategorySky;
    case eSceneLawn: return eCategoryLawn;
    case eSceneBeach: return eCategoryBeach;
    case eSceneFlower: return eCategoryFlower;
    case eSceneRoom: return eCategoryRoom;
    default: return eCategoryNone;
    }
}

// The scene of a picture without faces, tested on a copy fitted into the scene box whose height is
// a whole number of the models' 8-pixel cells.
int ClassifyScene(CSceneClassifier& classifier, CYUV* picture, int flags)
{
    std::unique_ptr<CImageBase> small = ScaleImageToFit(picture, CFaceStore::kSceneSide, CFaceStore::kSceneSide, false);
    if (!small || small->kind != eImageYuv)
        return eCategoryNone;
    // Rounds down to a multiple of 8: a height of 60 becomes 56 and the lowest 4 rows are dropped.
    // Fewer than 8 rows leave nothing to test.
    const int cellHeight = small->height & ~7;
    if (cellHeight == 0)
        return eCategoryNone;
    if (cellHeight != small->height) {
        small = CropImage(small.get(), 0, 0, small->width, cellHeight);
        if (!small || small->kind != eImageYuv)
            return eCategoryNone;
    }
    return CategoryOfScene(classifier.Classify(static_cast<CYUV*>(small.get()), flags));
}

} // namespace

CFaceStore::CFaceStore(const char* folder) : CThumbnailStore(folder, true, true, kPageBits, false) {}

// Defined here because deleting the classifier needs its complete type, which the header only
// declares.
CFaceStore::~CFaceStore()
{
    classifier.reset();
}

int CFaceStore::DetectFaces(int flags, const char* path, std::unique_ptr<CImageBase>* pictureOut, int* fileWidthOut,
                            int* fileHeightOut, int* categoryOut, int* faceCountOut)
{
    // Category and count are set before the load, so they are valid even when it fails; the size
    // and picture outputs are left untouched in that case.
    if (categoryOut)
        *categoryOut = eCategoryNone;
    if (faceCountOut)
        *faceCountOut = 0;
    int fileWidth = 0, fileHeight = 0;
    std::unique_ptr<CYUV> picture = LoadAnalysisPicture(path, &fileWidth, &fileHeight);
    if (!picture)
        return -2;
    if (fileWidthOut)
        *fileWidthOut = fileWidth;
    if (fileHeightOut)
        *fileHeightOut = fileHeight;
    if (!classifier)
        classifier = std::make_unique<CSceneClassifier>();

    // Stays -2 when no face is found, the search was not asked for, or the store refuses the
    // record; category and count are still reported.
    int number = -2;
    int category = eCategoryNone;
    int found = 0;
    if (flags & eAnalyseFaces) {
        // As many as a CFaceRegionList holds. Raising this limit alone would make the list drop
        // the surplus faces.
        RECT faces[kMaxFaces] = {};
        found = KallidorSearchFace(picture.get(), faces, kMaxFaces);
        if (found > 0) {
            CFaceRegionList record;
            for (int i = 0; i < found; ++i) {
                const RECT widened = Widen(faces[i], picture->width, picture->height);
                auto region = std::make_unique<SFaceRegion>();
                // Both edges are scaled and then subtracted, so the stored right edge matches the
                // scaled one. With a file 4000 wide and a picture 512 wide, 91 and 191 become 710
                // and 1492, a width of 782, where scaling the width of 100 alone would give 781.
                const int x0 = Scale(widened.left, fileWidth, picture->width);
                const int y0 = Scale(widened.top, fileHeight, picture->height);
                const int x1 = Scale(widened.right, fileWidth, picture->width);
                const int y1 = Scale(widened.bottom, fileHeight, picture->height);
                // The values fit 16 bits: a JPEG side is at most 65535 and the widened rectangle
                // lies inside the picture.
                region->x = static_cast<std::uint16_t>(x0);
                region->y = static_cast<std::uint16_t>(y0);
                region->width = static_cast<std::uint16_t>(x1 - x0);
                region->height = static_cast<std::uint16_t>(y1 - y0);
                // With several faces the regions are stored without pictures, so GetFaceImage
                // answers null for such a record.
                if (found == 1)
                    region->picture = MakeFacePicture(path, picture.get(), widened, fileWidth, fileHeight);
                record.Add(std::move(region));
            }
            category = found == 1 ? eCategoryOneFace : eCategoryFaces;
            const int added = Add(&record);
            if (added >= 0)
                number = added;
        }
    }
    // The count is also zero when the face search was not asked for, so the scene test runs then
    // too.
    if (found == 0 && picture->width >= kSceneSide && picture->height >= kSceneSide && classifier)
        category = ClassifyScene(*classifier, picture.get(), flags);

    if (categoryOut)
        *categoryOut = category;
    if (faceCountOut)
        *faceCountOut = found;
    // Handed over last, since the face cutting and the scene test above still use the picture.
    if (pictureOut)
        *pictureOut = std::move(picture);
    return number;
}

std::unique_ptr<CImageBase> CFaceStore::GetFaceImage(int record)
{
    CFaceRegionList list;
    if (Get(record, &list) <= 0 || list.GetCount() == 0)
        return nullptr;
    // Only the first occupied slot counts: if its region has no picture the answer is null, and
    // later regions are not tried.
    for (int slot = 0; slot < list.regions.usedCount; ++slot)
        if (list.At(slot))
            return list.TakePicture(slot);
    return nullptr;
}
