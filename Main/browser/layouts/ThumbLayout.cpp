/*
 * Loads, stores and rearranges the geometry of a thumbnail cell, kept as one numbered section of
 * an ini file: the cell size, the picture rectangle and one line per shown field. Changing the
 * index or the zoom drops the lines and calls the virtual Read, so derived layouts reload their
 * own data too. Zooming starts from the size in the file each time, so rounding does not build up
 * over repeated steps. The checked variants add a fallback that leaves a cell with a positive
 * size. The zoom level is saved before the index changes and again on destruction.
 */
#include "Main/browser/layouts/ThumbLayout.h"

#include "Main/core/io/FileFunctions.h"
#include "Main/core/io/IniFunctions.h"
#include "Main/core/io/SettingsDamage.h"
#include "Main/library/manager/MediaLibrary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Stores the low byte first whatever the processor's order: 0x01020304 becomes 04 03 02 01.
void PutI32(std::uint8_t* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// Assembled unsigned, so that a set top bit is not shifted into a signed value; negative font
// heights survive the round trip.
std::int32_t GetI32(const std::uint8_t* p)
{
    std::uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= std::uint32_t{p[i]} << (8 * i);
    return static_cast<std::int32_t>(u);
}

// A layout shows each field at most once, and there are fewer fields than this.
constexpr int kMaxFieldLines = 512;

std::string LineKey(int n, const char* name)
{
    char key[48];
    std::snprintf(key, sizeof key, "%02d_%s", n, name);
    return key;
}

// Names longer than the file's fields are cut.
std::string Cut(const char* text, std::size_t limit)
{
    std::string s = text ? text : "";
    if (s.size() > limit)
        s.resize(limit);
    return s;
}

// Fits one rectangle to a resized cell. On each axis the first matching flag wins: stretch, then
// scale, then alignment. With the width going from 100 to 150, x 20 and w 60 become w 110 when
// stretched, x 30 and w 90 when scaled, and x 70 when right-aligned.
void ReAnchor(int& x, int& y, int& w, int& h, int flags, int oldW, int oldH, int newW, int newH)
{
    if (flags & kStretchWidth) {
        w += newW - oldW;
    } else if (flags & kScaleX) {
        x = oldW ? newW * x / oldW : x;
        w = oldW ? newW * w / oldW : w;
    } else if (flags & kAlignRight) {
        x += newW - oldW;
    }
    if (flags & kStretchHeight) {
        h += newH - oldH;
    } else if (flags & kScaleY) {
        y = oldH ? newH * y / oldH : y;
        // The vertical default is the reverse of the horizontal one: without a flag a rectangle
        // keeps its distance from the bottom edge, but from the left edge.
        h = oldH ? newH * h / oldH : h;
    } else if (!(flags & kAlignTop)) {
        y += newH - oldH;
    }
    // Shrinking can push a right- or bottom-anchored rectangle below 0, and a size can exceed the
    // new cell.
    x = std::max(x, 0);
    y = std::max(y, 0);
    w = std::min(w, newW);
    h = std::min(h, newH);
}

} // namespace

// The stored form is fixed: five 32-bit numbers at 0 to 19, eight single bytes at 20 to 27, then
// the face name from 28. LogFontFromBytes reads the same offsets, so both must change together,
// and fonts in existing files would then no longer load.
void LogFontToBytes(const LOGFONT& font, std::uint8_t out[kLogFontBytes])
{
    PutI32(out, font.lfHeight);
    PutI32(out + 4, font.lfWidth);
    PutI32(out + 8, font.lfEscapement);
    PutI32(out + 12, font.lfOrientation);
    PutI32(out + 16, font.lfWeight);
    const BYTE bytes[8] = {font.lfItalic,       font.lfUnderline,      font.lfStrikeOut, font.lfCharSet,
                           font.lfOutPrecision, font.lfClipPrecision, font.lfQuality,   font.lfPitchAndFamily};
    std::memcpy(out + 20, bytes, 8);
    std::memcpy(out + 28, font.lfFaceName, LF_FACESIZE);
}

LOGFONT LogFontFromBytes(const std::uint8_t in[kLogFontBytes])
{
    LOGFONT font{};
    font.lfHeight = GetI32(in);
    font.lfWidth = GetI32(in + 4);
    font.lfEscapement = GetI32(in + 8);
    font.lfOrientation = GetI32(in + 12);
    font.lfWeight = GetI32(in + 16);
    font.lfItalic = in[20];
    font.lfUnderline = in[21];
    font.lfStrikeOut = in[22];
    font.lfCharSet = in[23];
    font.lfOutPrecision = in[24];
    font.lfClipPrecision = in[25];
    font.lfQuality = in[26];
    font.lfPitchAndFamily = in[27];
    std::memcpy(font.lfFaceName, in + 28, LF_FACESIZE);
    // The bytes may come from a damaged file, so the face name is terminated here.
    font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return font;
}

