#pragma once

// The album and print templates of one template file (VuzaRud.cfg in the library's configuration
// folder, an INI file): its "Default" section says how many templates it holds, which one is in use
// and where the user's own templates begin; each "Template%d" section is one template. The media
// library makes, loads, hands out and frees the one set of a run; the nodes of its tree keep the
// index of their template. UI thread only.

#include "Main/pages/AlbumTemplate.h"

#include <memory>
#include <string>
#include <vector>

class CAlbumTemplateSet
{
public:
    // An empty set for the file (none for null); Load reads it.
    explicit CAlbumTemplateSet(const char* path);
    ~CAlbumTemplateSet();
    CAlbumTemplateSet(const CAlbumTemplateSet&) = delete;
    CAlbumTemplateSet& operator=(const CAlbumTemplateSet&) = delete;

    // Reads the "Default" keys and every template; a missing file or key gives its default.
    // Answers 1.
    int Load();
    // Forgets what was read and loads again: what Load answers.
    int Reload();
    // A new template for a printed page of that size (the print variant of its shape, the set's
    // own current template for a square page); the caller owns it.
    std::unique_ptr<CAlbumTemplate> GetPrintTemplate(int width, int height);

    const std::string& GetPath() const { return m_path; }
    int GetCount() const { return static_cast<int>(templates.size()); }
    // Null outside the set.
    CAlbumTemplate* GetAt(int index) const;

    // Number of templates ("TemplateNumber", default 0).
    int templateNumber = 0;
    // The template in use ("CurrentTemplate", default 0).
    int currentTemplate = 0;
    // The first user template ("UserDefineStart"; absent or -1 means none: the template number).
    int userDefineStart = 0;
    std::vector<std::unique_ptr<CAlbumTemplate>> templates;

private:
    std::string m_path;
};

// Template n read afresh from the set's file (its TemplateNumber re-read first); null for a null
// set or n not below the count. The caller owns it.
std::unique_ptr<CAlbumTemplate> LoadAlbumTemplate(CAlbumTemplateSet* set, int n);
