/*
 * Turns page templates into pictures slots and back: they are read from numbered INI sections,
 * written to them, or computed as a grid of equal cells. Small text helpers fetch each value; Read
 * fills a slot's frame, edge and caption lines first and then lets CPageItem derive the picture
 * area and line positions from them. The slots in slotList run parallel to mediaNumber, and the
 * code that fills pages relies on both. The free functions below handle the file's shared counts,
 * the three user places and the choice of a print variant.
 */
#include "Main/pages/AlbumTemplate.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The name is itself the format string, so it must hold exactly one integer conversion. Results
// are cut to 63 characters by the buffer.
std::string Key(const char* name, int i)
{
    char key[64];
    std::snprintf(key, sizeof key, name, i);
    return key;
}

// Index 3 gives "Template3" here and "Template03" in NameSection; from 10 on both give the same
// section name.
std::string Section(int index) { return Key("Template%d", index); }
// Where a user template's display name is kept: two digits at least.
std::string NameSection(int index) { return Key("Template%02d", index); }

std::string ReadText(const std::string& section, const char* key, const char* def, const char* file)
{
    std::string out;
    GetPrivateProfileString(section.c_str(), key, def, out, file);
    return out;
}

// The comma-separated integers of a value; missing ones stay at 0.
void ReadInts(const std::string& section, const std::string& key, int* out, int n, const char* file)
{
    const std::string text = ReadText(section, key.c_str(), "", file);
    const char* p = text.c_str();
    for (int i = 0; i < n; ++i) {
        // An exhausted text keeps zeroing the rest, so out is filled completely. "10,,30" read as
        // four gives 10, 0, 30, 0: an empty place counts as 0 but still takes its position.
        out[i] = 0;
        if (!*p)
            continue;
        out[i] = static_cast<int>(std::strtol(p, nullptr, 10));
        while (*p && *p != ',')
            ++p;
        if (*p == ',')
            ++p;
    }
}

SPageRect ReadRect(const std::string& section, const std::string& key, const char* file)
{
    int v[4];
    ReadInts(section, key, v, 4, file);
    return {v[0], v[1], v[2], v[3]};
}

// Whether the value is four whole numbers, as a rectangle is written.
bool IsWrittenRect(const std::string& section, const std::string& key, const char* file)
{
    // ReadInts cannot tell a missing number from a written 0, hence this stricter parse of the
    // same text. "1,2,3" fails because the fourth round finds no digits; "0,0,0,0" passes, and so
    // does a text with more after a fourth comma.
    const std::string text = ReadText(section, key.c_str(), "", file);
    const char* p = text.c_str();
    for (int i = 0; i < 4; ++i) {
        char* end = nullptr;
        std::strtol(p, &end, 10);
        if (end == p || (*end && *end != ','))
            return false;
        // At the end of the text p stays on the terminator, so the next round fails instead of
        // running past it.
        p = *end ? end + 1 : end;
    }
    return true;
}

std::uint32_t ReadColour(const std::string& section, const std::string& key, const char* file)
{
    // Red comes first in the text and lands in the high byte: "255,128,0" becomes 0xFF8000. Only
    // the low eight bits of each number count, so 256 reads as 0, and a missing value gives black.
    int v[3];
    ReadInts(section, key, v, 3, file);
    return (static_cast<std::uint32_t>(v[0] & 0xFF) << 16) | (static_cast<std::uint32_t>(v[1] & 0xFF) << 8) |
           static_cast<std::uint32_t>(v[2] & 0xFF);
}

int ReadInt(const std::string& section, const std::string& key, int def, const char* file)
{
    return GetPrivateProfileInt(section.c_str(), key.c_str(), def, file);
}

void WriteText(const std::string& section, const std::string& key, const std::string& value, const char* file)
{
    WritePrivateProfileString(section.c_str(), key.c_str(), value.c_str(), file);
}

