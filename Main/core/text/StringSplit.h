#pragma once

// Splitting texts into owning arrays of heap strings (malloc'd; the array frees them). The caller
// owns the array.

#include "Main/core/util/PointerArray.h"

#include <cstdlib>
#include <memory>

struct SFreeString
{
    void operator()(char* text) const { std::free(text); }
};

using CStringArray = CPointerArray<char, SFreeString>;

// Every piece between separators, empty pieces included; the piece after the last separator is
// always added, so the array holds at least one item. Capacity 8, growth 6. A null text splits
// like an empty one. Null only when memory runs out.
std::unique_ptr<CStringArray> SplitString(const char* text, char separator);

// The names a file dialog or the command line hands over. With a double quote in the text, every
// pair of quotes gives the text between them (possibly empty); text outside the pairs and an
// unpaired last quote are ignored. Otherwise the words between spaces that are longer than 3
// characters. Null only when memory runs out.
std::unique_ptr<CStringArray> SplitQuotedNames(const char* text);
