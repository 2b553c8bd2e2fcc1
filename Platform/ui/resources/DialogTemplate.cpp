/*
 * Turns the lines of a dialog section into an SDialogTemplate, one key and value per call. The
 * caller starts from MakeDialogTemplate and passes that template to each ReadDialogTemplateLine
 * call, which sets a property of the dialog or appends a control through ReadControl. A control
 * gets the style of its kind from BaseStyle, and ApplyFlag then alters it word by word. Values are
 * checked before they are stored, so a refused line leaves the template as it was.
 */
#include "Platform/ui/resources/DialogTemplate.h"

#include "Platform/base/WinMessages.h"
#include "Platform/ui/resources/TemplateLine.h"
#include "Platform/ui/resources/WindowStyles.h"


namespace {

using namespace TemplateLine;

bool Fail(std::string* error, std::string reason)
{
    if (error)
        *error = std::move(reason);
    return false;
}

struct KindName
{
    const char* name;
    eDialogItemKind kind;
};

constexpr KindName kKinds[] = {
    {"text", eDialogItemKind::Text},        {"ctext", eDialogItemKind::CenterText}, {"rtext", eDialogItemKind::RightText},
    {"group", eDialogItemKind::GroupBox},   {"button", eDialogItemKind::Button},    {"defbutton", eDialogItemKind::DefButton},
    {"checkbox", eDialogItemKind::CheckBox}, {"radio", eDialogItemKind::Radio},      {"edit", eDialogItemKind::Edit},
    {"combo", eDialogItemKind::Combo},      {"list", eDialogItemKind::List},        {"custom", eDialogItemKind::Custom},
};

// The style a kind starts from.
DWORD BaseStyle(eDialogItemKind kind)
{
    const DWORD child = WS_CHILD | WS_VISIBLE;
    // The kinds a user can move to with Tab start with WS_TABSTOP; labels, group boxes and custom
    // places do not, and need the word "tabstop" for it.
    switch (kind) {
    case eDialogItemKind::Text: return child | SS_LEFT;
    case eDialogItemKind::CenterText: return child | SS_CENTER;
    case eDialogItemKind::RightText: return child | SS_RIGHT;
    case eDialogItemKind::GroupBox: return child | BS_GROUPBOX;
    case eDialogItemKind::Button: return child | WS_TABSTOP | BS_PUSHBUTTON;
    case eDialogItemKind::DefButton: return child | WS_TABSTOP | BS_DEFPUSHBUTTON;
    case eDialogItemKind::CheckBox: return child | WS_TABSTOP | BS_AUTOCHECKBOX;
    case eDialogItemKind::Radio: return child | WS_TABSTOP | BS_AUTORADIOBUTTON;
    case eDialogItemKind::Edit: return child | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
    case eDialogItemKind::Combo: return child | WS_TABSTOP | CBS_DROPDOWNLIST;
    case eDialogItemKind::List: return child | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER;
    case eDialogItemKind::Custom: return child;
    }
    return child;
}

// Changes the style by one flag word and answers false for a word the kind does not take. The kind
// has to be tested because the bits overlap: 0x0004 is ES_MULTILINE for an edit but LVS_SINGLESEL
// for a list. Words apply in the order written, so "notabstop tabstop" ends with the tab stop set.
bool ApplyFlag(SDialogItem& item, std::string_view word)
{
    const auto kind = item.kind;
    const bool edit = kind == eDialogItemKind::Edit, combo = kind == eDialogItemKind::Combo,
               list = kind == eDialogItemKind::List;
    const bool label = kind == eDialogItemKind::Text || kind == eDialogItemKind::CenterText ||
                       kind == eDialogItemKind::RightText;
    // For the combo words below, the drop-down form is a value in the low two bits, not a flag of
    // its own, so those bits are cleared first. A combo starts with CBS_DROPDOWNLIST, 3; or-ing in
    // CBS_DROPDOWN, 2, would leave 3, while clearing first gives 2.
    if (word == "group")
        item.style |= WS_GROUP;
    else if (word == "tabstop")
        item.style |= WS_TABSTOP;
    else if (word == "notabstop")
        item.style &= ~WS_TABSTOP;
    else if (word == "disabled")
        item.style |= WS_DISABLED;
    else if (word == "hidden")
        item.style &= ~WS_VISIBLE;
    else if (word == "border")
        item.style |= WS_BORDER;
    else if (edit && word == "number")
        item.style |= ES_NUMBER;
    else if (edit && word == "multiline")
        item.style = (item.style | ES_MULTILINE) & ~ES_AUTOHSCROLL;
    else if (edit && word == "readonly")
        item.style |= ES_READONLY;
    else if (edit && word == "password")
        item.style |= ES_PASSWORD;
    else if (edit && word == "right")
        item.style |= ES_RIGHT;
    else if (edit && word == "center")
        item.style |= ES_CENTER;
    else if (combo && word == "dropdown")
        item.style = (item.style & ~3u) | CBS_DROPDOWN;
    else if (combo && word == "dropdownlist")
        item.style = (item.style & ~3u) | CBS_DROPDOWNLIST;
    else if (combo && word == "ownerdraw")
        item.style |= CBS_OWNERDRAWFIXED;
    else if (combo && word == "ownerdrawvariable")
        item.style |= CBS_OWNERDRAWVARIABLE;
    else if (list && word == "checkboxes")
        item.extendedStyle |= LVS_EX_CHECKBOXES;
    else if (list && word == "singlesel")
        item.style |= LVS_SINGLESEL;
    else if (list && word == "showselalways")
        item.style |= LVS_SHOWSELALWAYS;
    else if (label && word == "noprefix")
        item.style |= SS_NOPREFIX;
    else
        return false;
    return true;
}

// Builds the control in a local item and appends it only after the last field is accepted. In
// 2276, 7, 42, 222, 10, "Also delete", group the id is field 0, the place and size are fields 1 to
// 4, the text is field 5 and the flags are field 6.
bool ReadControl(SDialogTemplate& dialog, eDialogItemKind kind, std::string_view value, std::string* error)
{
    const auto fields = SplitFields(value);
    if (!fields)
        return Fail(error, "a text is not closed");
    if (fields->size() < 5)
        return Fail(error, "expected id, x, y, width, height");
    SDialogItem item;
    item.kind = kind;
    item.style = BaseStyle(kind);
    const auto id = Number((*fields)[0], 0, 0xFFFF);
    if (!id)
        return Fail(error, "the id is not a number 0-65535");
    item.id = static_cast<UINT>(*id);
    // Pointers in field order let one loop check and store all four values: index 0 reads field 1
    // into x, index 3 reads field 4 into cy.
    int* coordinates[4] = {&item.x, &item.y, &item.cx, &item.cy};
    for (int i = 0; i < 4; ++i) {
        const auto v = Number((*fields)[static_cast<size_t>(i) + 1], -32768, 32767);
        if (!v)
            return Fail(error, "a coordinate is not a number -32768-32767");
        *coordinates[i] = *v;
    }
    // The leading quote tells a text from flag words, so the two may come in either order. A later
    // text replaces an earlier one, and an empty field adds nothing.
    for (size_t i = 5; i < fields->size(); ++i) {
        std::string_view field = (*fields)[i];
        if (!field.empty() && field.front() == '"') {
            const auto text = Text(field);
            if (!text)
                return Fail(error, "a text has a bad escape or stray characters");
            item.text = *text;
            continue;
        }
        std::string unknown;
        if (!ForEachWord(field, [&](std::string_view word) {
                if (ApplyFlag(item, word))
                    return true;
                unknown = word;
                return false;
            }))
            return Fail(error, "unknown flag \"" + unknown + "\"");
    }
    dialog.items.push_back(std::move(item));
    return true;
}

} // namespace

