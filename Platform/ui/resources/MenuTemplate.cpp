/*
 * Builds the tree of a menu template from its lines. The stack of open popups, m_open, decides
 * where the next item goes: a popup line pushes on it, an end line pops it, and Current gives the
 * list at its top. A refused line changes neither the tree nor the stack.
 */
#include "Platform/ui/resources/MenuTemplate.h"

#include "Platform/ui/resources/TemplateLine.h"
#include "Platform/ui/resources/WindowStyles.h"

using namespace TemplateLine;

namespace {

bool Fail(std::string* error, const char* reason)
{
    if (error)
        *error = reason;
    return false;
}

} // namespace

std::vector<SMenuTemplateItem>& CMenuTemplateReader::Current()
{
    return m_open.empty() ? m_menu.items : m_open.back()->children;
}

bool CMenuTemplateReader::ReadLine(std::string_view line, std::string* error)
{
    line = Trim(line);
    if (line == "separator") {
        SMenuTemplateItem item;
        item.flags = MF_SEPARATOR;
        Current().push_back(std::move(item));
        return true;
    }
    if (line == "end") {
        if (m_open.empty())
            return Fail(error, "\"end\" without a popup");
        m_open.pop_back();
        return true;
    }
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos)
        return Fail(error, "expected \"popup = text\", \"item = id, text\", \"separator\" or \"end\"");
    const std::string_view key = Trim(line.substr(0, equals));
    const auto fields = SplitFields(line.substr(equals + 1));
    if (!fields)
        return Fail(error, "a menu text has no closing quote");
    SMenuTemplateItem item;
    // Index of the text field: 1 after an item's id, 0 for a popup, which has no id. In item =
    // 57665, "E&xit", grayed the text is field 1 and the flags are field 2, so at + 2 equals the
    // field count of 3.
    size_t at = 0;
    if (key == "item") {
        const auto id = fields->size() >= 2 ? Number((*fields)[0], 1, 0xFFFF) : std::nullopt;
        if (!id)
            return Fail(error, "a menu item needs \"id, text\" with an id of 1-65535");
        item.id = static_cast<UINT>(*id);
        at = 1;
    } else if (key == "popup") {
        item.flags = MF_POPUP;
    } else {
        return Fail(error, "unknown menu line");
    }
    const auto text = at < fields->size() ? Text((*fields)[at]) : std::nullopt;
    if (!text)
        return Fail(error, "a menu text must be in double quotes");
    item.text = *text;
    if (fields->size() > at + 2)
        return Fail(error, "flag words follow the text in one field");
    if (fields->size() == at + 2) {
        const bool known = ForEachWord((*fields)[at + 1], [&](std::string_view word) {
            if (word == "grayed")
                item.flags |= MF_GRAYED | MF_DISABLED;
            else if (word == "checked")
                item.flags |= MF_CHECKED;
            else
                return false;
            return true;
        });
        if (!known)
            return Fail(error, "unknown menu flag word");
    }
    // Nesting is bounded so that building, showing and freeing a menu never recurse deep.
    if ((item.flags & MF_POPUP) && m_open.size() >= kMaxMenuDepth)
        return Fail(error, "popups nest too deep");
    // The list is taken before the popup joins m_open, so the popup lands in its parent and not in
    // itself. The stored pointer stays valid because new items go to the innermost open popup, so
    // no list that holds an open popup grows.
    std::vector<SMenuTemplateItem>& items = Current();
    items.push_back(std::move(item));
    if (items.back().flags & MF_POPUP)
        m_open.push_back(&items.back());
    return true;
}
