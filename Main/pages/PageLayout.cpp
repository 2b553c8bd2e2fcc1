/*
 * Holds the contents of one page and carries out the editing done on it: filling slots, hit
 * testing, selecting, moving, aligning and scaling. AddItem takes its positions from the
 * template's slots in order, and the page then works on its own copies. Selection flags on items
 * and text boxes connect the calls: they are set on the objects and read by the counting, marking,
 * moving and deleting methods. Later entries in a list count as lying on top, so hit tests search
 * backwards.
 */
#include "Main/pages/PageLayout.h"

#include "Platform/base/TextCodec.h"

#include <algorithm>
#include <cstdlib>

// The template must not be null and has to outlive the page, which keeps the pointer and reads it
// again in AddItem. Overlays are copied, so scaling the page does not touch the template's.
CPageLayout::CPageLayout(const CAlbumTemplate* t)
    : overlays(t->overlays), background(t->background), tmpl(t), width(t->width), height(t->height)
{
}

CPageLayout::CPageLayout(const CPageLayout& o)
    : tmpl(o.tmpl), width(o.width), height(o.height), freePlacement(o.freePlacement)
{
    // The new page's items are still empty here, so the test asks whether the template has any
    // slots; with none, background, items, text boxes and title are left out.
    if (static_cast<int>(items.size()) < tmpl->mediaNumber) {
        background = o.background;
        for (const auto& item : o.items)
            items.push_back(std::make_unique<CPageItem>(*item));
        for (const auto& box : o.textBoxes) {
            textBoxes.push_back(std::make_unique<CPageTextBox>(*box));
            // Marks belong to the page they were set on, so the copied text boxes start without
            // one; items keep theirs through the CPageItem copy.
            textBoxes.back()->mark = 0;
        }
        if (o.title)
            title = std::make_unique<CPageTextBox>(*o.title);
    }
}

// Returns the new item's index, or -1 when the page is full or no position is available. The
// number of items already present selects the slot, so the third item gets the third slot.
int CPageLayout::AddItem(std::int32_t id, const SPageRect* frame, const SPageRect* picture, int align)
{
    const int count = static_cast<int>(items.size());
    if (count >= tmpl->mediaNumber)
        return -1;
    auto item = std::make_unique<CPageItem>();
    item->mediaId = id;
    const CPageItem* slot = count < static_cast<int>(tmpl->slotList.size()) ? tmpl->slotList[static_cast<std::size_t>(count)].get() : nullptr;
    // Both rectangles are needed to place an item freely. Doing so once switches the whole page:
    // later calls without them return -1, as slots and free positions are not mixed from then on.
    if (frame && picture) {
        item->frame = *frame;
        item->picture = *picture;
        item->alignment = align;
        freePlacement = 1;
    } else if (freePlacement || !slot) {
        return -1;
    } else {
        item->frame = slot->frame;
        item->picture = slot->picture;
        item->alignment = slot->alignment;
        item->edgeType = slot->edgeType;
        item->edgeColour = slot->edgeColour;
        item->fieldTextColour = slot->fieldTextColour;
    }
    // A non-zero align overrides the slot's; 0 keeps it.
    if (align)
        item->alignment = align;
    // Freely placed items also get the caption lines of the slot with their number, if there is
    // one.
    if (slot)
        for (int j = 0; j < tmpl->fieldNumber && j < static_cast<int>(slot->fields.size()); ++j)
            item->fields.push_back(slot->fields[static_cast<std::size_t>(j)]);
    items.push_back(std::move(item));
    return count;
}

int CPageLayout::SetTitle(const char* text, const SPageFont& font, std::uint32_t colour, const SPageRect* rect)
{
    if (!text || !rect)
        return -1;
    // Replaces an earlier title completely, so pointers to the old one become invalid. Null text
    // or rectangle leaves it in place.
    title = std::make_unique<CPageTextBox>();
    title->text = CutUtf8(text, CPageTextBox::kMaxText);
    title->font = font;
    title->colour = colour;
    title->rect = *rect;
    return 1;
}

