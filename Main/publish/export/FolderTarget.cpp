#include "Main/publish/export/FolderTarget.h"

#include "Main/core/codecs/JpegCodec.h"
#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"

namespace {

constexpr int kJpegQuality = 90;

} // namespace

std::string JpegNameOf(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return (hasExtension ? name.substr(0, dot) : name) + ".jpg";
}

void CFolderTarget::SetTarget(const std::string& path)
{
    m_folder = path;
    while (m_folder.size() > 1 && m_folder.back() == '/')
        m_folder.pop_back();
    if (!m_folder.empty() && !IsFolder(m_folder.c_str()))
        CreateFolderChain(m_folder);
}

bool CFolderTarget::CopyFile(const std::string& source, const std::string& name)
{
    return !CopyInto(m_folder, source, name).empty();
}

bool CFolderTarget::SavePicture(CImageBase* picture, const std::string& source, const std::string& name)
{
    m_lastPath.clear();
    if (!picture || m_folder.empty())
        return false;
    const std::size_t slash = source.rfind('/');
    const std::string relative =
        FitExportName(JpegNameOf(name.empty() ? (slash == std::string::npos ? source : source.substr(slash + 1)) : name));
    const std::string target = UniqueExportPath(m_folder + "/" + relative);
    if (!CreateFolderChain(target.substr(0, target.rfind('/'))))
        return false;
    // Written beside the target first: a picture that fails leaves no half-written file.
    std::string temporary;
    if (!CreateTempFileBeside(target.c_str(), &temporary))
        return false;
    if (SaveJpeg(picture, temporary.c_str(), kJpegQuality) != 1 || !MoveFileTo(temporary.c_str(), target.c_str())) {
        DeleteFileAt(temporary.c_str());
        return false;
    }
    m_lastPath = target;
    return true;
}
