#pragma once

// What the name entry dialogs ask of the browser: the tag table's names and roles of the library
// and the right pane's media item list, whose selection the rename dialogs rename.

#include "Main/ui/dialogs/NameEntryServices.h"

class CMediaItemList;

class CBrowserNameServices final : public INameEntryServices
{
public:
    explicit CBrowserNameServices(CMediaItemList* list) : m_list(list) {}
    int FindTag(int field, const char* name, int parentTag) const override;
    int EventField() const override;
    IBatchRenamer* RightPaneList() override;
    bool NavigationPaneRect(RECT* rect) const override;

private:
    CMediaItemList* m_list;
};
