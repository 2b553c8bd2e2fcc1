/*
 * Computes where the picture and caption lines of one slot or placed item lie, and keeps them in
 * step when the frame changes. The frame is in page coordinates and the parts are relative to it,
 * so moving the frame carries them along, while scaling has to convert them. For a template slot,
 * ApplyLayoutMode runs before PlaceFields, which sets the lines against the picture area.
 */
#include "Main/pages/PageItem.h"

CPageItem::CPageItem(const CPageItem& o)
    : mediaId(o.mediaId), frame(o.frame), picture(o.picture), alignment(o.alignment), edgeType(o.edgeType),
      edgeColour(o.edgeColour), fieldTextColour(o.fieldTextColour), fields(o.fields), selected(o.selected), mark(o.mark)
{
}

void CPageItem::ApplyLayoutMode(int mode, int total)
{
    const int w = frame.Width(), h = frame.Height();
    SPageRect area;
    switch (mode) {
    // Modes 1 and 5 leave total pixels below the picture, 2 gives it the left half, 3 the right
    // three quarters, 4 the upper part. In mode 3 a 200 wide frame gives p = 150 and a picture
    // from 45 to 195.
    case 1:
    case 5: area = {0, 0, w, h - total}; break;
    case 2: area = {0, 0, w / 2, h}; break;
    case 3: {
        const int p = 3 * w / 4;
        area = {w - p - 5, 10, w - 5, h - 10};
        break;
    }
    case 4: area = {10, 5, w - 10, 5 + 3 * h / 4}; break;
    default: area = {0, 0, w, h}; break;
    }
    // A slot too small for its mode shows the picture over the whole frame, still relative to it.
    if (area.Width() > 5 && area.Height() > 5)
        picture = area;
    else
        picture = {0, 0, w, h};
}

void CPageItem::PlaceFields(int mode, int lh)
{
    const int W = frame.Width(), H = frame.Height();
    int left = 0, right = 0, top = 0, dx = 0, dy = 0;
    switch (mode) {
    case 1:
    case 5:
        // The first line sits at the bottom and later ones go upwards: with H = 120 and lh = 16
        // they start at 103, then 87. Mode 5 also shifts each line to the right by dx.
        left = picture.left, right = picture.right, top = H - lh - 1, dy = -lh;
        dx = mode == 5 ? 3 * W / 5 + 8 : 0;
        break;
    case 2: left = picture.right + 1, right = W - 1, top = picture.top, dy = lh; break;
    case 3: left = 1, right = picture.left - 1, top = picture.top, dy = lh; break;
    case 4: left = picture.left, right = picture.right, top = 1, dy = lh; break;
    // Other modes leave the line rectangles untouched.
    default: return;
    }
    for (CItemField& line : fields) {
        line.rect = {left, top, right, top + lh};
        left += dx, right += dx, top += dy;
    }
}

SPageRect CPageItem::GetPictureRect() const
{
    SPageRect r = picture;
    r.Offset(frame.left, frame.top);
    return r;
}

int CPageItem::HitTest(int x, int y, int* index, int* kind) const
{
    // Lines are tried before the picture, last one first, so a line lying over the picture wins.
    // Either output pointer may be null.
    for (int i = static_cast<int>(fields.size()) - 1; i >= 0; --i)
        if (fields[static_cast<std::size_t>(i)].rect.Contains(x, y)) {
            if (index) *index = i;
            if (kind) *kind = 0;
            return 1;
        }
    if (picture.Contains(x, y)) {
        if (index) *index = 0;
        if (kind) *kind = 1;
        return 1;
    }
    return 0;
}

int CPageItem::MovePart(int direction, int step, int pictureFlag, int line)
{
    if (step < 0)
        return 0;
    if (pictureFlag)
        return ShiftRectWithin(direction, step, &picture, frame.left, frame.top, frame.right, frame.bottom);
    if (line < 0 || line >= static_cast<int>(fields.size()))
        return 0;
    return ShiftRectWithin(direction, step, &fields[static_cast<std::size_t>(line)].rect, frame.left, frame.top,
                           frame.right, frame.bottom);
}

int CPageItem::Scale(double s, int mode)
{
    // The old origin is needed to bring the parts to page coordinates; after scaling they are made
    // relative to the new frame's origin.
    const SPageRect old = frame;
    frame = ScaleRect(frame, s, mode);
    auto rescale = [&](SPageRect& r) {
        SPageRect page = r;
        page.Offset(old.left, old.top);
        r = ScaleRect(page, s, mode);
        r.Offset(-frame.left, -frame.top);
    };
    rescale(picture);
    for (CItemField& line : fields)
        rescale(line.rect);
    return 1;
}

void CPageItem::SetFrame(const SPageRect& r)
{
    const int n = static_cast<int>(fields.size());
    const int W = r.Width(), H = r.Height();
    // With H = 100 and three lines, the picture gets 52 pixels and the lines start at 52, 68 and
    // 84. If the lines would fill the frame or more, they stack from the top and the picture area
    // becomes empty.
    if (16 * n < H) {
        for (int i = 0; i < n; ++i)
            fields[static_cast<std::size_t>(i)].rect = {0, H - 16 * n + 16 * i, W, H - 16 * n + 16 * i + 16};
        picture = {0, 0, W, H - 16 * n};
    } else {
        for (int i = 0; i < n; ++i)
            fields[static_cast<std::size_t>(i)].rect = {0, 16 * i, W, 16 * i + 16};
        picture = {};
    }
    frame = r;
}

int CPageItem::SetFieldList(const std::vector<SGridField>& list)
{
    // Must be summed before the lines are cleared. The frame then grows by the difference: two
    // lines of 16 replaced by three of 17 move the bottom by 51 - 32 = 19. The list's own
    // rectangles are not used.
    int oldSum = 0;
    for (const CItemField& line : fields)
        oldSum += line.rect.Height();
    fields.clear();
    const int b = picture.bottom;
    int j = 0;
    for (const SGridField& f : list) {
        fields.push_back({f.fieldId, f.alignment, {0, b + 17 * j, frame.Width(), b + 17 * j + 17}});
        ++j;
    }
    frame.bottom += 17 * static_cast<int>(fields.size()) - oldSum;
    return 1;
}
