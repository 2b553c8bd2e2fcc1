#pragma once

// Icon sets: the picture entries of a thumbnail file "<program folder>/Icons<n>/<set name>.tlb" of
// the language number n, in file order or arranged by their stored indexes.

#include "Main/core/util/PointerArray.h"
#include "Main/mediafiles/PictureEntry.h"

#include <memory>

using CPictureEntryArray = CPointerArray<CPictureEntry>;

// A by-slot set places an entry at its stored index; indexes from 0 to this bound are kept, so the
// set's size never follows a number in the file.
constexpr int kMaxIconSlot = 4095;

// The set's entries up to the first one without a picture (an empty array for a missing file). A
// set whose first two entries carry the same stored index keeps file order; otherwise it is
// arranged by stored index: at its index (bySlot, with empty slots between) or in ascending order
// without gaps. The caller owns the array (an owning one).
std::unique_ptr<CPictureEntryArray> LoadIconSet(const char* setName, bool bySlot);
// Loads from the given file path (without ".tlb") instead of the program folder's set.
std::unique_ptr<CPictureEntryArray> LoadIconSetFile(const char* storePath, bool bySlot);

// Both move the entries of `entries` into a new owning array (capacity the live count n), leaving
// behind those that do not fit: Compact keeps the stored indexes 0 to n - 1 in ascending order
// without gaps (equal indexes in slot order); by slot keeps 0 to kMaxIconSlot at their index, and of
// two entries with one index the later one.
std::unique_ptr<CPictureEntryArray> ArrangeByStoredIndexCompact(CPictureEntryArray& entries);
std::unique_ptr<CPictureEntryArray> ArrangeByStoredIndex(CPictureEntryArray& entries);