void WriteInt(const std::string& section, const std::string& key, int value, const char* file)
{
    WriteText(section, key, std::to_string(value), file);
}

} // namespace

// The slots are held by unique_ptr, so each is cloned into a new CPageItem; changing or scaling
// the copy leaves the source's slots alone.
CAlbumTemplate::CAlbumTemplate(const CAlbumTemplate& o)
    : name(o.name), background(o.background), width(o.width), height(o.height), mediaNumber(o.mediaNumber),
      fieldNumber(o.fieldNumber), pageTexts(o.pageTexts), overlays(o.overlays), titleRect(o.titleRect),
      textStyle(o.textStyle), textColour(o.textColour), damage(o.damage)
{
    for (const auto& slot : o.slotList)
        slotList.push_back(std::make_unique<CPageItem>(*slot));
}

int CAlbumTemplate::Read(const char* file, int index)
{
    if (!file)
        return 0;
    // A missing section is not an error: the defaults then give a template named "Template" with
    // no size and no slots, and the result is still 1. Callers that need a usable page must look
    // at the size, as FitToPage does.
    const std::string s = Section(index);
    name = ReadText(s, "Name", "Template", file).substr(0, kTemplateNameMax);
    background = ReadText(s, "Background", "", file).substr(0, 259);
    width = ReadInt(s, "Width", 0, file);
    height = ReadInt(s, "Height", 0, file);
    damage.clear();
    // Keeps just the first problem found; later ones don't overwrite it. It must be cleared before
    // the reading starts, or an earlier file's message would stay.
    const auto noteDamage = [this](const std::string& what) {
        if (damage.empty())
            damage = what;
    };
    const int slotsWritten = ReadInt(s, "MediaNumber", 0, file);
    const int fieldsWritten = ReadInt(s, "FieldNumber", 0, file);
    // The raw counts are kept beside the clamped ones so that a difference reveals the cut. A
    // written 5000 becomes 100 slots and is reported as 5000; a negative count becomes 0 and is
    // reported too.
    mediaNumber = std::clamp(slotsWritten, 0, kMaxTemplateSlots);
    fieldNumber = std::clamp(fieldsWritten, 0, kMaxTemplateFields);
    if (slotsWritten != mediaNumber)
        noteDamage("it names " + std::to_string(slotsWritten) + " picture places");
    if (fieldsWritten != fieldNumber)
        noteDamage("it names " + std::to_string(fieldsWritten) + " caption lines");
    const int fieldHeight = ReadInt(s, "FieldHeight", 16, file);
    textStyle = ReadInt(s, "TextStyle", 0, file);
    slotList.clear();
    for (int i = 1; i <= mediaNumber; ++i) {
        auto slot = std::make_unique<CPageItem>();
        // Unreadable numbers come out as 0, so a missing rectangle gives an empty frame. The slot
        // is still added, which keeps slot i at position i - 1 of slotList.
        slot->frame = ReadRect(s, Key("Rect%d", i), file);
        // A file cut short loses the places at its end: they would stay empty on every page.
        if (!IsWrittenRect(s, Key("Rect%d", i), file) || slot->frame.right <= slot->frame.left ||
            slot->frame.bottom <= slot->frame.top)
            noteDamage("picture place " + std::to_string(i) + " of " + std::to_string(mediaNumber) +
                       " has no rectangle");
        slot->edgeType = ReadInt(s, Key("ThumbEdgeType%d", i), 0, file);
        slot->edgeColour = ReadColour(s, Key("ThumbEdgeColor%d", i), file);
        // The section holds a single ThumbAlignMode, so all slots read from it share one
        // alignment; FieldAlignMode below is likewise common to the lines.
        slot->alignment = ReadInt(s, "ThumbAlignMode", kSlotAlignDefault, file);
        // Height to keep free for captions: 16 for the first line and 16 more for each further
        // line when the alignment is 0. Three such lines take 48; with any other alignment the
        // total stays 16.
        int total = 16;
        for (int j = 1; j <= fieldNumber; ++j) {
            CItemField line;
            line.fieldId = ReadInt(s, Key("FieldID%d", j), 0, file);
            line.alignment = ReadInt(s, "FieldAlignMode", 0, file);
            if (j > 1 && line.alignment == 0)
                total += 16;
            slot->fields.push_back(line);
        }
        const int mode = ReadInt(s, Key("LayoutMode%d", i), 0, file);
        // The order matters: ApplyLayoutMode needs the frame, and PlaceFields needs both the
        // picture area it sets and the lines added above.
        slot->ApplyLayoutMode(mode, total);
        slot->PlaceFields(mode, fieldHeight);
        slotList.push_back(std::move(slot));
    }
    textColour = ReadColour(s, "TextColor", file);
    // Page texts have no count of their own. They are numbered from 1, and the first missing or
    // negative mode ends the list, so a gap hides those after it.
    for (int k = 1;; ++k) {
        const int mode = ReadInt(s, Key("PageTextMode%d", k), -1, file);
        if (mode < 0)
            break;
        pageTexts.push_back({mode, ReadInt(s, Key("PageTextField%d", k), 0, file), ReadRect(s, Key("PageTextRect%d", k), file)});
    }
    titleRect = ReadRect(s, "TitleRect", file);
    return 1;
}

