#include "Main/publish/web/WebPageFlow.h"

#include <algorithm>

namespace {

RECT Union(const std::vector<SFlowPiece>& pieces, const std::vector<std::size_t>& of)
{
    RECT u = pieces[of.front()].rect;
    for (std::size_t k : of) {
        const RECT& r = pieces[k].rect;
        u.left = std::min(u.left, r.left), u.top = std::min(u.top, r.top);
        u.right = std::max(u.right, r.right), u.bottom = std::max(u.bottom, r.bottom);
    }
    return u;
}

SFlowBox Stack(const std::vector<SFlowPiece>& pieces, std::vector<std::size_t> of);

// Pieces whose places overlap, one after another, along one direction: groups of the sorted pieces.
template <typename Start, typename End>
std::vector<std::vector<std::size_t>> Runs(const std::vector<SFlowPiece>& pieces, std::vector<std::size_t> of, Start start, End end)
{
    std::stable_sort(of.begin(), of.end(), [&](std::size_t a, std::size_t b) { return start(pieces[a].rect) < start(pieces[b].rect); });
    std::vector<std::vector<std::size_t>> runs;
    LONG reach = 0;
    for (std::size_t k : of) {
        if (runs.empty() || start(pieces[k].rect) >= reach) {
            runs.emplace_back();
            reach = end(pieces[k].rect);
        }
        runs.back().push_back(k);
        reach = std::max(reach, end(pieces[k].rect));
    }
    return runs;
}

// A band: a row of its columns when no piece crosses the gap between two, else a leaf.
SFlowBox Band(const std::vector<SFlowPiece>& pieces, std::vector<std::size_t> of)
{
    SFlowBox box;
    box.place = Union(pieces, of);
    auto columns = Runs(pieces, of, [](const RECT& r) { return r.left; }, [](const RECT& r) { return r.right; });
    if (columns.size() < 2) {
        box.kind = SFlowBox::eLeaf;
        std::sort(of.begin(), of.end());
        box.pieces = std::move(of);
        return box;
    }
    box.kind = SFlowBox::eRow;
    for (auto& column : columns)
        box.boxes.push_back(Stack(pieces, std::move(column)));
    return box;
}

SFlowBox Stack(const std::vector<SFlowPiece>& pieces, std::vector<std::size_t> of)
{
    SFlowBox box;
    box.kind = SFlowBox::eStack;
    if (of.empty())
        return box;
    box.place = Union(pieces, of);
    for (auto& band : Runs(pieces, std::move(of), [](const RECT& r) { return r.top; }, [](const RECT& r) { return r.bottom; }))
        box.boxes.push_back(Band(pieces, std::move(band)));
    return box;
}

// Each piece's way down the boxes: the index of the box taken at each level.
void Paths(const SFlowBox& box, std::vector<std::size_t>& path, std::vector<std::vector<std::size_t>>& paths)
{
    if (box.kind == SFlowBox::eLeaf) {
        for (std::size_t k : box.pieces)
            paths[k] = path;
        return;
    }
    for (std::size_t i = 0; i < box.boxes.size(); ++i) {
        path.push_back(i);
        Paths(box.boxes[i], path, paths);
        path.pop_back();
    }
}

// Lays the box out with its top at `top`: each piece's shift, and the box's bottom.
LONG Lay(const SFlowBox& box, LONG top, const std::vector<SFlowPiece>& pieces, const std::vector<LONG>& heights,
         const std::vector<LONG>& reaches, std::vector<LONG>& shifts)
{
    const RECT& place = box.place;
    switch (box.kind) {
    case SFlowBox::eLeaf: {
        LONG height = place.bottom - place.top;
        for (std::size_t k : box.pieces) {
            shifts[k] = top - place.top;
            if (pieces[k].grows && k < heights.size())
                height = std::max(height, pieces[k].rect.top - place.top + heights[k] - reaches[k]);
        }
        return top + height;
    }
    case SFlowBox::eRow: {
        LONG bottom = top + (place.bottom - place.top);
        for (const SFlowBox& column : box.boxes)
            bottom = std::max(bottom, Lay(column, top + (column.place.top - place.top), pieces, heights, reaches, shifts));
        return bottom;
    }
    case SFlowBox::eStack: break;
    }
    LONG bottom = top, above = place.top;
    for (const SFlowBox& band : box.boxes) {
        bottom = Lay(band, bottom + (band.place.top - above), pieces, heights, reaches, shifts);
        above = band.place.bottom;
    }
    return bottom;
}

} // namespace

