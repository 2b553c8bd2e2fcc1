// The skin layout reader on any bytes: a file loads or is refused with EMyUIError; the entries of
// a loaded file tile it exactly; a layout built from it (with controls named as in the seeds) is
// refused the same way or can be laid out and painted at sizes around its own.

#include "Main/core/util/MyError.h"
#include "Main/ui/controls/SkinLayout.h"
#include "Platform/ui/drawing/Dc.h"
#include "Platform/ui/windows/UiApplication.h"
#include "tests/fuzz/FuzzTargets.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::uint32_t U32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The names the seed layouts give their elements, one of each kind a control table knows.
const SkinControlDesc kTable[] = {
    {"G", eLayoutGroup, 0, 0},       {"H", eLayoutGroup, 0, 0},  {"B", eLayoutButton, 11, 0},
    {"T", eLayoutButton, 12, 101},   {"L", eLayoutLinkedButton, 13, 0},
    {"S", eLayoutScrollBar, 14, 0},  {"R", eLayoutRect, 15, 0}, {"", 0, 0, 0},
};

void Paint(CSkinLayout& layout, int width, int height)
{
    static const bool ui = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return EnsureUiApplication();
    }();
    Check(ui);
    CMemoryDC dc(48, 32);
    layout.Paint(&dc, width, height);
}

} // namespace

int FuzzSkinLayout(const std::uint8_t* data, std::size_t size)
{
    if (size > (1u << 20))
        return 0;
    CSkinLayoutFile file("fuzz");
    try {
        Check(file.LoadFromMemory(data, size) == 1);
    } catch (const EMyUIError&) {
        return 0;
    }
    Check(size >= kSkinLayoutHeaderSize && file.width == U32(data + 22) && file.height == U32(data + 26));
    std::uint64_t covered = 0;
    std::uint32_t entrySize = 0;
    while (const std::uint8_t* entry = file.NextEntry(nullptr, &entrySize)) {
        Check(entrySize >= kSkinEntryHeaderSize);
        Check(covered + entrySize <= size - kSkinLayoutHeaderSize);
        Check(std::memcmp(entry, data + kSkinLayoutHeaderSize + covered, entrySize) == 0);
        covered += entrySize;
    }
    Check(covered == size - kSkinLayoutHeaderSize);

    std::unique_ptr<CSkinLayout> layout;
    try {
        layout = std::make_unique<CSkinLayout>(&file, kTable);
    } catch (const EMyUIError&) {
        return 0;
    }
    for (const auto& group : layout->groups) {
        Check(group->background != nullptr && group->background->pixels != nullptr);
        for (const auto& child : group->children)
            Check(child->kind == eLayoutButton || child->kind == eLayoutScrollBar || child->kind == eLayoutRect);
    }
    RECT rect;
    for (const SkinControlDesc* row = kTable; row->name[0]; ++row) {
        layout->GetRect(row->name, &rect);
        layout->FindElement(row->name);
        layout->FindGroup(row->name);
    }
    RECT bounds;
    layout->NormaliseOrigin(&bounds);
    Check(layout->width == bounds.right - bounds.left && layout->height == bounds.bottom - bounds.top);
    Check(layout->width >= 0 && layout->height >= 0);
    for (int grow : {-7, 0, 13}) {
        layout->Relayout(layout->width + grow, layout->height + grow);
        Paint(*layout, layout->width + grow, layout->height + grow);
    }
    return 0;
}

#ifdef TAVELOR_LIBFUZZER
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return FuzzSkinLayout(data, size);
}
#endif
