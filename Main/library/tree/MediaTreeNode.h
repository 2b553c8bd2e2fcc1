#pragma once

// A node of the media tree (MediaTree.h) and the bounds of nodes of built-in value fields.
//
// A node's segment is the run of `count` cells of the media chain that starts at `head`: the
// segments of its children in child order, then its own media. Links are node indexes, 0xFFFF for
// none. The browser reads the fields directly; only the tree changes links, heads and counts.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <memory>
#include <optional>

class CImageBase;
struct MediaCell;

// An unsigned 64-bit value kept as two 32-bit halves, low first: a FILETIME for dates; (longer
// side, shorter side) in the (high, low) halves for picture sizes; 0 or 1 in the low half for the
// orientation (1 when the width is below the height).
struct NodeBound
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;

    std::uint64_t Value() const { return std::uint64_t{high} << 32 | low; }
    static NodeBound FromValue(std::uint64_t value)
    {
        return {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    }
    static NodeBound FromFileTime(const FILETIME& time) { return {time.dwLowDateTime, time.dwHighDateTime}; }
    bool operator<(const NodeBound& other) const { return Value() < other.Value(); }
    bool operator>(const NodeBound& other) const { return Value() > other.Value(); }
    bool operator==(const NodeBound& other) const = default;
};

class CMediaTreeNode
{
public:
    static constexpr std::uint16_t kNone = 0xFFFF;

    CMediaTreeNode();
    ~CMediaTreeNode();
    CMediaTreeNode(const CMediaTreeNode&) = delete;
    CMediaTreeNode& operator=(const CMediaTreeNode&) = delete;

    // The last cell of the segment: count - 1 links from the head; null for an empty node.
    MediaCell* GetLastCell() const;
    bool IsRoot() const { return parent == kNone; }
    // A value node's range takes the value (bounds included); false for a node without bounds.
    bool Holds(std::uint64_t value) const
    {
        return lower && upper && lower->Value() <= value && value <= upper->Value();
    }

    // The node's own slot in the node array.
    std::uint16_t index = kNone;
    std::uint16_t parent = kNone;
    std::uint16_t nextSibling = kNone;
    std::uint16_t firstChild = kNone;
    std::uint16_t childCount = 0;
    // A user field's tag, 0xFFFF for the node of media without a value; 0 for built-in fields;
    // 0xFFFF for the root.
    std::uint16_t tag = kNone;
    // The field this level groups by; the root carries its children's field (0xFFFF before any
    // grouping).
    std::uint16_t field = kNone;
    // The browser's tree item, 0 while not shown.
    std::int32_t viewItem = 0;
    // Made by the browser from `pictureMedia`, whose file had `pictureTime` then.
    std::unique_ptr<CImageBase> picture;
    std::int32_t pictureMedia = -1;
    FILETIME pictureTime{};
    MediaCell* head = nullptr;
    // The head's media id as last saved, -1 for an empty node.
    std::int32_t firstId = -1;
    std::int32_t count = 0;
    // Some media of the segment passes the filter and is not hidden (or hidden media are shown).
    std::int32_t nonEmpty = 0;
    // Carried in the tree file; its meaning is not known, so it is kept as read.
    std::int32_t spare = -1;
    // View settings (ActiveAlbumList.h).
    std::int32_t layout = 0;
    std::int32_t albumTemplate = 0;
    std::int32_t albumEdge = -1;
    // Set by the browser for the label; cleared when the node is regrouped.
    std::int32_t labelVariant = 0;
    // Nodes of built-in value fields below the root.
    std::optional<NodeBound> upper;
    std::optional<NodeBound> lower;
    // Size nodes (kPropertyDimensions): the standard size the node stands for.
    std::optional<NodeBound> representativeSize;
};
