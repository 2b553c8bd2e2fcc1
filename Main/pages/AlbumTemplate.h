#pragma once

// One album or print page template: page size, background, the picture slots with their field
// lines and edges, page texts and the title rectangle. Read from and written to a "Template%d"
// section of a template file (VuzaRud.cfg and its print variants, INI files). The creator owns it.

#include "Main/pages/PageItem.h"

#include <memory>
#include <string>
#include <vector>

// A text the presenter draws for the page's first media: the field's text in the rectangle.
struct CPageText
{
    int mode = 0;
    int fieldId = 0;
    SPageRect rect;
};

// A picture laid over the finished page (never stored in a template file).
struct CPageOverlay
{
    std::string path;
    SPageRect rect;
};

// A grid of thumbnail cells as a thumbnail layout describes it.
struct SGridLayout
{
    int cellWidth = 0;
    int cellHeight = 0;
    SPageRect thumb; // the picture inside a cell
    int thumbAlign = 0;
    std::vector<SGridField> fields;
};

class CAlbumTemplate
{
public:
    CAlbumTemplate() = default;
    CAlbumTemplate(const CAlbumTemplate& other);
    CAlbumTemplate& operator=(const CAlbumTemplate&) = delete;

    // Section "Template%d" of index; 0 for a null file name.
    int Read(const char* file, int index);
    int Write(const char* file, int index) const;
    // Shrinks (or stretches the other way) slots and overlays to a smaller page; 0 for a size not
    // above 0, or a template that has no size itself.
    int FitToPage(int width, int height);
    int SetFieldList(const std::vector<SGridField>& fields);
    int BuildGrid(const SGridLayout* layout, int width, int height, int single);
    // The number of slots; 0 for -1.
    int SetEdgeForAllSlots(int edge);

    std::string name;       // at most 63 characters
    std::string background; // ".jp": a file of the program's Template folder; else a path
    int width = 0;
    int height = 0;
    int mediaNumber = 0;
    int fieldNumber = 0;
    std::vector<std::unique_ptr<CPageItem>> slotList;
    std::vector<CPageText> pageTexts;
    std::vector<CPageOverlay> overlays;
    SPageRect titleRect;
    int textStyle = 0;
    std::uint32_t textColour = 0;
    // What Read found wrong in the file while the template still lays out a page (a count beyond
    // reason cut, a picture place without its rectangle); empty for a whole template.
    std::string damage;
};

// Names longer than the template's field are cut.
constexpr std::size_t kTemplateNameMax = 63;
// Counts read from a template file are cut to these, so that a damaged file claiming billions of
// templates, slots or field lines costs no more to read than a real one.
constexpr int kMaxTemplates = 256;
constexpr int kMaxTemplateSlots = 100;
constexpr int kMaxTemplateFields = 16;

// The numbers of a template file's "Default" section.
struct STemplateCounts
{
    int templateNumber = 0;
    int currentTemplate = 0;
    int userDefineStart = -1; // as written; -1 when absent
};
STemplateCounts ReadTemplateCounts(const char* file);

// Where a user template saved into user place b (0-2) goes, from the set's start and count: the
// index written; the count grows when a new index is taken.
int UserTemplateIndex(int start, int* count, int place);

// Writes the template as user template `place`, its display name ("NAME" of section
// "Template%02d") and the Default counts; a read-only file is made writable first. The index
// written, -1 when it cannot be.
int SaveUserTemplate(const char* file, const CAlbumTemplate& tmpl, int place);

// The display name of user template `index`, as the template menus and the template dialog show
// it: "NAME" of section "Template%02d"; a file that has none (written before the name had its own
// key) gives the template's own "Name". Empty for a null file or no name.
std::string ReadUserTemplateName(const char* file, int index);

// The print variant file of a page shape ("_Prn.cfg", "_Prn2.cfg", "_PrnR.cfg", "_Prn2R.cfg"), or
// empty for a square page (the set's own file is used).
std::string PrintVariantFile(const std::string& setPath, int width, int height);