int CPageLayout::HitTest(int x, int y, int* index, int* kind) const
{
    // Text boxes win over items at the same point. Both output pointers are required here, and
    // they are written only on a hit.
    for (int i = static_cast<int>(textBoxes.size()) - 1; i >= 0; --i)
        if (textBoxes[static_cast<std::size_t>(i)]->rect.Contains(x, y)) {
            *index = i, *kind = 0;
            return 1;
        }
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (items[static_cast<std::size_t>(i)]->frame.Contains(x, y)) {
            *index = i, *kind = 1;
            return 1;
        }
    return 0;
}

int CPageLayout::HitTestPicture(int x, int y, int* index) const
{
    // Tests the picture area in page coordinates, so a click on an item's captions outside the
    // picture falls through to items below.
    for (int i = static_cast<int>(items.size()) - 1; i >= 0; --i)
        if (items[static_cast<std::size_t>(i)]->GetPictureRect().Contains(x, y)) {
            *index = i;
            return 1;
        }
    return 0;
}

int CPageLayout::ClearSelection()
{
    for (auto& item : items)
        item->selected = 0;
    for (auto& box : textBoxes)
        box->selected = 0;
    return 1;
}

int CPageLayout::CountSelected(int itemsFlag) const
{
    if (itemsFlag)
        return static_cast<int>(std::count_if(items.begin(), items.end(), [](const auto& i) { return i->selected != 0; }));
    return static_cast<int>(std::count_if(textBoxes.begin(), textBoxes.end(), [](const auto& b) { return b->selected != 0; }));
}

int CPageLayout::MarkSelection(int itemsFlag)
{
    // The marks become an exact copy of the selection: unselected entries lose theirs. Because
    // each mark is 0 or 1, adding them up gives the number marked.
    int n = 0;
    if (itemsFlag)
        for (auto& item : items)
            n += (item->mark = item->selected ? 1 : 0);
    else
        for (auto& box : textBoxes)
            n += (box->mark = box->selected ? 1 : 0);
    return n;
}

int CPageLayout::ClearMarks(int itemsFlag)
{
    if (itemsFlag)
        for (auto& item : items)
            item->mark = 0;
    else
        for (auto& box : textBoxes)
            box->mark = 0;
    return 1;
}

int CPageLayout::HasMarked() const
{
    return std::any_of(items.begin(), items.end(), [](const auto& i) { return i->mark != 0; }) ||
           std::any_of(textBoxes.begin(), textBoxes.end(), [](const auto& b) { return b->mark != 0; });
}

// Erasing destroys the objects and moves later ones down, so indices and pointers held from before
// must not be used afterwards.
void CPageLayout::DeleteSelected(int itemsFlag)
{
    if (itemsFlag)
        std::erase_if(items, [](const auto& i) { return i->selected != 0; });
    else
        std::erase_if(textBoxes, [](const auto& b) { return b->selected != 0; });
}

int CPageLayout::MoveSelected(int direction, int step)
{
    if (step < 0)
        return 0;
    int any = 0;
    for (auto& item : items)
        if (item->selected) {
            ShiftRectWithin(direction, step, &item->frame, 0, 0, width, height);
            any = 1;
        }
    // After all selected items, the first selected text box is shifted and its own result is
    // returned.
    for (auto& box : textBoxes)
        if (box->selected)
            return ShiftRectWithin(direction, step, &box->rect, 0, 0, width, height);
    return any;
}

int CPageLayout::OffsetSelected(int dx, int dy)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Unlike MoveSelected, this passes no page bounds, so items may end up partly or wholly
    // outside the page.
    for (auto& item : items)
        if (item->selected)
            item->frame.Offset(dx, dy);
    return 1;
}

int CPageLayout::SelectedExtremes(SPageRect* out) const
{
    // Starts inside out, so that the first selected item inside the page replaces all four sides.
    // With nothing selected the caller gets this reversed rectangle and a count of 0, and must
    // check the count.
    SPageRect r{width, height, 0, 0};
    int n = 0;
    for (const auto& item : items)
        if (item->selected) {
            r.left = std::min(r.left, item->frame.left);
            r.top = std::min(r.top, item->frame.top);
            r.right = std::max(r.right, item->frame.right);
            r.bottom = std::max(r.bottom, item->frame.bottom);
            ++n;
        }
    *out = r;
    return n;
}

