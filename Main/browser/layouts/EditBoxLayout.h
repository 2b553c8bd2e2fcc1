#pragma once

// A tag edit layout (TagEdit.cfg, section TagEdit00): a thumbnail layout whose lines carry the edit
// rows of the tag edit window, with the edit-box keys after the layout keys. UI thread only.

#include "Main/browser/layouts/ThumbLayout.h"

class CTagTable;

class CEditBoxLayout : public CThumbLayout
{
public:
    CEditBoxLayout(const char* file, const char* baseName);
    int Read() override;
    int Write() override;
    void ChangeIndexFreeingBoxes(int newIndex);
    // For a layout without lines: one line with one edit row for every field with flag 0x200,
    // except the event-name field.
    void BuildDefaultRows(const CTagTable* tags);
};
