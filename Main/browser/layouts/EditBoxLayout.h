#pragma once

// A tag edit layout (TagEdit.cfg, sections TagEdit00-03: tags, details, camera, music): a thumbnail
// layout whose lines carry the edit rows of the tag edit window, with the edit-box keys after the
// layout keys. UI thread only.

#include "Main/browser/layouts/ThumbLayout.h"

#include <string>
#include <utility>

class CTagTable;

class CEditBoxLayout : public CThumbLayout
{
public:
    CEditBoxLayout(const char* file, const char* baseName);
    int Read() override;
    int Write() override;
    // Reads the layout of that index; a section the file lacks (a data folder seeded before the
    // layout existed) is read from the seed file when one was given.
    void ChangeIndexFreeingBoxes(int newIndex);
    void SetSeedFile(std::string seed) { m_seedFile = std::move(seed); }
    // For a layout without lines: one line with one edit row for every field with flag 0x200,
    // except the event-name field.
    void BuildDefaultRows(const CTagTable* tags);

private:
    std::string m_seedFile;
};