int CPageLayout::AlignSelected(int kind)
{
    if (width <= 0 || height <= 0)
        return 0;
    SPageRect e;
    // The extremes are taken once before anything moves, so each item is aligned to the same
    // edges. A single item has nothing to align to, which still counts as success.
    if (SelectedExtremes(&e) < 2)
        return 1;
    for (auto& item : items) {
        if (!item->selected)
            continue;
        SPageRect& f = item->frame;
        // Only the position changes, never the size: with left edges at 40 and 100, kind 0 moves
        // the second item by -60.
        switch (kind) {
        case 0: f.Offset(e.left - f.left, 0); break;
        case 1: f.Offset(e.right - f.right, 0); break;
        case 2: f.Offset(0, e.top - f.top); break;
        default: f.Offset(0, e.bottom - f.bottom); break;
        }
    }
    return 1;
}

int CPageLayout::GetSelectionBounds(SPageRect* out) const
{
    if (width <= 0 || height <= 0)
        return 0;
    // The rectangle is filled in even when nothing is selected, so it is meaningful only when the
    // result is 1.
    return SelectedExtremes(out) > 0 ? 1 : 0;
}

int CPageLayout::FindNeighbour(int direction, int index) const
{
    if (items.empty() || index < 0 || index >= static_cast<int>(items.size()))
        return -1;
    auto centre = [](const SPageRect& r, int* x, int* y) {
        *x = (r.left + r.right) >> 1;
        *y = (r.top + r.bottom) >> 1;
    };
    int cx, cy;
    centre(items[static_cast<std::size_t>(index)]->frame, &cx, &cy);
    // Starting with the item itself makes it the answer when no neighbour lies that way. Centres
    // whose distance sum is 65535 or more are not considered.
    int best = index, bestSum = 65535;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        if (i == index)
            continue;
        int x, y;
        centre(items[static_cast<std::size_t>(i)]->frame, &x, &y);
        // A neighbour must lie more along the direction than across it; an exact diagonal counts
        // for both. Going right from (100,100), (180,110) qualifies with 80 + 10 = 90, while
        // (150,170) is nearer to straight down and is passed over.
        const int dx = std::abs(cx - x), dy = std::abs(cy - y);
        bool candidate;
        switch (direction) {
        case eDirLeft: candidate = x <= cx && dx >= dy; break;
        case eDirRight: candidate = x >= cx && dx >= dy; break;
        case eDirUp: candidate = y <= cy && dy >= dx; break;
        default: candidate = y >= cy && dy >= dx; break;
        }
        // The strict comparison lets the earlier item win when two are equally far.
        if (candidate && dx + dy < bestSum) {
            bestSum = dx + dy;
            best = i;
        }
    }
    return best;
}

int CPageLayout::Scale(double s, int mode)
{
    if (width <= 0 || height <= 0 || s < 0)
        return 0;
    for (auto& item : items)
        item->Scale(s, mode);
    if (title)
        title->rect = ScaleRect(title->rect, s, mode);
    for (CPageOverlay& overlay : overlays)
        overlay.rect = ScaleRect(overlay.rect, s, mode);
    // Mode 0 scales both sides, 1 the width, and other values the height. The result is cut to
    // whole pixels, so 333 at 0.5 becomes 166 and repeated scaling can lose pixels.
    if (mode == 0) {
        width = static_cast<int>(width * s);
        height = static_cast<int>(height * s);
    } else if (mode == 1) {
        width = static_cast<int>(width * s);
    } else {
        height = static_cast<int>(height * s);
    }
    return 1;
}

int CPageLayout::SetFieldList(const std::vector<SGridField>& fields)
{
    // Changes just the items on this page; the template's slots keep their lines, and items added
    // later take those.
    for (auto& item : items)
        item->SetFieldList(fields);
    return 1;
}
