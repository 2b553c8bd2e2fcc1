#pragma once

// Makes or changes one of the three user album templates: its name, background picture, pictures
// per page (1-9), up to three caption fields and the edge of every picture. OK saves it into the
// library's template file as a user template, reloads the set, makes it current and gives the tree
// node its edge (template 5200 of the language module). UI thread only.

#include "Main/publish/album/ColourSwatchButton.h"
#include "Main/ui/dialogs/BaseDialog.h"
#include "Platform/ui/controls/ComboBox.h"
#include "Platform/ui/controls/ListCtrl.h"

#include <array>
#include <memory>
#include <cstdint>
#include <string>
#include <vector>

class CAlbumTemplateSet;
class CGraphPicture;

constexpr UINT IDD_ART_ALBUM_TEMPLATE = 5200;
// A new template's edge colour, 0x00RRGGBB: blue.
constexpr std::uint32_t kDefaultEdgeColour = 0x0000FF;

class CArtAlbumTemplateDlg : public CBaseDialog
{
public:
    // The set is the library's (the program's library when null).
    explicit CArtAlbumTemplateDlg(CWnd* parent, CAlbumTemplateSet* set = nullptr);
    ~CArtAlbumTemplateDlg() override;

    // The index the template was saved at, -1 before OK.
    int SavedIndex() const { return m_savedIndex; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void OnPaint() override;

private:
    void FillNameBox();
    void ChooseEntry(int entry);
    void FillFields(const std::vector<int>& ticked);
    void UpdateEdgeControls();
    std::vector<int> TickedFields() const;
    void ShowEdgeColour();
    void ChooseEdgeColour();
    void ShowBackground();

    CAlbumTemplateSet* m_set;
    CComboBox m_names;
    CComboBox m_edges;
    CListCtrl m_fields;
    CColourSwatchButton m_colourButton;
    int m_start = -1;
    int m_count = 0;
    int m_entry = 0;
    int m_firstEdge = 0; // the edge number of the edge combo's first entry
    std::string m_background;
    std::uint32_t m_edgeColour = kDefaultEdgeColour; // 0x00RRGGBB, as the placed items keep it
    std::unique_ptr<CGraphPicture> m_preview; // the background picture, in the place of 5216
    std::array<COLORREF, 16> m_customColours;
    int m_savedIndex = -1;
};
