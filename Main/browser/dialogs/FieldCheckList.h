#pragma once

// The check list of fields in the collection and layout dialogs: one column of field names, a check
// box in each row, the field's id as the row's data. UI thread only.

#include "Main/ui/controls/GraphList.h"

#include <string>
#include <vector>

class CTagTable;

class CFieldCheckList : public CGraphList
{
public:
    // The name column, as wide as the list without its scroll bar, and the check boxes; once the
    // dialog has made the list's window.
    void PrepareColumn();
    // Appends the field's row under its name in the tag table; nothing for a field without a name.
    void AddField(const CTagTable* tags, int field, bool checked);
    // The rows as shown: "[x] name" or "[ ] name".
    std::vector<std::string> Rows() const;
};
