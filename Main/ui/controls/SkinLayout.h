#pragma once

// The skin layout of one window: built from a layout file (skin/SkinLayoutFile.h) and the window's
// control table, it holds the groups with the controls made for their entries (buttons and scroll
// bars), and the rectangles, and moves the controls with the window's edges.

#include "Main/ui/skin/SkinLayoutFile.h"

#include <memory>
#include <vector>

class CDC;
class CGraphButton;

// One row of a window's control table; the table ends with a row whose name is empty.
struct SkinControlDesc
{
    char name[32];
    int kind;
    int controlId;
    int tipTextId;
};

class CSkinLayout
{
public:
    // Opens the layout file of that name; EMyUIError when it cannot be read.
    CSkinLayout(const char* layoutName, const SkinControlDesc* table);
    // Builds from a file already loaded by another window; the file stays that window's.
    CSkinLayout(CSkinLayoutFile* file, const SkinControlDesc* table);
    ~CSkinLayout();
    CSkinLayout(const CSkinLayout&) = delete;
    CSkinLayout& operator=(const CSkinLayout&) = delete;

    // Moves every element so that the bounding box of the groups and rectangles starts at (0, 0),
    // sizes the layout to the box, and answers the box as it was.
    void NormaliseOrigin(RECT* bounds);
    void Relayout(int clientWidth, int clientHeight);
    void CreateControls(CWnd* parent);
    // Paints the visible groups' backgrounds for a client area of that size.
    void Paint(CDC* dc, int clientWidth, int clientHeight);

    int GetRect(const char* elementName, RECT* rect, std::uint32_t* extra = nullptr) const;
    CLayoutElement* FindElement(const char* elementName) const;
    CLayoutElement* FindControlById(int id) const;
    CLayoutGroup* FindGroup(const char* groupName) const;
    CGraphButton* FindControl(const char* controlName) const;
    void FreeFile();
    CSkinLayoutFile* File() const { return m_file; }

    char name[44]{};
    int width = 0;
    int height = 0;
    std::vector<std::unique_ptr<CLayoutGroup>> groups;
    std::vector<std::unique_ptr<CLayoutRect>> rects;
    const SkinControlDesc* table = nullptr;

private:
    void Build();
    std::unique_ptr<CLayoutElement> MakeChild(const std::uint8_t* entry, std::uint32_t size);

    CSkinLayoutFile* m_file = nullptr;
    bool m_ownsFile = false;
};
