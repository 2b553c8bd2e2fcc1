/*
 * Fills menu lists from the state the caller hands in; showing the menu and running a command
 * happen elsewhere. The builders append to menu.items, and each submenu is first built as a list
 * of its own and then attached to the entry just appended. A field, filter or collection travels
 * in its command id as a base plus its index, so the index can be recovered from the id alone. For
 * collections that takes a pair of functions, CollectionCommand and CollectionOfCommand, because
 * their ids lie in two separate ranges.
 */
#include "Main/browser/tree/MediaTreeMenus.h"

#include "Main/browser/tree/ExpandFieldList.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagField.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/Collection.h"
#include "Main/library/tree/MediaFilter.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::unique_ptr<CGraphMenuItem> Entry(int id, const std::string& text, const char* picture = nullptr, bool enabled = true)
{
    auto item = std::make_unique<CGraphMenuItem>(id, text.c_str(), picture);
    item->SetEnabled(enabled ? 1 : 0);
    return item;
}

std::unique_ptr<CGraphMenuItem> Separator() { return std::make_unique<CGraphMenuItem>(1); }

// A null name becomes an empty string, because callers build a std::string from the result or
// print it with %s, and both need a real pointer.
const char* FieldName(const CTagTable& tags, int field)
{
    const char* name = tags.GetFieldName(field);
    return name ? name : "";
}

// True when the field has every flag in `set` and none in `clear`. With set 0x1C4 and clear 0x20,
// a field with flags 0x04, 0x40, 0x80 and 0x100 passes, and one that also has 0x20 fails.
bool Flags(const CTagTable& tags, int field, std::uint32_t set, std::uint32_t clear)
{
    auto has = [&](std::uint32_t bit) {
        switch (bit) {
        case 0x02: return tags.GetFieldFlag02(field) != 0;
        case 0x04: return tags.GetFieldFlag04(field) != 0;
        case 0x20: return tags.GetFieldFlag20(field) != 0;
        case 0x40: return tags.GetFieldFlag40(field) != 0;
        case 0x80: return tags.GetFieldFlag80(field) != 0;
        case 0x100: return tags.GetFieldFlag100(field) != 0;
        // A bit without a getter counts as absent: asking for it in `set` fails the test, asking
        // for it in `clear` changes nothing.
        default: return false;
        }
    };
    for (std::uint32_t bit = 1; bit <= 0x100; bit <<= 1) {
        if ((set & bit) && !has(bit))
            return false;
        if ((clear & bit) && has(bit))
            return false;
    }
    return true;
}

// Slots can be empty, so the result holds field numbers in rising order, possibly with gaps, and
// not a plain count.
std::vector<int> UserFields(const CTagTable& tags)
{
    std::vector<int> out;
    for (int f = 0; f < tags.GetFieldSlotCount() && f < CTagTable::kMaxFields; ++f)
        if (tags.GetField(f))
            out.push_back(f);
    return out;
}

std::vector<int> BuiltInFields(const CTagTable& tags)
{
    std::vector<int> out;
    for (int f = kFirstBuiltInField; f <= kLastBuiltInField; ++f)
        if (tags.GetBuiltInField(f))
            out.push_back(f);
    return out;
}

} // namespace

int CollectionCommand(int j)
{
    if (j < 0)
        return 0;
    if (j < 5)
        return kTreeNormalView + j;
    // The sixth collection starts the second range: j = 4 gives 8204, j = 5 gives 8811 and j = 93
    // gives 8899. From j = 94 on no id is left and the result is 0.
    const int id = kTreeCollectionMore + (j - 5);
    return id <= kTreeCollectionMoreLast ? id : 0;
}

// Inverse of CollectionCommand: 8204 gives 4 and 8811 gives 5, while the calendar ids in between,
// such as 8205, give -1. Both functions must change together.
int CollectionOfCommand(int command)
{
    if (command >= kTreeNormalView && command < kTreeNormalView + 5)
        return command - kTreeNormalView;
    if (command >= kTreeCollectionMore && command <= kTreeCollectionMoreLast)
        return command - kTreeCollectionMore + 5;
    return -1;
}

