#pragma once

// The album and print templates of one template file (VuzaRud.cfg in the library's configuration
// folder, an INI file): its "Default" section says how many templates it holds, which one is in use
// and where the user's own templates begin. The media library makes, loads, hands out and frees the
// one set of a run, with its other settings of that folder; the nodes of its tree keep the index of
// their template. UI thread only.
//
// FIXME: the templates themselves (the "Template%d" sections, their slots, field lines and page
// texts) are read by the publishing subsystem, which is not built yet; the set holds the counts.

#include <string>

class CAlbumTemplateSet
{
public:
    // An empty set for the file (none for null); Load reads it.
    explicit CAlbumTemplateSet(const char* path);
    ~CAlbumTemplateSet();
    CAlbumTemplateSet(const CAlbumTemplateSet&) = delete;
    CAlbumTemplateSet& operator=(const CAlbumTemplateSet&) = delete;

    // Reads the "Default" keys; a missing file or key gives its default. Answers 1.
    int Load();
    // Forgets what was read and loads again: what Load answers.
    int Reload();

    const std::string& GetPath() const { return m_path; }

    // Number of templates ("TemplateNumber", default 0).
    int templateNumber = 0;
    // The template in use ("CurrentTemplate", default 0).
    int currentTemplate = 0;
    // The first user template ("UserDefineStart"; absent or -1 means none: the template number).
    int userDefineStart = 0;

private:
    std::string m_path;
};
