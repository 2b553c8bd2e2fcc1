#pragma once

// What the name entry dialogs need of the media library and the main frame, which lie above this
// floor: the library browser's batch rename of the selected media, the tag table's name search,
// the field roles, and where the frame's navigation pane is. The application registers one
// provider at start-up; without one the dialogs find no tag table, no list and no pane.

#include "Platform/base/WinTypes.h"

// The renaming of the selected media files of a media item list.
class IBatchRenamer
{
public:
    // Renames every selected file: its folder, the text before the marker, the counter (start,
    // then one more per file, with at least `digits` digits), the text after it, and the file's
    // own extension; without the marker the text and the extension (one file only). Every new path
    // is checked before any file moves. With alsoSetTitle each item's title becomes its new name.
    // 1 when every file got its new name; 0 otherwise (after its own message).
    virtual int BatchRename(const char* text, char marker, int start, int digits, int alsoSetTitle) = 0;
    // How many files BatchRename would rename now: the selected ones.
    virtual int RenameCount() const = 0;

protected:
    ~IBatchRenamer() = default;
};

class INameEntryServices
{
public:
    // The tag table's search for a name among a field's tags below a parent (-1: anywhere),
    // ignoring case: the tag, or a value whose low 16 bits are all ones when there is none.
    virtual int FindTag(int field, const char* name, int parentTag) const = 0;
    // The user field that plays the event's role in the field-role table.
    virtual int EventField() const = 0;
    // The media item list of the main frame's right pane, or null.
    virtual IBatchRenamer* RightPaneList() = 0;
    // The screen rectangle of the main frame's left navigation pane; false when there is none.
    virtual bool NavigationPaneRect(RECT* rect) const = 0;

protected:
    ~INameEntryServices() = default;
};

// The provider the dialogs use (null: none). UI thread only.
void SetNameEntryServices(INameEntryServices* services);
INameEntryServices* GetNameEntryServices();
