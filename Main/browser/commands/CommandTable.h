#pragma once

// The look-ups the browser's command tables share: each row of a table has a number `id`, an
// action and an availability, and the table's build fails when two rows share a number
// (HasDistinctIds of ui/commands/MenuCommands.h).

#include "Platform/base/WinTypes.h"

#include <span>
#include <vector>

// The rows' numbers in table order.
template <class Row> std::vector<UINT> CommandTableIds(std::span<const Row> rows)
{
    std::vector<UINT> ids;
    for (const Row& row : rows)
        ids.push_back(row.id);
    return ids;
}

// The row of that number; null when the table has none.
template <class Row> const Row* FindCommandRow(std::span<const Row> rows, UINT id)
{
    for (const Row& row : rows)
        if (row.id == id)
            return &row;
    return nullptr;
}
