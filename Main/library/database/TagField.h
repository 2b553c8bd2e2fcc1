#pragma once

// A user field of the tag table and its tags. The tags of a field form a forest: the field's first
// top-level tag starts the chain of top-level tags, each tag's first child starts the chain of its
// children, and siblings are chained in display order by their next sibling. A tag's id is its
// slot in the field (0-65534); 0xFFFF means none.
//
// Every tag is reached exactly once from the top level, and its parent is the tag whose chain holds
// it: the table's reader refuses anything else, and its operations keep it so. Navigation answers
// a tag id, 0xFFFF for none, or -1 when the tag given names no tag. One thread changes a field at
// a time.

#include "Main/core/util/PointerArray.h"

#include <cstdint>
#include <memory>
#include <string>

class CImageBase;

class CTag
{
public:
    CTag();
    ~CTag();
    CTag(const CTag&) = delete;
    CTag& operator=(const CTag&) = delete;

    // At most 255 bytes.
    std::string name;
    std::unique_ptr<CImageBase> icon;
    std::uint16_t index = 0xFFFF;
    std::uint16_t parent = 0xFFFF;
    std::uint16_t nextSibling = 0xFFFF;
    std::uint16_t firstChild = 0xFFFF;
};

class CTagField
{
public:
    static constexpr std::uint16_t kNone = 0xFFFF;
    // Tag ids 0-65534; 0xFFFF is none.
    static constexpr int kMaxTagSlots = 0xFFFF;
    // Stored names hold at most 255 bytes; longer names are cut between characters.
    static constexpr std::size_t kMaxName = 255;

    // No tags; the name cut to 255 bytes.
    explicit CTagField(const char* name);
    ~CTagField();
    CTagField(const CTagField&) = delete;
    CTagField& operator=(const CTagField&) = delete;

    // The tag in a slot, null outside the slots or for an empty slot.
    CTag* GetTag(int tag) const;
    // The first child of the tag; 0xFFFF asks for the first top-level tag.
    int GetFirstChild(int tag) const;
    int GetNextSibling(int tag) const;
    int GetParent(int tag) const;
    // The child at position n (from 0) of the tag's children (of the top level for 0xFFFF), 0xFFFF
    // when there are fewer.
    int GetNthChild(int tag, int n) const;
    int GetLastChild(int tag) const;
    // The first tag in slot order with the name (ASCII case ignored) whose parent is `parent`, or
    // any tag for -1: its id, or -1. A name over 255 bytes is looked up in the form it is stored in.
    int FindTagByName(const char* name, int parent) const;
    // The deepest tag below `tag` (0xFFFF: from the top level) whose joined path (the names from the
    // top joined with the separator) is a prefix of the path (ASCII case ignored) that ends at a
    // separator or at the path's end; the start tag when none is. `joined` receives its joined path.
    int FindPathPrefix(const char* path, char separator, int tag, std::string* joined) const;
    // The tag `levels` levels up, or the highest ancestor when there are fewer; -1 for no tag.
    int GetAncestor(int tag, int levels) const;
    // The number of ancestors; -1 for no tag.
    int GetDepth(int tag) const;
    // 1 when the candidate is a proper ancestor of the tag.
    int IsTagUnder(int tag, int candidate) const;

    // Links and unlinks keep the forest a forest; they trust their arguments (the table checks).
    // Puts the tag at the end of the parent's children (of the top level for 0xFFFF), or after
    // `after` when that is one of them.
    void LinkTag(int tag, int parent, int after);
    // Takes the tag (and its subtree) out of its sibling chain; its parent link stays.
    void UnlinkTag(int tag);
    // The slot for a new tag: the first empty one, -1 when all 65535 are taken.
    int FreeSlot() const;
    // Stores the tag at its own index (which must name an empty slot); -1 when it cannot.
    int PutTag(CTag* tag);
    // Frees the tag in the slot (links are not touched); the slot becomes empty.
    void FreeTag(int tag);
    // Frees every tag; the field has no tags and no slots.
    void ClearTags();
    // Tags present.
    int GetTagCount() const { return tags.liveCount; }

    CPointerArray<CTag> tags;
    std::string name;
    std::unique_ptr<CImageBase> icon;
    std::uint16_t firstTopLevel = kNone;
    std::uint32_t flags = 0;

private:
    std::uint16_t& HeadOf(int parent);
    mutable int m_freeHint = 0;
};

// The head of `text` that fits a stored name of 255 bytes, cut between characters.
std::string FitTagName(const char* text);
