#include "Main/ui/controls/SkinLayout.h"

#include "Main/core/text/CaseBlindCompare.h"
#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphButton.h"
#include "Main/ui/controls/GraphScrollBar.h"
#include "Main/ui/skin/DrawHelpers.h"

#include <algorithm>
#include <cstdio>

namespace {

bool SameName(const char* a, const char* b) { return CaseBlindCompare(a, b) == 0; }

int TableRow(const SkinControlDesc* table, const char* entryName)
{
    if (!table || !entryName[0])
        return -1;
    for (int i = 0; table[i].name[0]; ++i)
        if (SameName(table[i].name, entryName))
            return i;
    return -1;
}

std::uint16_t ShiftCoordinate(std::uint16_t value, int by)
{
    auto shifted = static_cast<std::uint16_t>(value - by);
    return shifted > 2000 ? 0 : shifted;
}

// Draws a picture along one axis to `target` pixels: the parts between the split points are drawn
// as they are and the columns (rows) at the split points repeated to make up the difference.
void PaintSliced(CDC* dc, CRasterImage* picture, int px, int py, bool horizontal, int split1, int split2, int target)
{
    const int length = horizontal ? picture->width : picture->height;
    auto part = [&](int from, int to, int at) {
        from = std::clamp(from, 0, length);
        to = std::clamp(to, 0, length);
        if (to <= from)
            return;
        RECT src = horizontal ? RECT{from, 0, to, picture->height} : RECT{0, from, picture->width, to};
        DrawPicture(dc, picture, horizontal ? px + at : px, horizontal ? py : py + at, &src);
    };
    auto repeat = [&](int slice, int at, int count) {
        if (count <= 0 || slice < 0 || slice >= length)
            return;
        RECT src = horizontal ? RECT{slice, 0, slice + 1, picture->height} : RECT{0, slice, picture->width, slice + 1};
        if (horizontal)
            StretchPicture(dc, picture, px + at, py, count, picture->height, src);
        else
            StretchPicture(dc, picture, px, py + at, picture->width, count, src);
    };
    // Split points come from the file: past the picture they cut nothing, and held at its end they
    // keep the offsets below from overflowing.
    split1 = std::min(split1, length);
    split2 = std::min(split2, length);
    const int extra = target - length;
    if (split2 < 0) {
        part(0, split1, 0);
        repeat(split1, split1, extra);
        part(split1, length, split1 + extra);
        return;
    }
    const int share1 = extra >> 1;
    const int share2 = extra - share1;
    part(0, split1, 0);
    repeat(split1, split1, share1);
    part(split1, split2, split1 + share1);
    repeat(split2, split2 + share1, share2);
    part(split2, length, split2 + share1 + share2);
}

} // namespace

CSkinLayout::CSkinLayout(const char* layoutName, const SkinControlDesc* controlTable) : table(controlTable)
{
    std::snprintf(name, sizeof name, "%s", layoutName ? layoutName : "");
    // Every message names the skin file, so that a damaged or missing one can be put right.
    auto file = std::make_unique<CSkinLayoutFile>(name);
    if (!file->Load())
        ThrowSkinLayoutError(name, "is missing or cannot be opened");
    m_file = file.release();
    m_ownsFile = true;
    try {
        Build();
    } catch (const EMyUIError&) {
        FreeFile();
        ThrowSkinLayoutError(name, "is damaged");
    } catch (...) {
        FreeFile();
        throw;
    }
}

CSkinLayout::CSkinLayout(CSkinLayoutFile* file, const SkinControlDesc* controlTable) : table(controlTable), m_file(file)
{
    if (!m_file || !m_file->HasData())
        throw EMyUIError();
    // The window sharing the file reads entries its owner passed over: a fault there names the file.
    try {
        Build();
    } catch (const EMyUIError&) {
        if (m_file->name[0])
            ThrowSkinLayoutError(m_file->name, "is damaged");
        throw;
    }
}

CSkinLayout::~CSkinLayout()
{
    // Controls go before the file they were read from; their windows go with them.
    groups.clear();
    rects.clear();
    if (m_ownsFile)
        FreeFile();
}

void CSkinLayout::Build()
{
    width = static_cast<int>(std::min<std::uint32_t>(m_file->width, 65535));
    height = static_cast<int>(std::min<std::uint32_t>(m_file->height, 65535));
    groups.reserve(5);
    rects.reserve(4);
    m_file->Rewind();
    std::uint32_t size = 0;
    while (const std::uint8_t* entry = m_file->NextEntry(nullptr, &size)) {
        char entryName[32];
        SkinEntryName(entry, entryName);
        if (TableRow(table, entryName) < 0)
            continue;
        const std::uint32_t entryKind = SkinEntryKind(entry);
        if (entryKind == eLayoutGroup) {
            auto group = std::make_unique<CLayoutGroup>();
            const auto children = SkinChildEntries(entry, size, static_cast<std::uint32_t>(group->Load(entry, size)));
            for (const SSkinEntry& childEntry : children) {
                if (auto child = MakeChild(childEntry.data, childEntry.size)) {
                    if (auto* button = dynamic_cast<CGraphButton*>(child.get()))
                        button->owningGroup = group.get();
                    group->children.push_back(std::move(child));
                }
            }
            groups.push_back(std::move(group));
        } else if (entryKind == eLayoutRect) {
            auto rect = std::make_unique<CLayoutRect>();
            rect->Load(entry, size);
            rects.push_back(std::move(rect));
        }
    }
}

