#include "Main/publish/output/SizeSettingsPanes.h"

#include "Main/core/util/MyError.h"
#include "Main/ui/controls/GraphList.h"
#include "Platform/ui/controls/ScrollBars.h"

namespace {

const SkinControlDesc kBatchControls[] = {
    {"Batch", eLayoutGroup, 0, 0},
    {"SizeListRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

const SkinControlDesc kEmailControls[] = {
    {"EMail", eLayoutGroup, 0, 0},
    {"SizeListRect", eLayoutRect, 0, 0},
    {"", 0, 0, 0},
};

// The face of the workspace's left column.
constexpr COLORREF kFace = RGB(226, 231, 237);
constexpr COLORREF kInk = RGB(59, 104, 153);
constexpr UINT kSizeListId = 1001;

} // namespace

CSizeSettingsPane::CSizeSettingsPane(const char* layoutName, const SkinControlDesc* controls, bool listRequired,
                                     std::vector<std::string> rows, bool checkBoxes)
    : CGraphPanel(layoutName, controls), m_listRequired(listRequired), m_rows(std::move(rows)), m_checkBoxes(checkBoxes)
{
}

CSizeSettingsPane::~CSizeSettingsPane()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

BOOL CSizeSettingsPane::Create(CWnd* parent, const RECT& rect)
{
    return CGraphPanel::Create(parent, (parent ? WS_CHILD : 0) | WS_VISIBLE | WS_CLIPCHILDREN, &rect);
}

int CSizeSettingsPane::OnCreate()
{
    if (CGraphPanel::OnCreate() == -1)
        return -1;
    RECT place{};
    if (!layout.GetRect("SizeListRect", &place)) {
        if (m_listRequired)
            throw EMyUIError();
        return 0;
    }
    m_list = std::make_unique<CGraphList>();
    m_list->SetBkColor(kFace);
    m_list->SetTextColor(kInk);
    if (!m_list->Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LVS_REPORT | LVS_NOCOLUMNHEADER, place, this, kSizeListId)) {
        m_list.reset();
        return -1;
    }
    m_list->InsertColumn("SIZE", 0, place.right - place.left);
    if (m_checkBoxes)
        m_list->SetExtendedStyle(m_list->GetExtendedStyle() | LVS_EX_CHECKBOXES);
    int row = 0;
    for (const std::string& text : m_rows)
        m_list->SetCellText(row++, 0, text.c_str(), nullptr);
    return 0;
}

void CSizeSettingsPane::OnDestroy()
{
    if (m_list && m_list->GetSafeHwnd())
        m_list->DestroyWindow();
    m_list.reset();
    CGraphPanel::OnDestroy();
}

// The sizes the pages' pictures are offered at, as the e-mail's: an empty list left the column blank.
CBatchSettingsPane::CBatchSettingsPane()
    : CSizeSettingsPane("BatchSettings", kBatchControls, true, {"1024x768", "800x600", "640x480"}, false)
{
}

CEmailSettingsPane::CEmailSettingsPane()
    : CSizeSettingsPane("EmailSettings", kEmailControls, false, {"1024x768", "800x600", "640x480"}, true)
{
}
