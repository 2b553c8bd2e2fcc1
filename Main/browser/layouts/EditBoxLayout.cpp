/*
 * Extends a thumbnail layout's ini section with the rectangles of edit rows, stored under the same
 * line number as the field they belong to. Reading and writing run the base class first, because
 * the edit rows hang on the lines it loads. When a section yields no lines, the seed file is
 * tried, and default rows can be generated from the tag table.
 */
#include "Main/browser/layouts/EditBoxLayout.h"

#include "Main/core/io/IniFunctions.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagTable.h"

#include <cstdio>

namespace {

constexpr std::uint32_t kEditRowFlag = 0x200;

std::string Key(int n, const char* name, int box = -1)
{
    char key[48];
    if (box < 0)
        std::snprintf(key, sizeof key, "%02d_%s", n, name);
    else
        std::snprintf(key, sizeof key, "%02d_%s_%02d", n, name, box);
    return key;
}

} // namespace

CEditBoxLayout::CEditBoxLayout(const char* filePath, const char* base) : CThumbLayout(filePath, base, 0) {}

int CEditBoxLayout::Read()
{
    CThumbLayout::Read();
    const char* f = file.c_str();
    const char* s = section.c_str();
    for (int n = 0; n < GetLineCount(); ++n) {
        auto block = std::make_unique<SEditBoxBlock>();
        int boxes = ReadIniInt(f, s, Key(n, "EditBoxNumber").c_str(), 1);
        // The count comes from the file and bounds the rectangle loops, so anything outside 1 to 4
        // becomes 1.
        block->boxCount = boxes >= 1 && boxes <= 4 ? boxes : 1;
        ReadIniRect(f, s, Key(n, "TextRect").c_str(), &block->textRect);
        ReadIniRect(f, s, Key(n, "CheckRect").c_str(), &block->checkRect);
        for (int k = 0; k < block->boxCount; ++k) {
            const int box = block->boxCount == 1 ? -1 : k;
            ReadIniRect(f, s, Key(n, "BtnRect", box).c_str(), &block->buttonRect[k]);
            ReadIniRect(f, s, Key(n, "EditRect", box).c_str(), &block->editRect[k]);
        }
        fields[n]->editBoxes = std::move(block);
    }
    return 1;
}

int CEditBoxLayout::Write()
{
    // The base write rebuilds the section string, so the pointers are taken after it.
    CThumbLayout::Write();
    const char* f = file.c_str();
    const char* s = section.c_str();
    for (int n = 0; n < GetLineCount(); ++n) {
        const SEditBoxBlock* block = fields[n]->editBoxes.get();
        if (!block)
            continue;
        WriteIniInt(f, s, Key(n, "EditBoxNumber").c_str(), block->boxCount);
        WriteIniRect(f, s, Key(n, "TextRect").c_str(), &block->textRect);
        WriteIniRect(f, s, Key(n, "CheckRect").c_str(), &block->checkRect);
        for (int k = 0; k < block->boxCount && k < 4; ++k) {
            const int box = block->boxCount == 1 ? -1 : k;
            WriteIniRect(f, s, Key(n, "BtnRect", box).c_str(), &block->buttonRect[k]);
            WriteIniRect(f, s, Key(n, "EditRect", box).c_str(), &block->editRect[k]);
        }
    }
    return 1;
}

void CEditBoxLayout::ChangeIndexFreeingBoxes(int newIndex)
{
    // The lines own their boxes: clearing them in ChangeIndex frees both.
    ChangeIndex(newIndex, 0);
    if (GetLineCount() > 0 || m_seedFile.empty() || m_seedFile == file)
        return;
    const std::string own = file;
    // The name is swapped only for this read; later writes go to the layout's own file again.
    file = m_seedFile;
    fields.clear();
    Read();
    file = own;
}

void CEditBoxLayout::BuildDefaultRows(const CTagTable* tags)
{
    if (!tags || GetLineCount() > 0)
        return;
    // Rows are 27 apart: the first text rectangle spans 8 to 23, the second 35 to 50.
    int y = 23;
    for (int field = 0; field < tags->GetFieldSlotCount(); ++field) {
        const CTagField* info = tags->GetField(field);
        if (!info || !(info->flags & kEditRowFlag) || field == g_fieldRoles[kRoleEvent])
            continue;
        // An index equal to the line count appends, so fields.back() below is this row; format -1
        // is stored as 2.
        SetField(GetLineCount(), field, -1);
        auto block = std::make_unique<SEditBoxBlock>();
        block->textRect = RECT{8, y - 15, 81, y};
        block->editRect[0] = RECT{86, y - 15, 184, y};
        block->buttonRect[0] = RECT{189, y - 16, 203, y - 1};
        fields.back()->editBoxes = std::move(block);
        y += 27;
    }
}