int CAlbumTemplate::Write(const char* file, int index) const
{
    if (!file)
        return 0;
    const std::string s = Section(index);
    WriteText(s, "Name", name, file);
    WriteText(s, "Background", background, file);
    WriteInt(s, "Width", width, file);
    WriteInt(s, "Height", height, file);
    WriteInt(s, "MediaNumber", mediaNumber, file);
    WriteInt(s, "FieldNumber", fieldNumber, file);
    WriteInt(s, "TextStyle", textStyle, file);
    char text[64];
    // Bounded by the list as well as by mediaNumber, since both are public and can be set apart
    // from each other.
    for (int i = 1; i <= mediaNumber && i <= static_cast<int>(slotList.size()); ++i) {
        const CPageItem& slot = *slotList[static_cast<std::size_t>(i - 1)];
        std::snprintf(text, sizeof text, "%d,%d,%d,%d", slot.frame.left, slot.frame.top, slot.frame.right, slot.frame.bottom);
        WriteText(s, Key("Rect%d", i), text, file);
        WriteInt(s, Key("ThumbEdgeType%d", i), slot.edgeType, file);
        // Written in the order ReadColour expects, red first: 0xFF8000 becomes "255,128,0".
        std::snprintf(text, sizeof text, "%d,%d,%d", static_cast<int>(slot.edgeColour >> 16 & 0xFF),
                      static_cast<int>(slot.edgeColour >> 8 & 0xFF), static_cast<int>(slot.edgeColour & 0xFF));
        WriteText(s, Key("ThumbEdgeColor%d", i), text, file);
        WriteInt(s, "ThumbAlignMode", slot.alignment, file);
        // Saved slots are always a picture above its caption lines.
        WriteInt(s, Key("LayoutMode%d", i), 1, file);
    }
    WriteInt(s, "FieldHeight", 16, file);
    // Field lines are stored once per template, not per slot, so the first slot speaks for all of
    // them.
    if (!slotList.empty()) {
        const auto& lines = slotList.front()->fields;
        for (int j = 1; j <= fieldNumber && j <= static_cast<int>(lines.size()); ++j) {
            WriteInt(s, Key("FieldID%d", j), lines[static_cast<std::size_t>(j - 1)].fieldId, file);
            WriteInt(s, "FieldAlignMode", lines[static_cast<std::size_t>(j - 1)].alignment, file);
        }
    }
    return 1;
}