std::unique_ptr<CLayoutElement> CSkinLayout::MakeChild(const std::uint8_t* entry, std::uint32_t size)
{
    char entryName[32];
    SkinEntryName(entry, entryName);
    const int row = TableRow(table, entryName);
    if (row < 0)
        return nullptr;
    const SkinControlDesc& desc = table[row];
    std::unique_ptr<CLayoutElement> element;
    switch (SkinEntryKind(entry)) {
    case eLayoutScrollBar:
        element = std::make_unique<CGraphScrollBar>(desc.controlId);
        break;
    case eLayoutRect: element = std::make_unique<CLayoutRect>(); break;
    case eLayoutButton: {
        std::unique_ptr<CGraphButton> button;
        if (desc.kind == eLayoutLinkedButton)
            button = std::make_unique<CGraphLinkedButton>(desc.controlId);
        else
            button = std::make_unique<CGraphButton>(desc.controlId);
        if (desc.tipTextId > 0)
            button->SetTipTextId(desc.tipTextId);
        element = std::move(button);
        break;
    }
    default: return nullptr; // kinds without a meaning inside a group are skipped
    }
    element->Load(entry, size);
    return element;
}

void CSkinLayout::NormaliseOrigin(RECT* bounds)
{
    RECT box{0, 0, 0, 0};
    bool any = false;
    auto add = [&](const CLayoutElement& e) {
        RECT r{e.x, e.y, e.x + e.width, e.y + e.height};
        if (!any) {
            box = r;
            any = true;
        } else {
            box.left = std::min(box.left, r.left);
            box.top = std::min(box.top, r.top);
            box.right = std::max(box.right, r.right);
            box.bottom = std::max(box.bottom, r.bottom);
        }
    };
    for (auto& g : groups)
        add(*g);
    for (auto& r : rects)
        add(*r);
    width = box.right - box.left;
    height = box.bottom - box.top;
    auto shift = [&](CLayoutElement& e) {
        e.x = ShiftCoordinate(e.x, box.left);
        e.y = ShiftCoordinate(e.y, box.top);
    };
    for (auto& g : groups) {
        shift(*g);
        for (auto& c : g->children)
            shift(*c);
    }
    for (auto& r : rects)
        shift(*r);
    if (bounds)
        *bounds = box;
}

void CSkinLayout::Relayout(int clientWidth, int clientHeight)
{
    const int dx = clientWidth - width, dy = clientHeight - height;
    for (auto& g : groups)
        for (auto& c : g->children)
            c->Relayout(dx, dy);
}

void CSkinLayout::CreateControls(CWnd* parent)
{
    for (auto& g : groups)
        for (auto& c : g->children)
            c->Create(parent);
}

void CSkinLayout::Paint(CDC* dc, int clientWidth, int clientHeight)
{
    if (clientWidth <= 0 || clientHeight <= 0)
        return;
    const int dx = clientWidth - width, dy = clientHeight - height;
    for (auto& g : groups) {
        if (!g->visible || !g->background)
            continue;
        int px = g->x + ((g->anchorFlags & kAnchorRight) ? dx : 0);
        int py = g->y + ((g->anchorFlags & kAnchorBottom) ? dy : 0);
        CRasterImage* picture = g->background.get();
        if (g->splitPoint < 0) {
            DrawPicture(dc, picture, px, py);
            continue;
        }
        const bool horizontal = g->stretchAxis != 0;
        const int target = horizontal ? picture->width + dx : picture->height + dy;
        PaintSliced(dc, picture, px, py, horizontal, g->splitPoint, g->splitPoint2, target);
    }
}

int CSkinLayout::GetRect(const char* elementName, RECT* rect, std::uint32_t* extra) const
{
    auto found = [&](const CLayoutElement& e, std::uint32_t value) {
        if (rect)
            *rect = RECT{e.x, e.y, e.x + e.width, e.y + e.height};
        if (extra)
            *extra = value;
        return 1;
    };
    for (auto& r : rects)
        if (SameName(r->name, elementName))
            return found(*r, r->extra);
    for (auto& g : groups) {
        if (SameName(g->name, elementName))
            return found(*g, 0);
        for (auto& c : g->children)
            if (SameName(c->name, elementName)) {
                auto* asRect = dynamic_cast<CLayoutRect*>(c.get());
                return found(*c, asRect ? asRect->extra : 0);
            }
    }
    return 0;
}

CLayoutElement* CSkinLayout::FindElement(const char* elementName) const
{
    for (auto& g : groups)
        for (auto& c : g->children)
            if (SameName(c->name, elementName))
                return c.get();
    return nullptr;
}

CLayoutElement* CSkinLayout::FindControlById(int id) const
{
    for (auto& g : groups)
        for (auto& c : g->children)
            if (c->controlId == id)
                return c.get();
    return nullptr;
}

CLayoutGroup* CSkinLayout::FindGroup(const char* groupName) const
{
    for (auto& g : groups)
        if (SameName(g->name, groupName))
            return g.get();
    return nullptr;
}

CGraphButton* CSkinLayout::FindControl(const char* controlName) const
{
    for (auto& g : groups)
        for (auto& c : g->children)
            if (c->kind == eLayoutButton && SameName(c->name, controlName))
                return dynamic_cast<CGraphButton*>(c.get());
    return nullptr;
}

void CSkinLayout::FreeFile()
{
    if (m_ownsFile)
        delete m_file;
    m_file = nullptr;
    m_ownsFile = false;
}
