/*
 * Draws the caption band over a group into a picture the caller composes. Draw clamps the band to
 * the target, fills it on request, then writes the text that Caption builds from the group entry.
 * The entry is only pointed to, so it must outlive the header; a null entry gives key -1 and an
 * empty caption.
 */
#include "Main/browser/cells/GroupHeader.h"

#include "Main/browser/cells/CellText.h"
#include "Main/core/display/SurfaceImage.h"
#include "Main/core/imageops/ImageOps.h"
#include "Main/library/tree/CaptionEntry.h"

#include <algorithm>

namespace {
constexpr std::uint32_t kBandColour = 0xF2F8FB;
constexpr COLORREF kCaptionColour = 0x6A471B;
} // namespace

CGroupHeader::CGroupHeader(const CCaptionEntry* g) : group(g) {}

int CGroupHeader::GetKey() const { return group ? group->owner : -1; }

std::string CGroupHeader::Caption(int withCount) const
{
    std::string text = group ? group->text : "";
    std::string count;
    if (withCount && group) {
        count = std::to_string(group->count);
        count.insert(count.begin(), '(');
        count.push_back(')');
    }
    // The count is reserved first, so only the text is ever shortened: a count of 12 makes "(12)",
    // four bytes, and leaves 255 for the text.
    const std::size_t room = kMaxCaption - count.size();
    if (text.size() > room) {
        text.resize(room);
        // Not in the middle of a character.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0)
            text.pop_back();
    }
    return text + count;
}

void CGroupHeader::ClipToTarget(RECT* clipped, RECT* relative, int width, int height) const
{
    const RECT c{std::clamp<LONG>(rect.left, 0, width), std::clamp<LONG>(rect.top, 0, height),
                 std::clamp<LONG>(rect.right, 0, width), std::clamp<LONG>(rect.bottom, 0, height)};
    if (clipped)
        *clipped = c;
    if (relative)
        *relative = RECT{std::max<LONG>(c.left - rect.left, 0), std::max<LONG>(c.top - rect.top, 0),
                         std::max<LONG>(c.right - rect.left, 0), std::max<LONG>(c.bottom - rect.top, 0)};
}

void CGroupHeader::Draw(CDDrawDisplay*, CImageBase* target, int fill, int withCount)
{
    if (!target || (target->kind == eImageSurface && static_cast<CSurfaceImage*>(target)->IsLost()))
        return;
    RECT band{};
    ClipToTarget(&band, nullptr, target->width, target->height);
    // A band reaching past the target's right or bottom edge is not drawn at all; one cut off at
    // the left or top is drawn for its visible part.
    if (band.bottom <= band.top || target->width < rect.right || target->height < rect.bottom)
        return;
    if (fill)
        FillImageRect(target, band.left, band.top, band.right - band.left, band.bottom - band.top, kBandColour);
    // A nonzero buttonX, counted from the band's left edge, ends the text there; the clamps below
    // keep it inside the visible band.
    RECT textBox{rect.left + 18, rect.top + 8, buttonX ? rect.left + buttonX : rect.right, rect.bottom};
    textBox.left = std::max(textBox.left, band.left);
    textBox.top = std::max(textBox.top, band.top);
    textBox.right = std::min(textBox.right, band.right);
    textBox.bottom = std::min(textBox.bottom, band.bottom);
    DrawCellText(target, textBox, Caption(withCount).c_str(), 14, 400, kCaptionColour, DT_END_ELLIPSIS | DT_NOPREFIX);
}
