#pragma once

// How a web album's thumbnail page flows its pieces (thumbnails, captions, buttons, the title): each
// piece stands at its place on the page; a caption may run on into the room free below it, and one
// that needs more moves down what lies below it by as much, so it never runs under the next row.
// The page is nested boxes: a stack of bands from top to bottom (pieces whose places overlap from
// top to bottom share a band); a band whose pieces fall apart into columns (no piece crossing the
// gap between two) is a row of columns, each column a stack again, so a caption in one column moves
// down only what lies below it there and what lies below the whole row; any other band is a leaf,
// its pieces over each other at their places. A box is at least as tall as its places and keeps
// the gaps between them. The written page leaves the measuring of its text to the browser (the boxes
// become its boxes and margins); the page preview measures its own and moves its pieces with
// FlowShifts. Plain values; any thread.

#include "Platform/base/WinTypes.h"

#include <cstddef>
#include <utility>
#include <vector>

// A piece at its place on the page: a caption grows with its text, every other piece keeps its
// height.
struct SFlowPiece
{
    RECT rect{};
    bool grows = false;
};

struct SFlowBox
{
    enum EKind
    {
        eStack, // boxes: its bands, top to bottom
        eRow,   // boxes: its columns (stacks), left to right
        eLeaf,  // pieces: its own, in the order given (a later one over an earlier one)
    };
    EKind kind = eLeaf;
    RECT place{}; // the union of its pieces' places
    std::vector<SFlowBox> boxes;
    std::vector<std::size_t> pieces;
};

// The page's boxes: a stack (empty without pieces).
SFlowBox FlowLayout(const std::vector<SFlowPiece>& pieces);

// How far below the bottom of its leaf each growing piece's text may run before it moves anything:
// down to the nearest piece below it that shares its columns (the page's end when none), less
// whatever lies between that may be taken by the growth of others. 0 for a piece that keeps its
// height, and never below 0.
std::vector<LONG> FlowReaches(const SFlowBox& page, const std::vector<SFlowPiece>& pieces, LONG pageHeight);

// How far down each piece is drawn when growing piece k needs heights[k] pixels from its place's
// top (heights of pieces that keep theirs are not read).
std::vector<LONG> FlowShifts(const std::vector<SFlowPiece>& pieces, const std::vector<LONG>& heights, LONG pageHeight);

// The theme places its buttons on the page where a caption may lie: each of the given pieces (the
// buttons) whose place overlaps a caption's place moves down to stand just below it, so that the
// caption moves it further down as it grows instead of running under it.
void MoveBelowCaptions(std::vector<SFlowPiece>& pieces, const std::vector<std::size_t>& buttons);

// Caption lines stacked in one column (same left and right, each starting no higher than a pixel
// above the end of the one before it) flow as one block, so a wrapped line pushes the next one down
// instead of running under it: the blocks as [first, end) ranges of the lines, in order.
std::vector<std::pair<std::size_t, std::size_t>> CaptionColumns(const std::vector<RECT>& lines);
