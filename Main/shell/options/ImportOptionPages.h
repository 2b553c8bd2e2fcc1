#pragma once

// The pages of the options sheet's import form, three of which also serve in the first-launch
// wizard: size limits below which media are not imported, the file types imported, face detection
// during imports, and the metadata recorded. UI thread only.

#include "Main/shell/options/OptionPages.h"

constexpr UINT IDD_IMPORT_LIMIT_OPTIONS = 1117;
constexpr UINT IDD_FILE_TYPE_OPTIONS = 1104;
constexpr UINT IDD_IMPORT_AUTO_TAG = 1120;
constexpr UINT IDD_METADATA_OPTIONS = 1105;

// The least picture width and height, video width and height and music length imported.
class CImportLimitOptionPage : public COptionPage
{
public:
    CImportLimitOptionPage() : COptionPage(IDD_IMPORT_LIMIT_OPTIONS) {}

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The picture and the video and audio types imported (bits of SupportImageFileType and
// SupportAVFileType; the WMA box stands for both audio bits).
class CFileTypeOptionPage : public COptionPage
{
public:
    CFileTypeOptionPage() : COptionPage(IDD_FILE_TYPE_OPTIONS) {}

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// Whether imports look for faces: the application options' DetectFaceWhileImport, changed at once.
class CImportAutoTagDlg : public CPropertyPage
{
public:
    CImportAutoTagDlg() : CPropertyPage(IDD_IMPORT_AUTO_TAG) {}

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};

// The metadata recorded at import (bits of MetaData).
class CMetaDataOptionPage : public COptionPage
{
public:
    CMetaDataOptionPage() : COptionPage(IDD_METADATA_OPTIONS) {}

protected:
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
};