void BuildNodeMenu(SSelectionMenu& menu, const STreeMenuState& state, const CExpandFieldList& remembered, int index)
{
    const CMediaTree* tree = state.tree;
    const CTagTable* tags = state.tags;
    const CMediaTreeNode* node = tree && tags && index >= 0 ? tree->GetNode(index) : nullptr;
    if (!node)
        return;
    int path[CTagTable::kMaxFields + kLastPropertyField];
    const int pathCount = tree->GetPathFields(index, std::max(1, tags->GetFieldCount()), path);
    const bool root = node->IsRoot();
    // Fields the node's path is already grouped by are disabled but stay listed. At the root
    // nothing is disabled.
    auto greyed = [&](int field) { return !root && std::find(path, path + pathCount, field) != path + pathCount; };
    auto fieldEntry = [&](int field, const std::string& text) {
        return Entry(kTreeGroupFirst + field, text, nullptr, !greyed(field));
    };

    const std::string format = UiText(12014);
    for (int k = 0; k < 3; ++k) {
        const int f = remembered.FieldAt(k);
        // The range is tested first, so the flag is looked up only for a field whose command fits
        // between 200 and 469, that is for fields 0 to 269.
        if (f < 0 || f > kTreeGroupLast - kTreeGroupFirst || !tags->GetFieldFlag04(f))
            continue;
        char text[300];
        // The resource text serves as the format and takes the field name; a result longer than
        // the buffer is cut to 299 characters.
        std::snprintf(text, sizeof text, format.c_str(), FieldName(*tags, f));
        menu.items.push_back(fieldEntry(f, text));
    }

    CGraphMenuItemList fields;
    const std::vector<int> users = UserFields(*tags);
    for (int f : users)
        if (Flags(*tags, f, 0x04 | 0x100 | 0x40 | 0x80, 0x20))
            fields.push_back(fieldEntry(f, FieldName(*tags, f)));
    for (int f : BuiltInFields(*tags))
        if (tags->GetFieldFlag04(f) && !(f == kPropertyDimensions && state.filter == 3) &&
            f <= kTreeGroupLast - kTreeGroupFirst)
            fields.push_back(fieldEntry(f, FieldName(*tags, f)));
    fields.push_back(Separator());
    for (int f : users)
        if (tags->GetFieldFlag20(f))
            fields.push_back(fieldEntry(f, FieldName(*tags, f)));
    if (state.filter == 0 || state.filter == 3) {
        fields.push_back(Separator());
        for (int f : users)
            if (Flags(*tags, f, 0x04 | 0x100, 0x40 | 0x80))
                fields.push_back(fieldEntry(f, FieldName(*tags, f)));
    }
    menu.items.push_back(Entry(0, UiText(12015)));
    // The submenu hangs on the item itself, which the list owns through a unique_ptr, so its
    // address stays good when later entries make the list grow.
    menu.Attach(menu.items.back().get(), std::move(fields));
    menu.items.push_back(Separator());

    menu.items.push_back(Entry(kTreeDeleteMedia, UiText(12016), nullptr, !state.scanning));
    if (node->firstChild != CMediaTreeNode::kNone)
        menu.items.push_back(Entry(kTreeCollapse, UiText(12017), nullptr, !state.scanning));
    if (!root && tags->GetFieldFlag02(node->field))
        menu.items.push_back(Entry(kTreeRenameTag, UiText(12061), nullptr, !state.scanning));
    // Hide and show are tested separately, so a node with both shown and hidden media offers both
    // entries.
    if (tree->CountShown(node) > 0)
        menu.items.push_back(Entry(kTreeHideMedia, UiText(12047)));
    if (tree->CountHidden(node) > 0)
        menu.items.push_back(Entry(kTreeShowMedia, UiText(12048)));

    CGraphMenuItemList suffix;
    suffix.push_back(Entry(kTreeSuffixOff, UiText(12031)));
    suffix.push_back(Entry(kTreeSuffixOn, UiText(12044)));
    // Variant 1 ticks the second entry, any other value the first, so exactly one of the two is
    // ticked.
    suffix[node->labelVariant == 1 ? 1 : 0]->checked = 1;
    menu.items.push_back(Entry(0, UiText(12030)));
    menu.Attach(menu.items.back().get(), std::move(suffix));

    menu.items.push_back(Separator());
    menu.items.push_back(Entry(kTreeHelp, UiText(15054)));
}

