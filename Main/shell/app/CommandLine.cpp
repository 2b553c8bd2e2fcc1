#include "Main/shell/app/CommandLine.h"

#include "Main/core/util/AppMessages.h"
#include "Main/shell/app/MediaApp.h"
#include "Platform/base/DriveType.h"
#include "Platform/ui/windows/Wnd.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

namespace {

ICommandLineTarget* g_target = nullptr;

char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The position of the first occurrence of the word, ASCII case ignored, or npos.
std::size_t FindNoCase(std::string_view text, std::string_view word, std::size_t from = 0)
{
    if (word.empty() || text.size() < word.size())
        return std::string_view::npos;
    for (std::size_t i = from; i + word.size() <= text.size(); ++i) {
        std::size_t k = 0;
        while (k < word.size() && Lower(text[i + k]) == Lower(word[k]))
            ++k;
        if (k == word.size())
            return i;
    }
    return std::string_view::npos;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && FindNoCase(a, b) == 0;
}

char* HeapCopy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

void PostPath(HWND frame, UINT message, const std::string& path, LPARAM kind)
{
    char* copy = HeapCopy(path);
    if (copy && !::PostMessage(frame, message, reinterpret_cast<WPARAM>(copy), kind))
        std::free(copy);
}

} // namespace

int ICommandLineTarget::ImportPathKind(const char* path)
{
    if (IsRemovableDrive(path))
        return 4;
    return GetDriveTypeA(path) == DRIVE_CDROM ? 5 : 0;
}

void CFrameCommandTarget::ImportFromDrive(const std::string& root)
{
    PostPath(m_frame, UM_IMPORT_FROM_PATH, root, kImportFromRemovableDrive);
}

void CFrameCommandTarget::ImportDisc(const std::string& path)
{
    PostPath(m_frame, UM_IMPORT_DISC, path, 0);
}

void CFrameCommandTarget::SwitchLibrary(const std::string& mediaTablePath)
{
    if (m_switchLibrary)
        m_switchLibrary(mediaTablePath);
}

void CFrameCommandTarget::OpenProjectFile(const std::string& path)
{
    PostPath(m_frame, UM_OPEN_PROJECT_FILE, path, 0);
}

void CFrameCommandTarget::ImportFiles(std::unique_ptr<CStringArray> names)
{
    if (::PostMessage(m_frame, UM_IMPORT_FILES, reinterpret_cast<WPARAM>(names.get()), 0))
        names.release();
}

void SetCommandLineTarget(ICommandLineTarget* target)
{
    g_target = target;
}

ICommandLineTarget* GetCommandLineTarget()
{
    return g_target;
}

std::string JoinCommandLine(int argc, const char* const* argv)
{
    std::string line;
    std::string_view previous;
    for (int i = 1; i < argc && argv && argv[i]; ++i) {
        std::string_view argument = argv[i];
        std::string word;
        if (!argument.empty() && argument[0] == '-' && !EqualsNoCase(previous, "-i"))
            word = argument;
        else if (EqualsNoCase(previous, "-Language") || argument == "Uninstall")
            word = argument;
        else if (argument.find('"') != std::string_view::npos)
            continue;
        else {
            // The running instance may have another current folder than this start.
            std::error_code error;
            std::filesystem::path path = std::filesystem::absolute(std::filesystem::path(argument), error);
            word = "\"" + (error ? std::string(argument) : path.lexically_normal().string()) + "\"";
        }
        if (!line.empty())
            line += ' ';
        line += word;
        previous = argument;
    }
    return line;
}

int FindFileArgument(const char* line, const char* extension, std::string& out)
{
    if (!line || !extension || !*extension)
        return 0;
    std::string_view text = line;
    const std::size_t length = std::strlen(extension);
    for (std::size_t found = FindNoCase(text, extension); found != std::string_view::npos;
         found = FindNoCase(text, extension, found + 1)) {
        // The extension must end the path: a folder named "trip.hmd-photos" holds no library.
        const std::size_t end = found + length;
        if (end < text.size() && text[end] != '"' && text[end] != ' ')
            continue;
        // Walks back from the extension; a blank ends the path only before the "/" that starts it,
        // so an unquoted path keeps the blanks inside its folder names.
        std::size_t start = found;
        while (start > 0) {
            char c = text[start - 1];
            if (c == '"')
                break;
            if (c == ' ' && text[start] == '/')
                break;
            --start;
        }
        std::string path(text.substr(start, end - start));
        // A folder whose name ends so is imported as any folder is.
        std::error_code error;
        if (std::filesystem::is_directory(path, error))
            continue;
        out = std::move(path);
        return 1;
    }
    return 0;
}

int IsRemovableDrive(const char* path)
{
    if (!path || !*path)
        return 0;
    std::string root = path;
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    // The floppy drives the system ruled out by letter.
    if (EqualsNoCase(root, "A:\\") || EqualsNoCase(root, "B:\\"))
        return 0;
    return IsMountRoot(root.c_str()) && GetDriveTypeA(root.c_str()) == DRIVE_REMOVABLE ? 1 : 0;
}

int ProcessImportArgument(const char* line, ICommandLineTarget& target)
{
    if (!line)
        return 0;
    std::string_view text = line;
    std::size_t importSwitch = FindNoCase(text, "-i");
    if (importSwitch != std::string_view::npos && importSwitch < 4) {
        std::size_t open = text.find('"', importSwitch);
        if (open == std::string_view::npos)
            return 0;
        std::size_t close = text.find('"', open + 1);
        if (close == std::string_view::npos || close == open + 1)
            return 0;
        std::string path(text.substr(open + 1, close - open - 1));
        switch (target.ImportPathKind(path.c_str())) {
        case 4:
            target.ImportFromDrive(path);
            return 1;
        case 5:
            target.ImportDisc(path);
            return 1;
        default:
            return 0;
        }
    }
    std::string path;
    if (FindFileArgument(line, ".hmd", path)) {
        target.SwitchLibrary(path);
        return 1;
    }
    if (FindFileArgument(line, ".hws", path)) {
        target.OpenProjectFile(path);
        return 1;
    }
    return 0;
}

void ProcessFileList(const char* line, ICommandLineTarget& target)
{
    if (!line)
        return;
    std::string_view text = line;
    std::size_t at = FindNoCase(text, "-Embedding");
    if (at != std::string_view::npos) {
        text.remove_prefix(at + std::strlen("-Embedding"));
    } else if ((at = FindNoCase(text, "-Language")) != std::string_view::npos) {
        // The names follow the language number's word.
        std::size_t i = at + std::strlen("-Language");
        while (i < text.size() && text[i] == ' ')
            ++i;
        i = text.find(' ', i);
        if (i == std::string_view::npos)
            return;
        text.remove_prefix(i);
    }
    if (text.empty())
        return;
    std::string list(text);
    std::unique_ptr<CStringArray> names = SplitQuotedNames(list.c_str());
    if (names && names->liveCount > 0)
        target.ImportFiles(std::move(names));
}

int ProcessCommandLine(const char* line, ICommandLineTarget& target)
{
    if (ProcessImportArgument(line, target))
        return 1;
    ProcessFileList(line, target);
    return 0;
}

int CMediaApp::ProcessCommandLine()
{
    return g_target ? ::ProcessCommandLine(commandLine.c_str(), *g_target) : 0;
}

int CMediaApp::ProcessImportArgument(const char* line)
{
    return g_target ? ::ProcessImportArgument(line, *g_target) : 0;
}

void CMediaApp::ProcessFileList(const char* line)
{
    if (g_target)
        ::ProcessFileList(line, *g_target);
}
