/*
 * Both splitters walk a shrinking view over the caller's text and pass each piece to Add, which
 * stores a terminated copy in the array. If Add fails, the split returns null and the unique_ptr
 * releases the array built so far.
 */
#include "Main/core/text/StringSplit.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int kInitialCapacity = 8; // grows by 6

bool Add(CStringArray& array, std::string_view piece)
{
    char* copy = static_cast<char*>(std::malloc(piece.size() + 1));
    if (!copy)
        return false;
    if (!piece.empty())
        std::memcpy(copy, piece.data(), piece.size());
    copy[piece.size()] = '\0';
    // A negative answer means the array did not take the copy, so it must be freed here.
    if (array.Put(copy) < 0) {
        std::free(copy);
        return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CStringArray> SplitString(const char* text, char separator)
{
    auto array = std::make_unique<CStringArray>(kInitialCapacity, true);
    std::string_view rest = text ? text : "";
    for (;;) {
        size_t cut = rest.find(separator);
        // Without a further separator, cut is npos and substr takes the whole rest. Split at
        // commas, "a,,b" gives "a", "" and "b".
        if (!Add(*array, rest.substr(0, cut)))
            return nullptr;
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return array;
}

std::unique_ptr<CStringArray> SplitQuotedNames(const char* text)
{
    auto array = std::make_unique<CStringArray>(kInitialCapacity, true);
    std::string_view rest = text ? text : "";
    // A single quote is enough to choose this branch, so a text with one unpaired quote yields an
    // empty array.
    if (rest.find('"') != std::string_view::npos) {
        for (;;) {
            size_t open = rest.find('"');
            if (open == std::string_view::npos)
                break;
            size_t close = rest.find('"', open + 1);
            if (close == std::string_view::npos)
                break;
            if (!Add(*array, rest.substr(open + 1, close - open - 1)))
                return nullptr;
            rest.remove_prefix(close + 1);
        }
        return array;
    }
    for (;;) {
        size_t cut = rest.find(' ');
        std::string_view word = rest.substr(0, cut);
        // The length test also drops the empty words that repeated spaces produce.
        if (word.size() > 3 && !Add(*array, word))
            return nullptr;
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 1);
    }
    return array;
}
