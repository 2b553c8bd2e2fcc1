#pragma once

// The edits of the name entry dialogs: a file name edit that drops the nine characters a file name
// cannot hold, a name template edit that also takes only one "#", and a number edit that keeps its
// number inside its owner's range.

#include "Main/ui/controls/GraphEdit.h"

// The characters refused in file names, in this order: \ / : * ? " < > |
constexpr char kRefusedFileNameChars[] = "\\/:*?\"<>|";
bool IsRefusedFileNameChar(UINT character);

// Sets the window's text to n in decimal and answers n.
int SetWindowNumber(CWnd* window, int n);

class CFileNameEdit : public CGraphEdit
{
protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;
};

class CNameTemplateEdit : public CGraphEdit
{
protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;
};

// Where a number edit's bounds come from.
class INumberRangeOwner
{
public:
    virtual int Minimum() const = 0;
    virtual int Maximum() const = 0;

protected:
    ~INumberRangeOwner() = default;
};

// After each keystroke and when it loses the focus, a number above the owner's maximum becomes the
// maximum and one below the minimum the minimum. Without an owner the number is left alone.
class CNumberRangeEdit : public CEdit
{
public:
    INumberRangeOwner* owner = nullptr;
    // The length of the text at the last read.
    int textLength = 1;
    // The text's decimal value (0 for no number); also records its length.
    int GetWindowNumber();

protected:
    void OnChar(UINT character, UINT repeat, UINT flags) override;
    void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
    void OnKillFocus(CWnd* next) override;

private:
    void KeepInRange();
};