// Only names the section; no geometry is loaded until one of the reading methods runs.
CThumbLayout::CThumbLayout(const char* filePath, const char* base, int idx)
    : file(filePath ? filePath : ""), baseName(Cut(base, 127)), index(idx)
{
    SetSection();
    ClearReadOnly(file.c_str());
}

CThumbLayout::~CThumbLayout() { WriteZoomLevel(); }

// Joins base name and index, so "TagEdit" with index 2 gives "TagEdit02". It has to run after each
// change of the index, before any read or write.
void CThumbLayout::SetSection()
{
    char text[160];
    std::snprintf(text, sizeof text, "%s%02d", baseName.c_str(), index);
    section = Cut(text, 127);
}

// Zooming out counts negative: with 5 steps in and 3 out, the range is -3 to 5, and a stored -7
// becomes -3.
int CThumbLayout::ClampedZoomLevel() const
{
    return std::max(std::min(currentZoomLevel, zoomInLevel), -zoomOutLevel);
}

void CThumbLayout::WriteZoomLevel()
{
    currentZoomLevel = ClampedZoomLevel();
    // A layout without a size read nothing: writing would make a section of it.
    if (!file.empty() && width > 0 && height > 0)
        WriteIniInt(file.c_str(), section.c_str(), "CurrentZoomLevel", currentZoomLevel);
}

// Appends the lines it finds without clearing the old ones, so a caller that reloads clears fields
// first.
void CThumbLayout::ReadBase()
{
    const char* f = file.c_str();
    const char* s = section.c_str();
    std::string text;
    ReadIniString(f, s, "NAME", "", text);
    name = Cut(text.c_str(), 128);
    // A side beyond any screen counts as no size (the layout falls back as for 0), so a damaged
    // file allocates no giant cell and the zoom arithmetic cannot overflow.
    const auto side = [&](const char* key) {
        const int v = ReadIniInt(f, s, key, 0);
        return v > kMaxCellSide ? 0 : v;
    };
    width = side("Width");
    height = side("Height");
    maxWidth = side("MaxWidth");
    maxHeight = side("MaxHeight");
    minWidth = side("MinWidth");
    minHeight = side("MinHeight");
    listViewMode = ReadIniInt(f, s, "ListViewMode", 0);
    lineWidth = ReadIniInt(f, s, "LineWidth", 0);
    lineColour1 = static_cast<std::uint32_t>(ReadIniColor(f, s, "LineColor1", 0x94A3AB));
    lineColour2 = static_cast<std::uint32_t>(ReadIniColor(f, s, "LineColor2", 0xFFFFFF));
    // With equal limits there is nothing to zoom between, so the step counts in the file are
    // ignored.
    if (maxWidth == minWidth && maxHeight == minHeight) {
        zoomInLevel = zoomOutLevel = 0;
    } else {
        zoomInLevel = std::clamp(ReadIniInt(f, s, "ZoomInLevel", 0), 0, kMaxZoomSteps);
        zoomOutLevel = std::clamp(ReadIniInt(f, s, "ZoomOutLevel", 0), 0, kMaxZoomSteps);
    }
    currentZoomLevel = ReadIniInt(f, s, "CurrentZoomLevel", 0);
    // Clamped only now, because the range depends on the step counts read above.
    currentZoomLevel = ClampedZoomLevel();
    thumbPosX = ReadIniInt(f, s, "ThumbPosX", 0);
    thumbPosY = ReadIniInt(f, s, "ThumbPosY", 0);
    thumbWidth = ReadIniInt(f, s, "ThumbWidth", 0);
    thumbHeight = ReadIniInt(f, s, "ThumbHeight", 0);
    thumbAlignMode = ReadIniInt(f, s, "ThumbAlignMode", 0);
    alignAllMode = ReadIniInt(f, s, "AlignAllMode", 0);
    // Lines are numbered without gaps: the first missing FieldID, or one stored as -2, ends the
    // list and hides the lines after it.
    for (int n = 0;; ++n) {
        const int id = ReadIniInt(f, s, LineKey(n, "FieldID").c_str(), -2);
        if (id == -2)
            break;
        // Tested after the id is read, so a file with exactly 512 lines ends normally and only a
        // 513th is reported.
        if (n == kMaxFieldLines) {
            // More lines than there are fields to show: the file was damaged, and each line would
            // cost memory and drawing for every thumbnail.
            NoteDamagedSettings(file, "[" + section + "] has more than " + std::to_string(kMaxFieldLines) +
                                          " field lines; the first " + std::to_string(kMaxFieldLines) + " are used");
            break;
        }
        auto line = std::make_unique<CThumbFieldLayout>();
        line->fieldId = id;
        line->width = ReadIniInt(f, s, LineKey(n, "Width").c_str(), 0);
        line->height = ReadIniInt(f, s, LineKey(n, "Height").c_str(), 0);
        line->format = ReadIniInt(f, s, LineKey(n, "Format").c_str(), 0);
        line->posX = ReadIniInt(f, s, LineKey(n, "PosX").c_str(), 0);
        line->posY = ReadIniInt(f, s, LineKey(n, "PosY").c_str(), 0);
        line->alignMode = ReadIniInt(f, s, LineKey(n, "AlignMode").c_str(), 0);
        line->colour = static_cast<COLORREF>(ReadIniInt(f, s, LineKey(n, "Color").c_str(), 0));
        std::uint8_t bytes[kLogFontBytes];
        // Without a readable font entry the line keeps the font it was created with.
        if (ReadIniStruct(f, s, LineKey(n, "Font").c_str(), bytes, kLogFontBytes))
            line->font = LogFontFromBytes(bytes);
        fields.push_back(std::move(line));
    }
}

