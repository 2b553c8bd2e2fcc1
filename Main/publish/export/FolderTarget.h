#pragma once

// Exported media into a folder: files copied under their names (made unique, never written over)
// and pictures saved there as JPEG files of quality 90, always named ".jpg". UI thread only.

#include "Platform/burn/ExportTarget.h"

class CImageBase;

class CFolderTarget : public CExportTarget
{
public:
    // The folder, made with its parents when missing.
    void SetTarget(const std::string& path) override;
    bool CopyFile(const std::string& source, const std::string& name) override;
    // Saves the picture in the folder under the name (the source's file name when empty) with the
    // extension ".jpg"; true when it was written.
    bool SavePicture(CImageBase* picture, const std::string& source, const std::string& name);
    const std::string& Folder() const { return m_folder; }

private:
    std::string m_folder;
};

// The file name with its extension replaced by ".jpg" (added when it has none).
std::string JpegNameOf(const std::string& name);
