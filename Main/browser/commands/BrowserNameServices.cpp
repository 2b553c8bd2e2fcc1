/*
 * Answers the name dialogs from the global library's tag table, the global field roles and the
 * media list it was given.
 */
#include "Main/browser/commands/BrowserNameServices.h"

#include "Main/browser/items/MediaItemList.h"
#include "Main/library/database/FieldRoles.h"
#include "Main/library/database/TagTable.h"
#include "Main/library/manager/MediaLibrary.h"

int CBrowserNameServices::FindTag(int field, const char* name, int parentTag) const
{
    const CTagTable* tags = g_mediaLibrary ? g_mediaLibrary->GetTagTable() : nullptr;
    // Without a library or tag table the answer is 0xFFFF, the same as no tag.
    return tags ? tags->FindTag(field, name, parentTag) : 0xFFFF;
}

int CBrowserNameServices::EventField() const
{
    return g_fieldRoles[kRoleEvent];
}

IBatchRenamer* CBrowserNameServices::RightPaneList() { return m_list; }

bool CBrowserNameServices::NavigationPaneRect(RECT* rect) const
{
    (void)rect;
    return false;
}
