/*
 * Builds the text of a tree item. FormatNodeLabel chooses by the node's field between tag name,
 * date or age, dimensions and orientation, and for some of these adds a suffix taken from the
 * node's first shown media. The date and suffix helpers append to the string they are given, so
 * FormatNodeLabel clears it first. NodeItemText joins a finished label with its count.
 */
#include "Main/browser/tree/NodeLabel.h"

#include "Main/core/resources/AppResources.h"
#include "Main/library/database/AgeList.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/MediaFileInfo.h"
#include "Main/library/database/MediaTable.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/tree/MediaTree.h"
#include "Main/library/tree/MediaTreeNode.h"
#include "Platform/base/TextCodec.h"

#include "Platform/base/SystemTime.h"

#include <cstdio>

namespace {

constexpr std::size_t kItemTextLimit = 259;

// True when no node from this one up to the root groups by the year field: the date then reads
// as numbers, as the year is not shown above it.
bool NoYearOnPath(const CMediaTree& tree, const CMediaTreeNode& node)
{
    // The node itself and the root are tested too; the walk stops after the root.
    const int yearField = g_fieldRoles[kRoleYear];
    for (const CMediaTreeNode* at = &node; at; at = at->IsRoot() ? nullptr : tree.GetNode(at->parent))
        if (at->field == yearField)
            return false;
    return true;
}

// Words the age at the date in steps that grow coarser: days within the first month, months below
// 12, years with a half-year distinction below 36 months, then plain years. At 29 months the text
// is 12049 with 2, at 30 months 12056 with 2; a birthday takes 12032 instead.
std::string AgeText(const CAgeEntry& person, const SYSTEMTIME& date)
{
    const int months = person.MonthDifference(date);
    if (months < 0)
        return UiText(12051);
    if (months == 0) {
        // The sign of the day difference picks the text and the number is shown without it: -5
        // gives 12052 with 5. Zero has a text of its own.
        const int days = person.DaysTo(date);
        return days < 0 ? FormatUiText(12052, std::to_string(-days)) : days > 0 ? FormatUiText(12054, std::to_string(days)) : UiText(12053);
    }
    if (months < 12)
        return FormatUiText(12055, std::to_string(months));
    const bool birthday = date.wMonth == person.birthDate.wMonth && date.wDay == person.birthDate.wDay;
    if (months < 36) {
        const int years = months / 12;
        return FormatUiText(birthday ? 12032 : months % 12 < 6 ? 12049 : 12056, std::to_string(years));
    }
    return FormatUiText(birthday ? 12032 : 12049, std::to_string(person.GetAgeInYears(date)));
}

} // namespace

// The label is cut, never the count: "(1234)" takes 6 of the 259, leaving 253 for the label.
std::string NodeItemText(const std::string& label, int count)
{
    const std::string tail = "(" + std::to_string(count) + ")";
    return CutUtf8(label, kItemTextLimit - tail.size()) + tail;
}

// Appends to out, and leaves it as it was when the time cannot be converted.
void FormatDateLabel(const FILETIME& time, std::string& out, int withDay, int numeric)
{
    SYSTEMTIME date{};
    if (!FileTimeToSystemTime(&time, &date))
        return;
    char buffer[64];
    // The low byte of the system language id sets the order: 4 gives 2024-03-07, other values
    // 03/07/2024. Without the day it is 2024-03 everywhere.
    if (numeric) {
        if (!withDay)
            std::snprintf(buffer, sizeof buffer, "%04d-%02d", date.wYear, date.wMonth);
        else if ((GetSystemDefaultLangID() & 0xFF) == 4)
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", date.wYear, date.wMonth, date.wDay);
        else
            std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", date.wMonth, date.wDay, date.wYear);
        out += buffer;
        return;
    }
    if (date.wMonth < 1 || date.wMonth > 12)
        return;
    // The month names lie in two id ranges: months 1 to 5 are 12102 to 12106, months 6 to 12 are
    // 12122 to 12128.
    const unsigned nameId = date.wMonth <= 5 ? 12101u + date.wMonth : 12116u + date.wMonth;
    const std::string name = CutUtf8(UiText(nameId), 15);
    if (withDay) {
        std::snprintf(buffer, sizeof buffer, "%s %02d", name.c_str(), date.wDay);
        out += buffer;
    } else {
        out += name;
    }
}

// A node grouped by date taken gets the media's event name, since its label already tells the
// date; other fields get the date.
void AppendFirstMediaSuffix(const CMediaTree& tree, int fieldId, int suffixMode, std::string& out, int mediaIndex)
{
    if (suffixMode != 1 || fieldId == 2)
        return;
    const CMediaTable* table = tree.GetMediaTable();
    if (!table)
        return;
    if (fieldId == kPropertyTaken) {
        const int eventField = g_fieldRoles[kRoleEvent];
        const CTagTable* tags = tree.GetTagTable();
        // Without an event field the tag stays -1 and nothing is appended.
        const int tag = eventField >= 0 ? table->GetValue(mediaIndex, eventField) : -1;
        const char* event = tags && tag >= 0 ? tags->GetTagName(eventField, tag) : nullptr;
        if (event && *event)
            out += std::string(" ") + event;
        return;
    }
    if (const CMediaFileInfo* info = table->GetFileInfo(mediaIndex)) {
        out += " ";
        FormatDateLabel(info->dateTaken, out, 1, 1);
    }
}

// Leaves out empty when the bound a date, size or orientation label needs is missing. showHidden
// matters only for finding the suffix's media.
void FormatNodeLabel(std::string& out, const CMediaTree& tree, const CMediaTreeNode& node, int showHidden)
{
    out.clear();
    if (node.IsRoot()) {
        out = CutUtf8(UiText(kRootLabelText), 64);
        return;
    }
    const int field = node.field;
    if (IsUserField(field)) {
        const CTagTable* tags = tree.GetTagTable();
        const char* name = tags ? tags->GetTagName(field, node.tag) : nullptr;
        out = name && *name ? name : UiText(kUnnamedTagText);
    } else if (IsDateField(field)) {
        if (!node.lower)
            return;
        const FILETIME date{node.lower->low, node.lower->high};
        const int mode = tree.GetDateGrouping();
        // Ages return here and so never get a suffix; without a person the label stays empty.
        if (mode == 2) {
            const CAgeEntry* person = tree.GetAgePerson();
            SYSTEMTIME when{};
            if (person && FileTimeToSystemTime(&date, &when))
                out = AgeText(*person, when);
            return;
        }
        // The day appears in grouping mode 0 only.
        FormatDateLabel(date, out, mode == 0, NoYearOnPath(tree, node));
    } else if (field == kPropertyDimensions) {
        const std::optional<NodeBound>& size = node.representativeSize ? node.representativeSize : node.lower;
        if (!size)
            return;
        // The bound keeps the longer side high and the shorter low: "longer x shorter".
        char buffer[48];
        std::snprintf(buffer, sizeof buffer, "%d x %d", static_cast<int>(size->high), static_cast<int>(size->low));
        out = buffer;
    } else if (field == kPropertyOrientation) {
        if (node.lower)
            out = UiText(node.lower->low == 0 ? 12064 : 12065);
        return;
    } else {
        return;
    }
    // Only the suffix mode looks at the first media: a tree of thousands of nodes is labelled
    // without searching each node's media.
    if (node.labelVariant != 1 || field == 2)
        return;
    // A negative index means no media is shown, and the label stays without a suffix.
    const int first = tree.FindFirstShown(&node, showHidden);
    if (first >= 0)
        AppendFirstMediaSuffix(tree, field, node.labelVariant, out, first);
}
