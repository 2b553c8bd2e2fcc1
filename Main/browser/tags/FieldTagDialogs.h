#pragma once

// The tag panel's name dialogs (templates 2106 and 2101 of the language module): a new user field
// with its first tag, and a new tag with its parent, a tag's new name and parent, or a field's new
// name. They only collect and check names; the tag panel makes the changes.

#include "Main/ui/dialogs/BaseDialog.h"

#include <string>
#include <vector>

class CTagTable;

constexpr UINT IDD_NEW_FIELD = 2106;
constexpr UINT IDD_TAG_EDITOR = 2101;

class CNewFieldDlg : public CBaseDialog
{
public:
    CNewFieldDlg(CWnd* parent, const CTagTable* tags);

    std::string fieldName;
    std::string firstTagName;

    // The check of OK: 0 when the names are taken, else the text number of the complaint.
    static unsigned CheckNames(const CTagTable* tags, std::string& field, std::string& tag);

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    const CTagTable* m_tags;
};

class CTagEditorDlg : public CBaseDialog
{
public:
    CTagEditorDlg(CWnd* parent, const CTagTable* tags);

    // The field and the tag being edited (-1 or 0xFFFF for a new tag); tagMode 1 a tag, 0 a field.
    void Setup(int field, int tag, int tagMode);
    const std::string& GetName() const { return m_name; }

    int proposedParent = -1;
    // The parent list's choice: a tag, or -1 for the field itself.
    int chosenParent = -1;

    // The parent list for the field: (name, data) in order, and the index to select.
    struct ParentEntry
    {
        std::string name;
        int data;
    };
    std::vector<ParentEntry> ParentList(int* selected) const;
    // The text proposed in the name edit.
    std::string ProposedName() const;
    // The check of OK: 0 when the name is taken, else the text number of the complaint.
    unsigned CheckName(std::string& name) const;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

private:
    bool IsNewTag() const { return m_tag < 0 || (m_tag & 0xFFFF) == 0xFFFF; }

    const CTagTable* m_tags;
    int m_tagMode = 1;
    int m_field = -1;
    int m_tag = -1;
    std::string m_name;
};
