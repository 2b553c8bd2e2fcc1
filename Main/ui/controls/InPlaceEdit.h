#pragma once

// The edit of one value box of the library browser's tag edit window: Enter stores the typed value
// through its owner, Escape puts the stored value back, and leaving the box stores a changed value.
// The owner is the tag edit window of the browser, which this floor reaches through
// IInPlaceEditOwner. UI thread only.

#include "Main/ui/controls/GraphEdit.h"

#include <string>

class IInPlaceEditOwner
{
public:
    // Writes the text of the field's box to every selected media.
    virtual void CommitField(int fieldId) = 0;
    // The value the first selected media holds in the field; false when no media is selected.
    virtual bool StoredFieldText(int fieldId, std::string& text) = 0;
    // True while the drop-down list of a box runs.
    virtual bool IsPopupOpen() const = 0;
    // The window that hears WM_COMMAND (field id) when Down opens a box's drop-down list.
    virtual CWnd* OwnerWindow() = 0;

protected:
    ~IInPlaceEditOwner() = default;
};

class CInPlaceEdit : public CGraphEdit
{
public:
    CInPlaceEdit() = default;

    IInPlaceEditOwner* owner = nullptr;
    int fieldId = -1;
    int changed = 0; // typed into since the last commit
    int committing = 0;
    int writing = 0; // the program puts a text into the box: no change of the user's

    // Puts the text into the box as the program's own doing: the box stays as changed as it was
    // (a multi-line box reports a text set by the program as a change, a one-line box does not).
    void ShowText(const char* text);

protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnSetFocus(CWnd* old) override;
    void OnKillFocus(CWnd* next) override;
};