int CThumbLayout::Read()
{
    ReadBase();
    return 1;
}

// Writes the geometry as it stands in memory, including any scaling. No end mark follows the last
// line, so a list that got shorter needs ClearFieldsInFile before it is refilled and written.
void CThumbLayout::WriteBase()
{
    // Must precede the pointers below, which would dangle if the string were rebuilt after them.
    SetSection();
    const char* f = file.c_str();
    const char* s = section.c_str();
    WriteIniString(f, s, "NAME", name.c_str());
    WriteIniInt(f, s, "Width", width);
    WriteIniInt(f, s, "Height", height);
    WriteIniInt(f, s, "MaxWidth", maxWidth);
    WriteIniInt(f, s, "MaxHeight", maxHeight);
    WriteIniInt(f, s, "MinWidth", minWidth);
    WriteIniInt(f, s, "MinHeight", minHeight);
    WriteIniInt(f, s, "ListViewMode", listViewMode);
    WriteIniInt(f, s, "ZoomInLevel", zoomInLevel);
    WriteIniInt(f, s, "ZoomOutLevel", zoomOutLevel);
    currentZoomLevel = ClampedZoomLevel();
    WriteIniInt(f, s, "CurrentZoomLevel", currentZoomLevel);
    WriteIniInt(f, s, "ThumbPosX", thumbPosX);
    WriteIniInt(f, s, "ThumbPosY", thumbPosY);
    WriteIniInt(f, s, "ThumbWidth", thumbWidth);
    WriteIniInt(f, s, "ThumbHeight", thumbHeight);
    WriteIniInt(f, s, "ThumbAlignMode", thumbAlignMode);
    WriteIniInt(f, s, "AlignAllMode", alignAllMode);
    for (int n = 0; n < GetLineCount(); ++n) {
        const CThumbFieldLayout& line = *fields[n];
        WriteIniInt(f, s, LineKey(n, "FieldID").c_str(), line.fieldId);
        WriteIniInt(f, s, LineKey(n, "Width").c_str(), line.width);
        WriteIniInt(f, s, LineKey(n, "Height").c_str(), line.height);
        WriteIniInt(f, s, LineKey(n, "Format").c_str(), line.format);
        WriteIniInt(f, s, LineKey(n, "PosX").c_str(), line.posX);
        WriteIniInt(f, s, LineKey(n, "PosY").c_str(), line.posY);
        WriteIniInt(f, s, LineKey(n, "AlignMode").c_str(), line.alignMode);
        WriteIniInt(f, s, LineKey(n, "Color").c_str(), static_cast<int>(line.colour));
        std::uint8_t bytes[kLogFontBytes];
        LogFontToBytes(line.font, bytes);
        WriteIniStruct(f, s, LineKey(n, "Font").c_str(), bytes, kLogFontBytes);
    }
}

int CThumbLayout::Write()
{
    WriteBase();
    return 1;
}

