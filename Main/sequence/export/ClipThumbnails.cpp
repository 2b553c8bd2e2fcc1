/*
 * Builds one fixed-size thumbnail for each clip, in track order. MakeClipThumbnails prepares a
 * black canvas, asks ClipPicture for a picture suited to the clip's kind and draws it fitted on
 * the canvas. A clip that yields no picture keeps its black canvas, so entry i of the result
 * belongs to clip i.
 */
#include "Main/sequence/export/ClipThumbnails.h"

#include "Main/core/image/RasterImage.h"
#include "Main/core/imageops/FittedImage.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/items/MpegVideoItem.h"
#include "Main/mediafiles/DisplayPictures.h"
#include "Main/sequence/model/clips/ImageClip.h"
#include "Main/sequence/model/clips/ItemClip.h"
#include "Main/sequence/model/clips/TextClip.h"
#include "Main/sequence/model/MediaSequence.h"

#include <algorithm>

namespace {

// The clip's own picture at about the box's size, or null.
std::unique_ptr<CImageBase> ClipPicture(CClip* c, int width, int height)
{
    // The kind decides which cast is valid, so each branch must test it before using the clip's
    // own members.
    if (c->kind == eClipPicture) {
        auto* p = static_cast<CImageClip*>(c);
        return LoadMediaPicture(p->fileInfo.path.c_str(), p->mediaId, width, height);
    }
    if (c->kind == eClipVideo) {
        auto* v = static_cast<CItemClip*>(c);
        if (!v->GetItem())
            return nullptr;
        // The start frame drawn fitted at the top-left; the part it covers is the picture.
        CRasterImage frame(width, height, 32);
        FillImageRect(&frame, 0, 0, width, height, 0);
        RECT placed{};
        if (!v->GetItem()->DrawStartFrame(&frame, &placed, 0))
            return nullptr;
        // At least 1 each way, so an empty placement still gives a valid image size.
        const int w = std::max<int>(placed.right - placed.left, 1), h = std::max<int>(placed.bottom - placed.top, 1);
        auto part = std::make_unique<CRasterImage>(w, h, 32);
        // Shifts the whole frame so that the placed corner lands on 0,0, and the rest falls
        // outside the part. In a 160x120 box, a picture placed at 0,0,160,90 gives a 160x90 part
        // without the black strip below it.
        DrawImageFitted(part.get(), &frame, RECT{-placed.left, -placed.top, width - placed.left, height - placed.top}, -1,
                        false);
        return part;
    }
    if (c->kind == eClipText) {
        if (CImageBase* background = static_cast<CTextClip*>(c)->LoadBackground())
            return ScaleImageToFit(background, width, height, false);
    }
    return nullptr;
}

} // namespace

int MakeClipThumbnails(const CMediaSequence& sequence, std::vector<std::unique_ptr<CImageBase>>& pictures, int count,
                       int width, int height)
{
    // Earlier contents are dropped even when count is 0 or the track is empty.
    pictures.clear();
    for (int i = 0; i < count; ++i) {
        CClip* c = sequence.GetClip(kMainTrack, i);
        if (!c)
            break;
        auto thumbnail = std::make_unique<CRasterImage>(width, height, 32);
        FillImageRect(thumbnail.get(), 0, 0, width, height, 0);
        std::unique_ptr<CImageBase> picture;
        try {
            picture = ClipPicture(c, width, height);
        } catch (...) {
            picture.reset();
        }
        if (picture && picture->width > 0 && picture->height > 0) {
            RECT box{};
            // An 80x60 picture in a 160x120 canvas keeps its size, with a black border of 40 at
            // the sides and 30 above and below.
            FitRectShrink(picture->width, picture->height, width, height, &box);
            DrawImageFitted(thumbnail.get(), picture.get(), box, -1, false);
        }
        pictures.push_back(std::move(thumbnail));
    }
    return static_cast<int>(pictures.size());
}
