/*
 * Holds the tags of one field in numbered slots and keeps the links that order them as a forest. A
 * tag's slot number is its id, and parent, sibling and child links are such ids, so following a
 * link is a slot lookup. A new tag takes FreeSlot, then PutTag, then LinkTag; a removal takes
 * UnlinkTag first, while the links still stand, and FreeTag after. The walks along links have no
 * cycle guard, so they end only because the links form a forest.
 */
#include "Main/library/database/TagField.h"

#include "Main/core/image/ImageBase.h"
#include "Main/core/text/CaseBlindCompare.h"
#include "Main/library/metadata/CountedText.h"

#include <cstring>

namespace {

constexpr int kInitialSlots = 50;

bool SameName(const std::string& name, const char* text)
{
    return CaseBlindCompare(name.c_str(), text) == 0;
}

} // namespace

// Null gives an empty name. The cut can leave fewer than 255 bytes: with 254 bytes before a
// two-byte character, the name keeps 254.
std::string FitTagName(const char* text)
{
    std::string name(text ? text : "");
    name.resize(Utf8PrefixLength(name, CTagField::kMaxName));
    return name;
}

CTag::CTag() = default;

CTag::~CTag() = default;

CTagField::CTagField(const char* fieldName) : tags(kInitialSlots, true), name(FitTagName(fieldName))
{
}

CTagField::~CTagField() = default;

CTag* CTagField::GetTag(int tag) const
{
    return tags.At(tag);
}

int CTagField::GetFirstChild(int tag) const
{
    if (tag == kNone)
        return firstTopLevel;
    const CTag* t = GetTag(tag);
    return t ? t->firstChild : -1;
}

int CTagField::GetNextSibling(int tag) const
{
    const CTag* t = GetTag(tag);
    return t ? t->nextSibling : -1;
}

int CTagField::GetParent(int tag) const
{
    const CTag* t = GetTag(tag);
    return t ? t->parent : -1;
}

int CTagField::GetNthChild(int tag, int n) const
{
    int child = GetFirstChild(tag);
    if (child < 0)
        return -1;
    // Takes n steps along the sibling chain and stops early at its end, so n = 5 among three
    // children gives 0xFFFF.
    for (int i = 0; i < n && child != kNone; ++i)
        child = GetTag(child)->nextSibling;
    return n < 0 ? kNone : child;
}

int CTagField::GetLastChild(int tag) const
{
    int child = GetFirstChild(tag);
    if (child < 0 || child == kNone)
        return child;
    while (GetTag(child)->nextSibling != kNone)
        child = GetTag(child)->nextSibling;
    return child;
}

int CTagField::FindTagByName(const char* text, int parent) const
{
    if (!text)
        return -1;
    // A longer text was stored cut: its cut form names the tag it made.
    const std::string wanted = FitTagName(text);
    for (int i = 0; i < tags.usedCount; ++i) {
        const CTag* t = tags.At(i);
        if (t && (parent == -1 || t->parent == parent) && SameName(t->name, wanted.c_str()))
            return i;
    }
    return -1;
}

// With the path "a/b/cd", a top-level tag "a" and its child "b", the walk accepts "a" and then
// "a/b". A child "c" of "b" is refused, because the byte after "a/b/c" is "d" and not the
// separator. The first child that fits is taken, and the walk does not back up.
int CTagField::FindPathPrefix(const char* path, char separator, int tag, std::string* joined) const
{
    std::string found;
    if (tag != kNone && !GetTag(tag))
        tag = kNone;
    // The joined path of the start tag: its ancestors' names from the top.
    for (int t = tag; t != kNone; t = GetTag(t)->parent)
        found = found.empty() ? GetTag(t)->name : GetTag(t)->name + separator + found;
    std::size_t pathLength = path ? std::strlen(path) : 0;
    bool descended = true;
    while (path && descended) {
        descended = false;
        for (int child = GetFirstChild(tag); child != kNone; child = GetTag(child)->nextSibling) {
            std::string candidate = tag == kNone ? GetTag(child)->name : found + separator + GetTag(child)->name;
            // The length test comes first so that the read of the byte after the candidate stays
            // within the path or on its closing zero.
            if (candidate.size() > pathLength || CaseBlindCompare(candidate.c_str(), path, candidate.size()) != 0)
                continue;
            char after = path[candidate.size()];
            if (after != '\0' && after != separator)
                continue;
            tag = child;
            found = std::move(candidate);
            descended = true;
            break;
        }
    }
    if (joined)
        *joined = found;
    return tag;
}

