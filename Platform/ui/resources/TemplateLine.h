#pragma once

// The pieces of a template line of the language module (dialogs, menus): trimming, fields split at
// commas outside quoted texts, numbers in a range, quoted texts with the escapes \n, \t, \\ and \",
// and blank-separated words.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TemplateLine {

std::string_view Trim(std::string_view s);
// Comma-separated fields, each trimmed; commas inside a quoted text do not separate. Empty on an
// open quote.
std::optional<std::vector<std::string_view>> SplitFields(std::string_view value);
// A whole decimal number within [low, high].
std::optional<int> Number(std::string_view s, int low, int high);
// A field that is one quoted text, with its escapes undone.
std::optional<std::string> Text(std::string_view s);
// Calls f for each blank-separated word until it answers false; answers whether all were taken.
bool ForEachWord(std::string_view s, const std::function<bool(std::string_view)>& f);

} // namespace TemplateLine
