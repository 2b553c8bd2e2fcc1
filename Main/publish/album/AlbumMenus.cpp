#include "Main/publish/album/AlbumMenus.h"

#include "Main/core/imageops/ConvertImage.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/tree/AlbumTemplateSet.h"
#include "Main/mediafiles/IconSet.h"
#include "Main/ui/controls/GraphMenu.h"
#include "Platform/base/Profile.h"

namespace {

constexpr unsigned kNewTemplateText = 16990;

// The menu item takes over the entry's picture (at 24 bits, as menus draw them).
std::unique_ptr<CGraphMenuItem> PictureItem(int command, CPictureEntry& entry)
{
    std::unique_ptr<CRasterImage> picture;
    if (auto* raster = dynamic_cast<CRasterImage*>(entry.picture.get()); raster && raster->bpp == 24) {
        entry.picture.release();
        picture.reset(raster);
    } else if (entry.picture) {
        picture = ConvertToBpp(entry.picture.get(), 24);
    }
    return std::make_unique<CGraphMenuItem>(command, entry.name, std::move(picture), 0);
}

} // namespace

std::vector<STemplateMenuEntry> TemplateMenuEntries(const std::vector<std::string>& themeNames, const std::string& setFile)
{
    std::vector<STemplateMenuEntry> entries;
    const int themes = static_cast<int>(themeNames.size());
    for (int i = 0; i < themes; ++i)
        entries.push_back({kTemplateCommandFirst + i, themeNames[static_cast<std::size_t>(i)], i});
    const STemplateCounts counts = ReadTemplateCounts(setFile.c_str());
    const int start = counts.userDefineStart < 0 ? themes : counts.userDefineStart;
    // A user template is named and chosen by its own index, so the command and the name agree
    // whatever the theme count.
    for (int t = std::max(start, themes); t < counts.templateNumber && kTemplateCommandFirst + t < kTemplateCommandNew; ++t) {
        entries.push_back({kTemplateCommandFirst + t, ReadUserTemplateName(setFile.c_str(), t), -1});
    }
    return entries;
}

void ShowTemplateMenu(CWnd* owner, int x, int y, const CAlbumTemplateSet* set, int checked)
{
    std::unique_ptr<CPictureEntryArray> themes = LoadIconSet("Theme", false);
    std::vector<std::string> names;
    for (int i = 0; themes && i < themes->usedCount; ++i)
        names.push_back(themes->At(i) ? themes->At(i)->name : "");
    CGraphMenuItemList items;
    int checkedIndex = -1;
    for (const STemplateMenuEntry& e : TemplateMenuEntries(names, set ? set->GetPath() : std::string())) {
        if (e.command - kTemplateCommandFirst == checked)
            checkedIndex = static_cast<int>(items.size());
        if (e.theme >= 0 && themes->At(e.theme))
            items.push_back(PictureItem(e.command, *themes->At(e.theme)));
        else
            items.push_back(std::make_unique<CGraphMenuItem>(e.command, e.name.c_str(), nullptr));
    }
    items.push_back(std::make_unique<CGraphMenuItem>(1));
    items.push_back(std::make_unique<CGraphMenuItem>(kTemplateCommandNew, AppResources().LoadUIString(kNewTemplateText), nullptr));
    TrackSkinPopupMenu(owner, x, y, &items, AppResources().GetUIFolder().c_str(), checkedIndex, 1, nullptr);
}

void ShowEdgeMenu(CWnd* owner, int x, int y, int marked)
{
    std::unique_ptr<CPictureEntryArray> edges = LoadIconSet("Edge", false);
    CGraphMenuItemList items;
    for (int i = 0; edges && i < edges->usedCount && i <= kEdgeCommandLast - kEdgeCommandFirst; ++i)
        if (CPictureEntry* e = edges->At(i))
            items.push_back(PictureItem(kEdgeCommandFirst + i, *e));
    if (items.empty())
        return;
    const int checked = marked >= 0 && marked < static_cast<int>(items.size()) ? marked : -1;
    TrackSkinPopupMenu(owner, x, y, &items, AppResources().GetUIFolder().c_str(), checked, 1, nullptr);
}