SFlowBox FlowLayout(const std::vector<SFlowPiece>& pieces)
{
    std::vector<std::size_t> all(pieces.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    return Stack(pieces, std::move(all));
}

std::vector<LONG> FlowReaches(const SFlowBox& page, const std::vector<SFlowPiece>& pieces, LONG pageHeight)
{
    std::vector<LONG> reaches(pieces.size(), 0);
    std::vector<std::vector<std::size_t>> paths(pieces.size());
    std::vector<std::size_t> path;
    Paths(page, path, paths);
    // The band of the stack at that depth of the path that holds the piece.
    const auto bandAt = [&](const std::vector<std::size_t>& of, std::size_t depth) {
        const SFlowBox* box = &page;
        for (std::size_t d = 0; d < depth; ++d)
            box = &box->boxes[of[d]];
        return box;
    };
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (!pieces[k].grows || paths[k].empty())
            continue;
        const RECT& p = pieces[k].rect;
        // What lies between the end of the piece's band and the piece below it keeps its height (gaps,
        // places, or taller); inside that band, what lies below the piece may be taken by others.
        LONG reach = std::max<LONG>(0, pageHeight - bandAt(paths[k], 1)->place.bottom);
        for (std::size_t j = 0; j < pieces.size(); ++j) {
            const RECT& q = pieces[j].rect;
            if (j == k || q.top <= p.top || q.left >= p.right || p.left >= q.right)
                continue;
            std::size_t depth = 0;
            while (depth < paths[k].size() && depth < paths[j].size() && paths[k][depth] == paths[j][depth])
                ++depth;
            const SFlowBox* common = bandAt(paths[k], depth);
            // Below it in its own leaf, or beside it in a row (which overlapping columns never are):
            // nothing moves it away.
            if (depth == paths[k].size() || common->kind != SFlowBox::eStack) {
                reach = 0;
                continue;
            }
            reach = std::min(reach, std::max<LONG>(0, q.top - common->boxes[paths[k][depth]].place.bottom));
        }
        reaches[k] = reach;
    }
    return reaches;
}

std::vector<LONG> FlowShifts(const std::vector<SFlowPiece>& pieces, const std::vector<LONG>& heights, LONG pageHeight)
{
    std::vector<LONG> shifts(pieces.size(), 0);
    if (pieces.empty())
        return shifts;
    const SFlowBox page = FlowLayout(pieces);
    Lay(page, page.place.top, pieces, heights, FlowReaches(page, pieces, pageHeight), shifts);
    return shifts;
}

void MoveBelowCaptions(std::vector<SFlowPiece>& pieces, const std::vector<std::size_t>& buttons)
{
    for (std::size_t b : buttons) {
        RECT& button = pieces[b].rect;
        // Top to bottom, a button moved below one caption may meet the next.
        for (bool moved = true; moved;) {
            moved = false;
            for (const SFlowPiece& caption : pieces) {
                const RECT& c = caption.rect;
                if (caption.grows && c.left < button.right && button.left < c.right && c.top < button.bottom && button.top < c.bottom) {
                    const LONG down = c.bottom - button.top;
                    button.top += down, button.bottom += down;
                    moved = true;
                }
            }
        }
    }
}

std::vector<std::pair<std::size_t, std::size_t>> CaptionColumns(const std::vector<RECT>& lines)
{
    std::vector<std::pair<std::size_t, std::size_t>> columns;
    for (std::size_t i = 0; i < lines.size();) {
        std::size_t end = i + 1;
        while (end < lines.size() && lines[end].left == lines[i].left && lines[end].right == lines[i].right &&
               lines[end].top >= lines[end - 1].bottom - 1)
            ++end;
        columns.emplace_back(i, end);
        i = end;
    }
    return columns;
}