int CAlbumTemplate::FitToPage(int w, int h)
{
    // A template without a size of its own cannot be scaled: refuse rather than divide by zero.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return 0;
    // A page at least as large both ways needs no change; slots and the template's own size stay
    // as they are.
    if (w >= width && h >= height)
        return 1;
    // The axes are scaled separately, so proportions may change. Going from 800x600 to 1000x300
    // gives sx = 1.25 and sy = 0.5: the slots grow wider while they shrink in height.
    const double sy = static_cast<double>(h) / height, sx = static_cast<double>(w) / width;
    for (auto& slot : slotList) {
        slot->Scale(sy, 2);
        slot->Scale(sx, 1);
    }
    for (CPageOverlay& overlay : overlays)
        overlay.rect = ScaleRect(ScaleRect(overlay.rect, sy, 2), sx, 1);
    // Set after the ratios were taken from the old size; from here on a second call with the same
    // page changes nothing.
    width = w;
    height = h;
    return 1;
}

int CAlbumTemplate::SetFieldList(const std::vector<SGridField>& list)
{
    // Must follow the new list, because CPageLayout::AddItem copies no more than fieldNumber lines
    // from a slot.
    fieldNumber = static_cast<int>(list.size());
    for (auto& slot : slotList)
        slot->SetFieldList(list);
    return 1;
}

int CAlbumTemplate::BuildGrid(const SGridLayout* layout, int W, int H, int single)
{
    if (!layout || W <= 0 || H <= 0 || layout->cellWidth <= 0 || layout->cellHeight <= 0)
        return 0;
    const int d = layout->cellWidth, c = layout->cellHeight;
    width = W;
    height = H;
    // Whole cells that fit across and down; the remainders are what is left to share out as gaps.
    int e = W / d, f = H / c, g = 0, hgap = 0;
    const int rx = W % d, ry = H % c;
    if (single) {
        // One cell a page, centred both ways in all the room the page leaves beside it (not in
        // what is left beside as many cells as would fit).
        if (e >= 1) e = 1;
        if (f >= 1) f = 1;
        // The free room is split into equal parts before and after the cell: a 300 wide cell on a
        // 1000 wide page gets 350 on each side. A cell larger than the page leaves the count at 0
        // and is refused below.
        g = (W - e * d) / (e + 1);
        hgap = (H - f * c) / (f + 1);
    } else {
        auto spread = [](int& count, int rest, int cell, int& gap) {
            // Outside single mode an oversized cell is still placed once, starting at the page
            // edge without a gap.
            if (count == 0) {
                count = 1;
                gap = 0;
                return;
            }
            gap = rest / (count + 1);
            // Gaps of 4 pixels or less look crowded, so one cell is given up and its room shared
            // among the rest. For a width of 1000 and cells of 245, four cells leave 20, a gap of
            // 4; three cells get (20 + 245) / 4 = 66. The division uses the old count, which
            // equals the new number of gaps.
            if (count > 1 && gap <= 4) {
                gap = (rest + cell) / count;
                --count;
            }
        };
        spread(e, rx, d, g);
        spread(f, ry, c, hgap);
    }
    // Can only stop single mode, as spread leaves at least one cell in each direction.
    if (e <= 0 || f <= 0)
        return 0;
    mediaNumber = e * f;
    fieldNumber = static_cast<int>(layout->fields.size());
    textStyle = 0;
    background.clear();
    for (int i = 0; i < e * f; ++i) {
        // Cells are filled row by row, left to right, which is also the order in which AddItem
        // uses them.
        const int k = i % e, r = i / e;
        auto slot = std::make_unique<CPageItem>();
        // Right and bottom need no added gap: (k + 1) * (d + g) is the left edge plus d. With d =
        // 245 and g = 66, the second cell runs from 377 to 622.
        slot->frame = {g + k * (d + g), hgap + r * (c + hgap), (k + 1) * (d + g), (r + 1) * (c + hgap)};
        slot->picture = layout->thumb;
        slot->alignment = layout->thumbAlign;
        for (const SGridField& field : layout->fields)
            slot->fields.push_back({field.fieldId, field.alignment, field.rect});
        slotList.push_back(std::move(slot));
    }
    return 1;
}