// Searches in line order, so the first of several controls with the same id is found. The pointer
// refers into items and must not be kept while more controls are added.
const SDialogItem* SDialogTemplate::FindItem(UINT itemId) const
{
    for (const SDialogItem& item : items)
        if (item.id == itemId)
            return &item;
    return nullptr;
}

SDialogTemplate MakeDialogTemplate(UINT id)
{
    SDialogTemplate dialog;
    dialog.id = id;
    dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_SETFONT;
    return dialog;
}

bool ReadDialogTemplateLine(SDialogTemplate& dialog, std::string_view key, std::string_view value,
                            std::string* error)
{
    key = Trim(key);
    value = Trim(value);
    for (const KindName& k : kKinds)
        if (key == k.name)
            return ReadControl(dialog, k.kind, value, error);
    if (key == "caption") {
        // An unquoted caption is taken as it stands, with commas and backslashes kept; only a
        // quoted one has its escapes undone.
        if (!value.empty() && value.front() == '"') {
            const auto text = Text(value);
            if (!text)
                return Fail(error, "the caption is not a closed text");
            dialog.caption = *text;
        } else {
            dialog.caption = std::string(value);
        }
        return true;
    }
    if (key == "size" || key == "position") {
        const auto fields = SplitFields(value);
        std::optional<int> a, b;
        if (fields && fields->size() == 2) {
            // A size must be at least 1 while a position may be negative: "size = 0, 96" is
            // refused, "position = -5, 0" is accepted.
            a = Number((*fields)[0], key == "size" ? 1 : -32768, 32767);
            b = Number((*fields)[1], key == "size" ? 1 : -32768, 32767);
        }
        if (!a || !b)
            return Fail(error, std::string(key) + " expects two numbers");
        (key == "size" ? dialog.cx : dialog.x) = *a;
        (key == "size" ? dialog.cy : dialog.y) = *b;
        return true;
    }
    if (key == "font") {
        const auto fields = SplitFields(value);
        // No value here also covers a failed split or a wrong field count, so the face is read
        // only when there are two fields.
        const auto points = fields && fields->size() == 2 ? Number((*fields)[0], 1, 72) : std::nullopt;
        if (!points || (*fields)[1].empty())
            return Fail(error, "font expects points (1-72) and a face");
        dialog.pointSize = *points;
        dialog.face = std::string((*fields)[1]);
        return true;
    }
    if (key == "style") {
        // Replaces the default style rather than adding to it: "style = visible" drops the
        // caption, system menu and centering that MakeDialogTemplate set.
        DWORD style = WS_POPUP | DS_SETFONT;
        std::string unknown;
        const bool ok = ForEachWord(value, [&](std::string_view word) {
            if (word == "popup")
                style |= WS_POPUP;
            else if (word == "caption")
                style |= WS_CAPTION;
            else if (word == "sysmenu")
                style |= WS_SYSMENU;
            else if (word == "center")
                style |= DS_CENTER;
            else if (word == "visible")
                style |= WS_VISIBLE;
            else if (word == "child")
                style = (style & ~WS_POPUP) | WS_CHILD;
            else {
                unknown = word;
                return false;
            }
            return true;
        });
        if (!ok)
            return Fail(error, "unknown style \"" + unknown + "\"");
        dialog.style = style;
        return true;
    }
    return Fail(error, "unknown key \"" + std::string(key) + "\"");
}