// With reapplyZoom 0 the stored level is loaded but the cell keeps its unscaled size.
void CThumbLayout::ChangeIndex(int newIndex, int reapplyZoom)
{
    // Saved while section still names the old layout; after the change the level would land in the
    // new one.
    WriteZoomLevel();
    index = newIndex;
    SetSection();
    fields.clear();
    Read();
    if (reapplyZoom && currentZoomLevel != 0)
        ApplyZoom(currentZoomLevel, 1);
}

// Does nothing when the cell has a size. Otherwise it tries the previous index, then layout 0,
// then built-in numbers, stopping at the first that gives a positive width and height. The index
// stays at the last layout tried.
void CThumbLayout::FallBack(int previousIndex)
{
    if (width > 0 && height > 0)
        return;
    // ReadChecked passes the current index, which skips this step, as the same section was just
    // read.
    if (previousIndex != index) {
        ChangeIndex(previousIndex, 1);
        if (width > 0 && height > 0)
            return;
    }
    if (index != 0) {
        ChangeIndex(0, 1);
        if (width > 0 && height > 0)
            return;
    }
    // Not even layout 0 has a size: a plain cell, so that the views can still lay out.
    width = maxWidth = minWidth = kFallbackCellWidth;
    height = maxHeight = minHeight = kFallbackCellHeight;
    zoomInLevel = zoomOutLevel = currentZoomLevel = 0;
    // A picture rectangle that has a size is kept even though the cell had none.
    if (thumbWidth <= 0 || thumbHeight <= 0) {
        thumbPosX = thumbPosY = 0;
        thumbWidth = kFallbackCellWidth;
        thumbHeight = kFallbackCellHeight;
    }
}

int CThumbLayout::ChangeIndexChecked(int newIndex, int reapplyZoom)
{
    // Taken before ChangeIndex overwrites it, as the fallback needs the layout that was shown
    // before.
    const int previous = index;
    ChangeIndex(newIndex, reapplyZoom);
    FallBack(previous);
    return 1;
}

// Reloads the same index without saving the level in memory first; the file's level replaces it.
int CThumbLayout::ReadChecked()
{
    fields.clear();
    Read();
    FallBack(index);
    return 1;
}

// Answers 0 and changes nothing when the layout has no steps in that direction. With store 0 the
// cell is scaled but the remembered level stays.
int CThumbLayout::ApplyZoom(int level, int store)
{
    if ((level > 0 && zoomInLevel == 0) || (level < 0 && zoomOutLevel == 0))
        return 0;
    // Read replaces the level with the file's, so the one in memory is kept here.
    const int before = currentZoomLevel;
    fields.clear();
    Read();
    int w = width, h = height;
    // Interpolates between the normal size and the limit. Width 120, maximum 200 and 4 steps give
    // 120 + 80 * 3 / 4 = 180 at level 3. Zooming out, minimum 60 and 3 steps give 120 - 60 / 3 =
    // 100 at level -1.
    if (level >= 1) {
        w = width + (maxWidth - width) * level / zoomInLevel;
        h = height + level * (maxHeight - height) / zoomInLevel;
    } else if (level <= -1) {
        h = height + (height - minHeight) * level / zoomOutLevel;
        w = width + level * (width - minWidth) / zoomOutLevel;
    }
    currentZoomLevel = store ? level : before;
    if (level != 0)
        Scale(w, h);
    return 1;
}

// Refuses a size that is not positive and leaves the geometry as it was.
int CThumbLayout::Scale(int newWidth, int newHeight)
{
    if (newWidth <= 0 || newHeight <= 0)
        return 0;
    // The picture and all lines are moved against the old cell size, so width and height are
    // replaced only afterwards.
    ReAnchor(thumbPosX, thumbPosY, thumbWidth, thumbHeight, thumbAlignMode, width, height, newWidth, newHeight);
    for (auto& line : fields)
        ReAnchor(line->posX, line->posY, line->width, line->height, line->alignMode, width, height, newWidth,
                 newHeight);
    width = newWidth;
    height = newHeight;
    return 1;
}

// Puts the picture on top and the lines below it at full width. Three lines of 15 under a picture
// of 90 start at 90, 105 and 120, and the cell becomes 135 high.
void CThumbLayout::StackFields(int cellWidth, int thumbH, int lineHeight)
{
    thumbPosX = thumbPosY = 0;
    thumbWidth = cellWidth;
    thumbHeight = thumbH;
    alignAllMode = 0;
    int y = thumbH;
    for (auto& line : fields) {
        line->posX = 0;
        line->posY = y;
        line->width = cellWidth;
        line->height = lineHeight;
        y += lineHeight;
    }
    width = cellWidth;
    height = y;
}