int CTagField::GetAncestor(int tag, int levels) const
{
    if (!GetTag(tag))
        return -1;
    for (int i = 0; i < levels && GetTag(tag)->parent != kNone; ++i)
        tag = GetTag(tag)->parent;
    return tag;
}

int CTagField::GetDepth(int tag) const
{
    if (!GetTag(tag))
        return -1;
    int depth = 0;
    for (int t = GetTag(tag)->parent; t != kNone && GetTag(t); t = GetTag(t)->parent)
        ++depth;
    return depth;
}

int CTagField::IsTagUnder(int tag, int candidate) const
{
    if (!GetTag(tag) || !GetTag(candidate))
        return 0;
    for (int t = GetTag(tag)->parent; t != kNone && GetTag(t); t = GetTag(t)->parent)
        if (t == candidate)
            return 1;
    return 0;
}

// Answers a reference, so that LinkTag and UnlinkTag change a chain's head in place, whether it
// lies in the field or in a parent tag.
std::uint16_t& CTagField::HeadOf(int parent)
{
    return parent == kNone ? firstTopLevel : GetTag(parent)->firstChild;
}

// The tag must be in no chain when this is called, since its next sibling is overwritten. Its
// first child is left alone, so a subtree comes along.
void CTagField::LinkTag(int tag, int parent, int after)
{
    CTag* t = GetTag(tag);
    t->parent = static_cast<std::uint16_t>(parent);
    t->nextSibling = kNone;
    std::uint16_t& head = HeadOf(parent);
    if (head == kNone) {
        head = static_cast<std::uint16_t>(tag);
        return;
    }
    // Only a child of the parent other than the tag itself can go before it.
    if (after < 0 || after == tag || !GetTag(after) || GetTag(after)->parent != parent)
        after = GetLastChild(parent);
    // The tag takes over the follower before the earlier sibling points to the tag; the other
    // order would lose the rest of the chain.
    t->nextSibling = GetTag(after)->nextSibling;
    GetTag(after)->nextSibling = static_cast<std::uint16_t>(tag);
}

void CTagField::UnlinkTag(int tag)
{
    CTag* t = GetTag(tag);
    if (t->parent != kNone && !GetTag(t->parent))
        return;
    std::uint16_t& head = HeadOf(t->parent);
    if (head == tag) {
        head = t->nextSibling;
    } else {
        for (int before = head; before != kNone; before = GetTag(before)->nextSibling)
            if (GetTag(before)->nextSibling == tag) {
                GetTag(before)->nextSibling = t->nextSibling;
                break;
            }
    }
    t->nextSibling = kNone;
}

// Slots below the hint are all taken, so the search starts there. FreeTag lowers the hint when it
// empties an earlier slot, which keeps this true.
int CTagField::FreeSlot() const
{
    int slot = m_freeHint;
    while (slot < tags.usedCount && tags.At(slot))
        ++slot;
    m_freeHint = slot;
    return slot < kMaxTagSlots ? slot : -1;
}

int CTagField::PutTag(CTag* tag)
{
    if (!tag || tag->index >= kMaxTagSlots || tags.At(tag->index))
        return -1;
    return tags.Put(tag, tag->index);
}

void CTagField::ClearTags()
{
    tags.Clear();
    tags.usedCount = 0;
    firstTopLevel = kNone;
    m_freeHint = 0;
}

void CTagField::FreeTag(int tag)
{
    if (!tags.At(tag))
        return;
    delete tags.slots[tag];
    tags.slots[tag] = nullptr;
    --tags.liveCount;
    if (tag < m_freeHint)
        m_freeHint = tag;
}
