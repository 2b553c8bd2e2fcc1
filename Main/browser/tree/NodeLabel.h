#pragma once

// The labels of the media tree's nodes: the tag's name for user fields, dates, ages, picture sizes
// and orientations for built-in fields, with an optional suffix from the node's first media. The
// tree view appends the node's count itself. Texts come from the language module. UI thread only.

#include "Platform/base/TextCodec.h"
#include "Platform/base/WinTypes.h"

#include <string>

class CMediaTree;
class CMediaTreeNode;

// Texts of the labels in the language module.
constexpr unsigned kRootLabelText = 12129;
constexpr unsigned kUnnamedTagText = 12130;

// The node's label into `out` (emptied first). showHidden: hidden media count when the suffix's
// first media is looked for.
void FormatNodeLabel(std::string& out, const CMediaTree& tree, const CMediaTreeNode& node, int showHidden);
// A date (used as it is, without conversion to local time) appended to `out`: numeric "year-month"
// or with the day in the locale's order, else the month's name with or without the day.
void FormatDateLabel(const FILETIME& time, std::string& out, int withDay, int numeric);
// " <event>" for date nodes, " <date taken>" for others, when the node shows suffixes (mode 1).
void AppendFirstMediaSuffix(const CMediaTree& tree, int fieldId, int suffixMode, std::string& out, int mediaIndex);
// "label(count)" within the tree's 260-byte item texts: the label is cut so the count stays.
std::string NodeItemText(const std::string& label, int count);
