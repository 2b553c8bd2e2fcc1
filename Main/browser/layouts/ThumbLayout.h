#pragma once

// A thumbnail layout: the cell size and its zoom range, the thumbnail's rectangle in the cell, the
// text lines (field values) with their rectangles, formats, fonts and colours, and the kind of view
// that shows the cells. Each layout is one section "<base name><index as %02d>" of a settings file
// (layout.cfg, TagEdit.cfg). UI thread only.

#include "Platform/ui/drawing/GdiTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMediaLibrary;

// The font record as the settings file stores it: 60 bytes, 32-bit fields, little-endian.
constexpr unsigned kLogFontBytes = 60;
// The largest cell side and zoom step count a layout file may give.
constexpr int kMaxCellSide = 8192;
constexpr int kMaxZoomSteps = 64;
static_assert(sizeof(LOGFONT) == kLogFontBytes, "a font record is 60 bytes");
void LogFontToBytes(const LOGFONT& font, std::uint8_t out[kLogFontBytes]);
LOGFONT LogFontFromBytes(const std::uint8_t in[kLogFontBytes]);

// The edit rows of a tag edit layout: one per text line.
struct SEditBoxBlock
{
    RECT textRect{};
    RECT checkRect{};
    int boxCount = 1;
    RECT editRect[4]{};
    RECT buttonRect[4]{};
};

struct CThumbFieldLayout
{
    int fieldId = 0;
    int posX = 0;
    int posY = 0;
    int width = 0;
    int height = 0;
    int alignMode = 0;
    int format = 2;
    LOGFONT font{};
    COLORREF colour = 0;
    std::unique_ptr<SEditBoxBlock> editBoxes;
    int reserved = 0;
    // The line's text for the cell being drawn.
    std::string text;
};

// Anchoring flags of a rectangle when the cell changes size.
constexpr int kAlignRight = 0x1;
constexpr int kAlignTop = 0x2;
constexpr int kStretchWidth = 0x4;
constexpr int kStretchHeight = 0x8;
constexpr int kScaleX = 0x10;
constexpr int kScaleY = 0x20;
// A line drawn centred.
constexpr int kAlignCentre = 0x80;

// Bits of listViewMode.
constexpr int kViewDetails = 1;
constexpr int kViewHalfMargins = 2;
constexpr int kViewBevel = 4;
constexpr int kViewArtAlbum = 8;

// The index of the layouts that are not sections of their own number.
constexpr int kLayoutSceneList = 100;
constexpr int kLayoutSortedList = 101;
constexpr int kLayoutArtAlbum = 0xFFFF;

// The cell size a layout falls back to when neither its section nor layout 0 gives one.
constexpr int kFallbackCellWidth = 80;
constexpr int kFallbackCellHeight = 60;

class CThumbLayout
{
public:
    CThumbLayout(const char* file, const char* baseName, int index);
    virtual ~CThumbLayout();
    CThumbLayout(const CThumbLayout&) = delete;
    CThumbLayout& operator=(const CThumbLayout&) = delete;

    virtual void ChangeIndex(int newIndex, int reapplyZoom);
    // Reads the current section; lines are appended. Answers 1.
    virtual int Read();
    virtual int Write();

    // ChangeIndex; a layout without a size goes back to the previous one, and when that has none
    // either, to layout 0 and then to the fallback size. Answers 1.
    int ChangeIndexChecked(int newIndex, int reapplyZoom);
    // Reads the current section with the same fallbacks as ChangeIndexChecked.
    int ReadChecked();
    // 0 when the level cannot be applied.
    int ApplyZoom(int level, int store);
    // Re-anchors the thumbnail and the lines to a new cell size; 0 for a size not positive.
    int Scale(int newWidth, int newHeight);
    void StackFields(int cellWidth, int thumbHeight, int lineHeight);
    void ArrangeFields(int mode, int thumbW, int thumbH, int lineW, int lineH);
    void SetName(const char* text);
    int GetFieldId(int i) const;
    void SetField(int i, int fieldId, int format);
    void ClearFieldsInFile();
    // Fills each line's text for the media; values, when given, receive each line's tag (-1 none).
    void FetchFieldTexts(int mediaId, CMediaLibrary* library, int* values = nullptr);
    int GetLineCount() const { return static_cast<int>(fields.size()); }
    CThumbFieldLayout* GetLine(int i) { return i >= 0 && i < GetLineCount() ? fields[i].get() : nullptr; }
    int ClampedZoomLevel() const;

    std::string file;
    std::string section;
    std::string baseName;
    std::string name;
    int width = kFallbackCellWidth, height = kFallbackCellHeight;
    int maxWidth = kFallbackCellWidth, maxHeight = kFallbackCellHeight;
    int minWidth = kFallbackCellWidth, minHeight = kFallbackCellHeight;
    int zoomInLevel = 0, zoomOutLevel = 0;
    int currentZoomLevel = 0;
    int thumbPosX = 0, thumbPosY = 0, thumbWidth = 0, thumbHeight = 0;
    int thumbAlignMode = 0;
    int alignAllMode = 0;
    int listViewMode = 0;
    int lineWidth = 0;
    std::uint32_t lineColour1 = 0x94A3AB;
    std::uint32_t lineColour2 = 0xFFFFFF;
    std::vector<std::unique_ptr<CThumbFieldLayout>> fields;
    int index;

protected:
    void SetSection();
    void ReadBase();
    void WriteBase();
    void WriteZoomLevel();

private:
    void FallBack(int previousIndex);
};

// The layouts of a layout file: how many ([Layout_total] thumbnail, default 2) and the one shown at
// start ([Current] thumbnail): a number past the layouts opens the last one, a negative one layout 0.
int ReadLayoutCount(const char* file, int defaultCount = 2);
int ReadStartLayout(const char* file);
