/*
 * Places a file's picture inside a target for a display aspect by fitting it on a grid as wide as
 * the target and then rescaling the rows to the target's height.
 */
#include "Main/core/codecs/ImagePlacement.h"

#include "Main/core/image/ImageView.h"
#include "Main/core/imageops/FitRect.h"
#include "Main/core/imageops/ImageOps.h"

#include <algorithm>
#include <cstdint>

std::unique_ptr<CImageView> PlaceForAspect(CImageBase* target, int fileWidth, int fileHeight, int aspectX, int aspectY,
                                           int marginColor, int enlarge)
{
    if (aspectX == 0 || aspectY == 0 || fileWidth <= 0 || fileHeight <= 0)
        return nullptr;
    const int W = target->width;
    const int H = target->height;
    // The height that matches W at this aspect: a 720 x 576 target at 4:3 gives 540. A 4:3 file
    // then fills 720 x 540, and its bottom maps to 540 * 576 / 540 = 576. The minimum of 1 keeps
    // the divisions below from dividing by zero.
    const int aspectHeight = static_cast<int>(std::max<std::int64_t>(std::int64_t{aspectY} * W / aspectX, 1));
    RECT placed{};
    if (enlarge)
        FitRect(fileWidth, fileHeight, W, aspectHeight, &placed);
    else
        FitRectShrink(fileWidth, fileHeight, W, aspectHeight, &placed);
    placed.top = static_cast<LONG>(std::int64_t{placed.top} * H / aspectHeight);
    placed.bottom = static_cast<LONG>(std::int64_t{placed.bottom} * H / aspectHeight);
    if (placed.left == 0 && placed.top == 0 && placed.right == W && placed.bottom == H)
        return nullptr;
    if (marginColor >= 0)
        FillOutsideRect(target, placed.left, placed.top, placed.right - placed.left, placed.bottom - placed.top,
                        static_cast<std::uint32_t>(marginColor));
    return std::make_unique<CImageView>(target, &placed);
}
