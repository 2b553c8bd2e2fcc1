#pragma once

// The template and edge popups of the album views and the template chooser: the "Theme" icon set's
// templates (commands 9600 + i) followed by the user templates (9600 + their index, named by their
// own section), and the "Edge" icon set's edges (6000 + i).

#include <string>
#include <vector>

class CAlbumTemplateSet;
class CWnd;

constexpr int kTemplateCommandFirst = 9600;
constexpr int kTemplateCommandNew = 9999;
constexpr int kEdgeCommandFirst = 6000;
constexpr int kEdgeCommandLast = 6999;

struct STemplateMenuEntry
{
    int command = 0;
    std::string name;
    int theme = -1; // the "Theme" entry whose picture it shows, -1 for none
};

// The entries of the template menu, without the separator and the new-template item: one per theme
// entry (names given), then the user templates of the set's file.
std::vector<STemplateMenuEntry> TemplateMenuEntries(const std::vector<std::string>& themeNames, const std::string& setFile);

// Shows the popups at the screen point for the owner window; the checked entry is marked.
void ShowTemplateMenu(CWnd* owner, int x, int y, const CAlbumTemplateSet* set, int checked);
void ShowEdgeMenu(CWnd* owner, int x, int y, int marked);
