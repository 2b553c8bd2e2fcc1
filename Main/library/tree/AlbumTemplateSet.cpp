#include "Main/library/tree/AlbumTemplateSet.h"

#include "Platform/base/Profile.h"

CAlbumTemplateSet::CAlbumTemplateSet(const char* path) : m_path(path ? path : "") {}

CAlbumTemplateSet::~CAlbumTemplateSet() = default;

int CAlbumTemplateSet::Load()
{
    const char* file = m_path.c_str();
    templateNumber = GetPrivateProfileInt("Default", "TemplateNumber", 0, file);
    currentTemplate = GetPrivateProfileInt("Default", "CurrentTemplate", 0, file);
    userDefineStart = GetPrivateProfileInt("Default", "UserDefineStart", -1, file);
    if (userDefineStart == -1)
        userDefineStart = templateNumber;
    return 1;
}

int CAlbumTemplateSet::Reload()
{
    templateNumber = currentTemplate = userDefineStart = 0;
    return Load();
}
