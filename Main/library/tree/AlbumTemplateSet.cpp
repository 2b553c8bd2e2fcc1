/*
 * Loads the templates of one file into memory and makes fresh copies on request. The vector built
 * by Load serves GetAt, while GetPrintTemplate and LoadAlbumTemplate read a template from disk
 * again, so a copy they hand out can be changed without touching the loaded ones.
 */
#include "Main/library/tree/AlbumTemplateSet.h"

#include "Platform/base/Profile.h"

CAlbumTemplateSet::CAlbumTemplateSet(const char* path) : m_path(path ? path : "") {}

CAlbumTemplateSet::~CAlbumTemplateSet() = default;

int CAlbumTemplateSet::Load()
{
    const char* file = m_path.c_str();
    const STemplateCounts counts = ReadTemplateCounts(file);
    templateNumber = counts.templateNumber;
    currentTemplate = counts.currentTemplate;
    // With 12 templates and no user start, the start becomes 12, so no index below the count is
    // taken for a user template.
    userDefineStart = counts.userDefineStart == -1 ? templateNumber : counts.userDefineStart;
    for (int i = 0; i < templateNumber; ++i) {
        auto t = std::make_unique<CAlbumTemplate>();
        if (t->Read(file, i))
            templates.push_back(std::move(t));
    }
    return 1;
}

int CAlbumTemplateSet::Reload()
{
    // Load appends to the vector, so it has to be emptied first or each template would appear
    // twice.
    templates.clear();
    templateNumber = currentTemplate = userDefineStart = 0;
    FlushProfileCache();
    return Load();
}

CAlbumTemplate* CAlbumTemplateSet::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? templates[static_cast<std::size_t>(index)].get() : nullptr;
}

std::unique_ptr<CAlbumTemplate> CAlbumTemplateSet::GetPrintTemplate(int width, int height)
{
    const std::string variant = PrintVariantFile(m_path, width, height);
    if (variant.empty())
        return LoadAlbumTemplate(this, currentTemplate);
    auto t = std::make_unique<CAlbumTemplate>();
    t->Read(variant.c_str(), currentTemplate);
    return t;
}

std::unique_ptr<CAlbumTemplate> LoadAlbumTemplate(CAlbumTemplateSet* set, int n)
{
    if (!set)
        return nullptr;
    // The new count is stored in the set itself, while the templates already loaded stay as they
    // are.
    set->templateNumber = GetPrivateProfileInt("Default", "TemplateNumber", 0, set->GetPath().c_str());
    if (n < 0 || n >= set->templateNumber)
        return nullptr;
    auto t = std::make_unique<CAlbumTemplate>();
    t->Read(set->GetPath().c_str(), n);
    return t;
}
