#pragma once

// Dialog templates: a dialog's caption, size, font and controls, in dialog units, as the language
// module holds them. A template is a section of the module file (see LanguageModule.h):
//
//   [Dialog 2112]
//   caption = Remove Media
//   size = 236, 96                  width and height of the client area in dialog units
//   position = 0, 0                 optional; where the dialog stands without "center"
//   font = 8, MS Shell Dlg          points and face; the face's size makes the dialog units
//   style = caption sysmenu center  words: popup (no frame), caption, sysmenu, center, visible,
//                                   child (an area inside another window, such as the extra
//                                   column of a file dialog)
//   # the controls, in tab order: kind = id, x, y, width, height [, "text"] [, flag words]
//   text = 2247, 7, 7, 222, 30, "The selected media will be removed from the library."
//   checkbox = 2276, 7, 42, 222, 10, "Also delete the files from the disk", group
//   defbutton = 1, 125, 74, 50, 14, "OK", group
//   button = 2, 179, 74, 50, 14, "Cancel"
//
// Control kinds: text, ctext, rtext (labels), group (a group box), button, defbutton (the button
// Enter presses), checkbox, radio, edit, combo, list (a report list), custom (a place for a control
// the dialog makes itself). Flag words, space-separated: group (starts a group of controls),
// tabstop, notabstop, disabled, hidden, border; for edits number, multiline, readonly, password,
// right, center; for combos dropdown, dropdownlist, ownerdraw, ownerdrawvariable; for lists
// checkboxes, singlesel, showselalways; for labels noprefix. Texts are in double quotes with the
// escapes \n, \t, \\ and \". Ids are 0-65535, coordinates and sizes -32768-32767 dialog units.

#include "Platform/base/WinTypes.h"
#include "Platform/ui/resources/WindowStyles.h"

#include <string>
#include <string_view>
#include <vector>

enum class eDialogItemKind
{
    Text,
    CenterText,
    RightText,
    GroupBox,
    Button,
    DefButton,
    CheckBox,
    Radio,
    Edit,
    Combo,
    List,
    Custom,
};

struct SDialogItem
{
    eDialogItemKind kind = eDialogItemKind::Text;
    UINT id = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units
    std::string text;
    DWORD style = 0;         // window and control style bits, WS_VISIBLE unless hidden
    DWORD extendedStyle = 0; // LVS_EX_ bits of lists
};

struct SDialogTemplate
{
    UINT id = 0;
    std::string caption;
    DWORD style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int pointSize = 8;
    std::string face = "MS Shell Dlg";
    std::vector<SDialogItem> items;

    const SDialogItem* FindItem(UINT itemId) const;
};

// A template with the defaults of a section that has no lines yet.
SDialogTemplate MakeDialogTemplate(UINT id);
// Reads one "key = value" line of a template section into the template; false with the reason
// when the key is unknown or the value does not fit it.
bool ReadDialogTemplateLine(SDialogTemplate& dialog, std::string_view key, std::string_view value,
                            std::string* error);