// Places the lines by mode: 0 below the picture, 1 to its right, 2 above it, 3 to its left, and
// any other value as columns beside it. Each mode has a case in both switches, and the two must
// agree on the margins.
void CThumbLayout::ArrangeFields(int mode, int thumbW, int thumbH, int lineW, int lineH)
{
    thumbWidth = thumbW;
    thumbHeight = thumbH;
    alignAllMode = mode;
    const int n = GetLineCount();
    for (int i = 0; i < n; ++i) {
        CThumbFieldLayout& line = *fields[i];
        line.width = lineW;
        line.height = lineH;
        switch (mode) {
        case 0: line.posX = 1, line.posY = thumbH + 4 + i * lineH, line.width = thumbW + 8; break;
        case 1: line.posX = thumbW + 20, line.posY = thumbH - lineH + 4 - i * lineH; break;
        case 2: line.posX = 1, line.posY = 4 + i * lineH, line.width = thumbW; break;
        case 3: line.posX = 4, line.posY = 4 + i * lineH; break;
        default: line.posX = thumbW + 8 + i * lineW, line.posY = 0; break;
        }
    }
    // In mode 2 the lines push the picture down: three lines of 16 put a picture of 100 at 52, in
    // a cell 156 high.
    switch (mode) {
    case 0: thumbPosX = 4, thumbPosY = 4, width = thumbW + 10, height = thumbH + 4 + n * lineH; break;
    case 1: thumbPosX = 8, thumbPosY = 4, width = lineW + thumbW + 20, height = thumbH + 8; break;
    case 2: thumbPosX = 4, thumbPosY = 4 + n * lineH, width = thumbW + 10, height = thumbH + 8 + n * lineH; break;
    case 3: thumbPosX = lineW + 8, thumbPosY = 4, width = lineW + thumbW + 12, height = thumbH + 8; break;
    default:
        thumbPosX = 4, thumbPosY = 0, width = thumbW + 8 + n * lineW, height = thumbH;
        // The other modes leave listViewMode as it was.
        listViewMode = kViewDetails;
        break;
    }
}

void CThumbLayout::SetName(const char* text) { name = Cut(text, 128); }

int CThumbLayout::GetFieldId(int i) const { return i >= 0 && i < GetLineCount() ? fields[i]->fieldId : -1; }

// Replaces an existing line's field and format but keeps its geometry and font. Any index outside
// the list, even a negative one, appends at the end. A negative format becomes 2 only when
// appending.
void CThumbLayout::SetField(int i, int fieldId, int format)
{
    if (i >= 0 && i < GetLineCount()) {
        fields[i]->fieldId = fieldId;
        fields[i]->format = format;
        return;
    }
    auto line = std::make_unique<CThumbFieldLayout>();
    line->fieldId = fieldId;
    line->format = format >= 0 ? format : 2;
    fields.push_back(std::move(line));
}

void CThumbLayout::ClearFieldsInFile()
{
    for (int n = 0; n < GetLineCount(); ++n)
        WriteIniInt(file.c_str(), section.c_str(), LineKey(n, "FieldID").c_str(), -2);
    fields.clear();
}

// A non-null values array needs room for one number per line. Without a library the texts end up
// empty and the values -1.
void CThumbLayout::FetchFieldTexts(int mediaId, CMediaLibrary* library, int* values)
{
    for (int i = 0; i < GetLineCount(); ++i) {
        CThumbFieldLayout& line = *fields[i];
        line.text.clear();
        if (values)
            values[i] = -1;
        if (library)
            library->GetFieldText(mediaId, line.fieldId, line.format, line.text, values ? &values[i] : nullptr);
    }
}

int ReadLayoutCount(const char* file, int defaultCount)
{
    return ReadIniInt(file, "Layout_total", "thumbnail", defaultCount);
}

// The sorted list and the art album are accepted whatever the count. With 5 layouts a stored 9
// opens number 4; a negative number, or a file with no layouts, gives 0.
int ReadStartLayout(const char* file)
{
    const int n = ReadLayoutCount(file);
    const int current = ReadIniInt(file, "Current", "thumbnail", 0);
    if (current == kLayoutSortedList || current == kLayoutArtAlbum || (current >= 0 && current < n))
        return current;
    // A number past the layouts (one removed from the file) opens the last one.
    return current >= n && n > 0 ? n - 1 : 0;
}
