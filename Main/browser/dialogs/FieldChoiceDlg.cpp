#include "Main/browser/dialogs/FieldChoiceDlg.h"

#include "Main/browser/layouts/ThumbLayout.h"
#include "Main/core/resources/AppResources.h"
#include "Main/library/database/PropertyFields.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"
#include "Platform/base/MessageBoxHook.h"
#include "Platform/ui/controls/ListCtrl.h"

#include <algorithm>

namespace {

constexpr int kScrollBarWidth = 18;
constexpr unsigned kTooManyText = 15062;
constexpr unsigned kTooManyText2 = 15063;
constexpr unsigned kColumnText = 15076;

} // namespace

CFieldChoiceDlg::CFieldChoiceDlg(CWnd* parent, int maximum, CFieldLines* lines, CTagTable* tags)
    : CBaseDialog(IDD_FIELD_CHOICE, parent), m_maximum(std::max(maximum, 1)), m_lines(lines),
      m_tags(tags ? tags : (g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr))
{
    BindControl(kFieldChoiceListId, &m_list);
}

CFieldChoiceDlg::~CFieldChoiceDlg() = default;

BOOL CFieldChoiceDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    RECT client{};
    m_list.GetClientRect(&client);
    m_list.InsertColumn(AppResources().LoadUIString(kColumnText), 0, client.right - client.left - kScrollBarWidth);
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_CHECKBOXES);
    std::vector<int> shown;
    if (m_lines)
        for (const auto& line : *m_lines)
            if (line && std::find(shown.begin(), shown.end(), line->fieldId) == shown.end()) {
                shown.push_back(line->fieldId);
                AddRow(line->fieldId, true);
            }
    if (m_tags) {
        auto unlisted = [&shown](int field) { return std::find(shown.begin(), shown.end(), field) == shown.end(); };
        for (int field = 0; field < CTagTable::kMaxFields; ++field)
            if (m_tags->GetField(field) && unlisted(field))
                AddRow(field, false);
        for (int field = kFirstPropertyField; field <= kLastPropertyField; ++field)
            if (m_tags->GetBuiltInField(field) && m_tags->GetFieldFlag08(field) && unlisted(field))
                AddRow(field, false);
    }
    return TRUE;
}

void CFieldChoiceDlg::AddRow(int field, bool checked)
{
    const char* name = m_tags ? m_tags->GetFieldName(field) : nullptr;
    if (!name || !*name)
        return;
    const int row = m_list.GetItemCount();
    m_list.SetCellText(row, 0, name, nullptr);
    m_list.SetItemData(row, field);
    m_list.SetCheck(row, checked ? TRUE : FALSE);
}

void CFieldChoiceDlg::TickField(int fieldId, bool tick)
{
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (static_cast<int>(m_list.GetItemData(row)) == fieldId)
            m_list.SetCheck(row, tick ? TRUE : FALSE);
}

void CFieldChoiceDlg::OnOK()
{
    std::vector<int> ids;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        if (m_list.GetCheck(row))
            ids.push_back(static_cast<int>(m_list.GetItemData(row)));
    if (static_cast<int>(ids.size()) > m_maximum) {
        const std::string question = std::string(AppResources().LoadUIString(kTooManyText)) + " " + std::to_string(m_maximum) +
                                     " " + AppResources().LoadUIString(kTooManyText2);
        if (MessageBoxA(GetSafeHwnd(), question.c_str(), "Tavelor", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
        ids.resize(static_cast<std::size_t>(m_maximum));
    }
    if (m_lines) {
        m_lines->clear();
        for (int id : ids) {
            auto line = std::make_unique<CThumbFieldLayout>();
            line->fieldId = id;
            m_lines->push_back(std::move(line));
        }
    }
    CBaseDialog::OnOK();
}

std::vector<std::string> CFieldChoiceDlg::Rows() const
{
    std::vector<std::string> rows;
    for (int row = 0; row < m_list.GetItemCount(); ++row)
        rows.push_back(std::string(m_list.GetCheck(row) ? "[x] " : "[ ] ") + m_list.GetItemText(row, 0));
    return rows;
}