void BuildViewMenu(SSelectionMenu& menu, const STreeMenuState& state, const CCollectionList* collections)
{
    const CTagTable* tags = state.tags;
    menu.items.push_back(Entry(kTreeNormalView, UiText(12037), "MenuNormal"));

    CGraphMenuItemList calendar;
    calendar.push_back(Entry(kTreeMonthCalendar, UiText(12040), "MenuCalendar"));
    calendar.push_back(Entry(kTreeYearCalendar, UiText(12039)));
    calendar.push_back(Entry(kTreeByDay, UiText(12041)));
    calendar.push_back(Entry(kTreeNamedDates, UiText(12050), "Age"));
    menu.items.push_back(Entry(0, UiText(12038), "MenuCalendar"));
    menu.Attach(menu.items.back().get(), std::move(calendar));

    const int folderField = g_fieldRoles[kRoleFolderPath];
    // Without a tag table the entry is still added, with an empty label, so the command stays in
    // the menu.
    menu.items.push_back(Entry(kTreeByFolder, tags ? FieldName(*tags, folderField) : "", "LocateDisc"));
    char indexing[300];
    std::snprintf(indexing, sizeof indexing, "%s...", tags ? FieldName(*tags, g_fieldRoles[kRolePictureCategory]) : "");
    menu.items.push_back(Entry(kTreeIndexing, indexing, "AutoCategorize"));

    CGraphMenuItemList fields;
    if (tags) {
        std::vector<int> candidates;
        // The folder field is left out because it has its own entry above.
        for (int f : UserFields(*tags))
            if (f != folderField && tags->GetFieldFlag04(f))
                candidates.push_back(f);
        for (int f : BuiltInFields(*tags))
            if (f != kPropertyTaken && tags->GetFieldFlag04(f))
                candidates.push_back(f);
        std::vector<bool> used(candidates.size());
        // Moves the still unused candidates that match into the submenu. A field with several
        // flags therefore appears once, in the first group that accepts it: one with 0x40, 0x80
        // and 0x100 goes into the first group and is not repeated in the last.
        auto take = [&](auto&& wanted) {
            for (std::size_t i = 0; i < candidates.size(); ++i)
                if (!used[i] && wanted(candidates[i])) {
                    used[i] = true;
                    fields.push_back(Entry(kTreeShowByFirst + candidates[i], FieldName(*tags, candidates[i])));
                }
        };
        take([&](int f) {
            // Under filter 3 this group also demands flag 0x100; the fields that fail here remain
            // available to the later groups.
            return Flags(*tags, f, 0x40 | 0x80, 0x20) && (state.filter != 3 || tags->GetFieldFlag100(f));
        });
        fields.push_back(Separator());
        take([&](int f) { return tags->GetFieldFlag20(f) != 0; });
        if (state.filter == 0 || state.filter == 3) {
            fields.push_back(Separator());
            take([&](int f) { return tags->GetFieldFlag100(f) != 0; });
        }
    }
    menu.items.push_back(Entry(kTreeShowByFirst, UiText(12042)));
    menu.Attach(menu.items.back().get(), std::move(fields));

    bool first = true;
    for (int j = 0; collections && j < collections->GetCount(); ++j) {
        const CCollection* c = collections->GetAt(j);
        const int id = CollectionCommand(j);
        // Skipped collections leave a gap in the ids instead of shifting them, so
        // CollectionOfCommand still yields the position in the list.
        if (!c || c->levelCount <= 0 || id == 0)
            continue;
        // The separator waits for the first collection that is really listed, so none appears when
        // there is nothing to separate.
        if (first)
            menu.items.push_back(Separator());
        first = false;
        menu.items.push_back(Entry(id, c->name));
    }
    menu.items.push_back(Separator());
    menu.items.push_back(Entry(kTreeFieldList, UiText(12043)));
}

void BuildFilterMenu(SSelectionMenu& menu, const CMediaFilterList& filters, int* checked)
{
    if (checked)
        *checked = -1;
    for (int i = 0; i < filters.GetCount() && kTreeFilterFirst + i <= kTreeFilterLast; ++i)
        if (const CMediaFilter* filter = filters.GetAt(i)) {
            // This is the position in menu.items, not the filter's index; the two differ when an
            // earlier filter is null or the menu already held entries. It stays -1 when the
            // current filter is not listed.
            if (checked && i == filters.GetCurrentIndex())
                *checked = static_cast<int>(menu.items.size());
            menu.items.push_back(Entry(kTreeFilterFirst + i, filter->name));
        }
}
