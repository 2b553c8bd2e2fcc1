#pragma once

// A check list of the media fields (template 5103 of the language module) with a limit on how many
// may be ticked: the caller's caption lines are ticked first, then the user fields and the built-in
// ones a caption may show. OK refills the caller's lines, one fresh line per ticked field in row
// order; more than the limit asks whether to keep the first ones.

#include "Main/ui/controls/GraphList.h"
#include "Main/ui/dialogs/BaseDialog.h"

#include <memory>
#include <string>
#include <vector>

struct CThumbFieldLayout;
class CTagTable;

constexpr UINT IDD_FIELD_CHOICE = 5103;
constexpr UINT kFieldChoiceListId = 5207;

using CFieldLines = std::vector<std::unique_ptr<CThumbFieldLayout>>;

class CFieldChoiceDlg : public CBaseDialog
{
public:
    // The fields are named from the tag table (the library's when null).
    CFieldChoiceDlg(CWnd* parent, int maximum, CFieldLines* lines, CTagTable* tags = nullptr);
    ~CFieldChoiceDlg() override;

    // Ticks or clears the row of a field (tests, and a caller that presets a choice).
    void TickField(int fieldId, bool tick);
    // The rows as shown: "[x] name" or "[ ] name" (tests).
    std::vector<std::string> Rows() const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void AddRow(int field, bool checked);

    int m_maximum;
    CFieldLines* m_lines;
    CTagTable* m_tags;
    CGraphList m_list;
};