int CAlbumTemplate::SetEdgeForAllSlots(int edge)
{
    // -1 means leave the edges as they are, so 0 also tells the caller nothing was set.
    if (edge == -1)
        return 0;
    for (auto& slot : slotList)
        slot->edgeType = edge;
    return static_cast<int>(slotList.size());
}

STemplateCounts ReadTemplateCounts(const char* file)
{
    STemplateCounts counts;
    counts.templateNumber = std::clamp(GetPrivateProfileInt("Default", "TemplateNumber", 0, file), 0, kMaxTemplates);
    counts.currentTemplate = GetPrivateProfileInt("Default", "CurrentTemplate", 0, file);
    counts.userDefineStart = GetPrivateProfileInt("Default", "UserDefineStart", -1, file);
    return counts;
}

// The user templates occupy up to three indices from start on. With start 5 and count 8 place 2
// gives 7, replacing what is there. With count 6 the same place gives 6 and raises the count to 7:
// new ones are added directly behind the last, so no index is left out.
int UserTemplateIndex(int start, int* count, int place)
{
    if (start + 3 == *count)
        return start + place;
    if (*count == start) {
        ++*count;
        return start;
    }
    const int existing = *count - start;
    if (place > existing - 1) {
        ++*count;
        return start + existing;
    }
    return start + place;
}

int SaveUserTemplate(const char* file, const CAlbumTemplate& tmpl, int place)
{
    if (!file || place < 0 || place > 2)
        return -1;
    bool readOnly = false;
    if (IsReadOnly(file, &readOnly) && readOnly)
        SetReadOnly(file, false);
    const STemplateCounts counts = ReadTemplateCounts(file);
    // Without a UserDefineStart the set has no user templates yet, and they begin right behind the
    // existing ones. The value is written back below so that later saves find the same start.
    const int start = counts.userDefineStart < 0 ? counts.templateNumber : counts.userDefineStart;
    int count = counts.templateNumber;
    const int index = UserTemplateIndex(start, &count, place);
    // The counts are updated after the template itself, so a failed write does not announce an
    // index that holds nothing.
    if (!tmpl.Write(file, index))
        return -1;
    WritePrivateProfileString(NameSection(index).c_str(), "NAME", tmpl.name.c_str(), file);
    WritePrivateProfileString("Default", "TemplateNumber", std::to_string(count).c_str(), file);
    WritePrivateProfileString("Default", "UserDefineStart", std::to_string(start).c_str(), file);
    FlushProfileCache();
    return index;
}

std::string ReadUserTemplateName(const char* file, int index)
{
    if (!file || index < 0)
        return {};
    std::string name = ReadText(NameSection(index), "NAME", "", file);
    if (name.empty())
        name = ReadText(Section(index), "Name", "", file);
    return name.substr(0, kTemplateNameMax);
}

std::string PrintVariantFile(const std::string& setPath, int w, int h)
{
    // The tests for more than twice the length come first, since such pages also satisfy the
    // simpler ones. For width 100, a height of 250 picks "_Prn2.cfg", while exactly 200 picks
    // "_Prn.cfg".
    const char* suffix = nullptr;
    if (h > 2 * w)
        suffix = "_Prn2.cfg";
    else if (w > 2 * h)
        suffix = "_Prn2R.cfg";
    else if (h > w)
        suffix = "_Prn.cfg";
    else if (w > h)
        suffix = "_PrnR.cfg";
    else
        return {};
    std::string base = setPath;
    const std::size_t slash = base.find_last_of('/');
    const std::size_t dot = base.find_last_of('.');
    // Only a dot behind the last slash starts an extension; a dot in a folder name must not cut
    // the path. "sets/a.cfg" becomes "sets/a_Prn.cfg", and "my.sets/a" just gets the suffix added.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.erase(dot);
    return base + suffix;
}
