/*
 * Turns the chosen names into a list of strings and passes them one after another to a callback,
 * under a progress window that can end the run.
 */
#include "Main/sequence/slideshow/MusicImport.h"

#include "Main/ui/dialogs/ProgressWindow.h"
#include "Platform/ui/windows/Wnd.h"

#include <vector>

namespace {

constexpr unsigned kImportProgressText = 14140;

} // namespace

void ImportMusicFiles(HWND__* owner, const CStringArray& chosen, const std::function<void(const std::string&)>& add)
{
    std::vector<std::string> paths;
    for (int i = 0; i < chosen.usedCount; ++i)
        if (chosen.slots[i])
            paths.emplace_back(chosen.slots[i]);
    if (CWnd* window = CWnd::FromHandle(owner))
        window->UpdateWindow();
    CProgressWindow progress(owner);
    progress.SetTextId(static_cast<int>(kImportProgressText), 0);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // The position is set before the file is handled, so three files count 1, 2, 3 of 3.
        if (!progress.SetPos(static_cast<std::uint32_t>(i + 1), static_cast<std::uint32_t>(paths.size())))
            break;
        add(paths[i]);
    }
}
