/*
 * Edits and takes apart paths separated by "/", and converts text between UTF-8 and wide
 * characters. The Find functions answer pointers into the caller's own string, valid only while
 * that string is unchanged, and the editing functions build on them: RenameExtension uses
 * RemoveExtension, which uses FindExtension. CombinePath joins two parts and cleans the result
 * through Canonical. Most of the work is on text alone; FileExists, CreateDirectoryChain and
 * MakeUniqueFileName also turn to the file system.
 */
#include "Main/core/io/PathFunctions.h"

#include "Platform/base/FileSystem.h"
#include "Platform/base/Folders.h"
#include "Platform/base/TextCodec.h"

#include <cstdio>
#include <cstring>
#include <vector>

std::string& CopyString(std::string& destination, const char* source)
{
    // Null counts as empty text, since assigning a null pointer to a std::string is undefined.
    destination.assign(source ? source : "");
    return destination;
}

char* CopyString(char* destination, size_t destinationSize, const char* source)
{
    if (!destination || destinationSize == 0)
        return destination;
    size_t length = source ? std::strlen(source) : 0;
    // One byte is kept for the NUL: "abcdef" into 4 bytes gives "abc".
    if (length >= destinationSize)
        length = destinationSize - 1;
    if (length)
        std::memcpy(destination, source, length);
    destination[length] = '\0';
    return destination;
}

const wchar_t* ToWidePath(const char* path, std::wstring& out)
{
    // The answer points into out, so it lasts only until out is changed or destroyed.
    out = Utf8ToWide(path);
    return out.c_str();
}

int WideToAnsi(const wchar_t* text, char* out, int outSize)
{
    if (!text || outSize < 0)
        return 0;
    std::string converted = WideToUtf8(text);
    int needed = static_cast<int>(converted.size() + 1);
    // Size 0 asks for the space needed, NUL included: "ab" answers 3. A buffer that is too small
    // gets nothing written and the answer is 0, never a cut text.
    if (outSize == 0)
        return needed;
    if (!out || outSize < needed)
        return 0;
    std::memcpy(out, converted.c_str(), static_cast<size_t>(needed));
    return needed;
}

int AnsiToWide(const char* text, wchar_t* out, int outChars)
{
    if (!text || outChars < 0)
        return 0;
    std::wstring converted = Utf8ToWide(text);
    int needed = static_cast<int>(converted.size() + 1);
    if (outChars == 0)
        return needed;
    if (!out || outChars < needed)
        return 0;
    // Sizes here count wide characters, not bytes, hence the multiplication.
    std::memcpy(out, converted.c_str(), static_cast<size_t>(needed) * sizeof(wchar_t));
    return needed;
}

void SplitDuration(unsigned milliseconds, int* hours, int* minutes, int* seconds)
{
    // Unsigned, as the system computes it: the sum wraps for the last 999 values.
    unsigned s = (milliseconds + 999u) / 1000u;
    // Part seconds were rounded up, so 1 ms shows as 1 second and 3,600,001 ms as 1 hour, 0
    // minutes, 1 second.
    if (hours)
        *hours = static_cast<int>(s / 3600);
    if (minutes)
        *minutes = static_cast<int>((s % 3600) / 60);
    if (seconds)
        *seconds = static_cast<int>(s % 60);
}

std::string& FormatDuration(unsigned milliseconds, std::string& out, int shortForm)
{
    int h, m, s;
    SplitDuration(milliseconds, &h, &m, &s);
    char text[32];
    // The short form leaves the hours out instead of adding them to the minutes: 3,661,000 ms
    // gives "01:01", the long form "01:01:01".
    if (shortForm)
        std::snprintf(text, sizeof text, "%02d:%02d", m, s);
    else
        std::snprintf(text, sizeof text, "%02d:%02d:%02d", h, m, s);
    out = text;
    return out;
}

int FileExists(const char* path)
{
    return PathExists(path) ? 1 : 0;
}

int CreateDirectoryChain(const char* path)
{
    if (!path || !*path)
        return 0;
    std::string p(path);
    // Parents must exist before their children, so each prefix is created from the left: "/a//b/c"
    // creates "/a", "/a//b", then the whole path. Starting at 1 skips the root, and the test of
    // the previous character skips repeated slashes. Only the last call decides the answer.
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i] == '/' && p[i - 1] != '/')
            CreateFolder(p.substr(0, i).c_str());
    return CreateFolder(p.c_str()) ? 1 : 0;
}

const char* FindFileName(const char* path)
{
    if (!path)
        return nullptr;
    // The name begins after the last "/" that has something other than "/" after it: back over
    // the trailing run of "/", then search backwards (sorts call this for every media).
    std::size_t end = std::strlen(path);
    while (end > 0 && path[end - 1] == '/')
        --end;
    // "/a/b//" answers "b//", as a pointer into the path cannot drop the trailing run. A path of
    // nothing but "/" leaves end at 0 and is answered whole.
    const void* slash = end > 0 ? memrchr(path, '/', end) : nullptr;
    return slash ? static_cast<const char*>(slash) + 1 : path;
}

const char* FindExtension(const char* path)
{
    if (!path)
        return nullptr;
    const char* dot = nullptr;
    const char* p = path;
    for (; *p; ++p) {
        // A "/" or a space after a dot cancels it, so "a.b/c" and "v1.2 final" have no extension,
        // while "x.tar.gz" has ".gz". A leading dot counts: ".profile" is all extension.
        if (*p == '/' || *p == ' ')
            dot = nullptr;
        else if (*p == '.')
            dot = p;
    }
    // Without an extension the answer is the terminating NUL, not null, so callers can subtract or
    // append without a special case.
    return dot ? dot : p;
}

const char* FindNextPathComponent(const char* path)
{
    if (!path || !*path)
        return nullptr;
    const char* slash = std::strchr(path, '/');
    // Repeated calls walk the path to its end: "a/b" gives "b", then "", then null.
    return slash ? slash + 1 : path + std::strlen(path);
}

const char* FindParentAndFileName(const char* path)
{
    if (!path)
        return nullptr;
    const char* name = FindFileName(path);
    if (name == path)
        return path;
    // Back over the "/" (or run of them) before the name, then to the start of the folder name.
    const char* p = name;
    // For "/x/y/z.txt" this steps from "z" back over the "/", and the next loop goes on to "y",
    // giving "y/z.txt".
    while (p > path && p[-1] == '/')
        --p;
    while (p > path && p[-1] != '/')
        --p;
    return p;
}

void RenameExtension(std::string& path, const char* extension)
{
    // The new extension brings its own dot: "a.mp3" with ".txt" becomes "a.txt". It must not point
    // into path, which is shortened first.
    RemoveExtension(path);
    if (extension)
        path += extension;
}

void RemoveExtension(std::string& path)
{
    const char* dot = FindExtension(path.c_str());
    path.resize(static_cast<size_t>(dot - path.c_str()));
}

int RemoveFileSpec(std::string& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        bool removed = !path.empty();
        path.clear();
        return removed ? 1 : 0;
    }
    size_t keep = slash;
    // The whole run of slashes goes with the name: "/a//b" becomes "/a". With a trailing slash
    // only that is cut, so "a/b/" becomes "a/b".
    while (keep > 0 && path[keep - 1] == '/')
        --keep;
    if (keep == 0)
        keep = 1; // the root stays
    // "/" alone keeps its one character and answers 0, so a loop that climbs folder by folder can
    // stop there.
    bool removed = keep != path.size();
    path.resize(keep);
    return removed ? 1 : 0;
}

namespace {

// Resolves "." and ".." lexically; ".." never climbs above the root or the start of a relative
// path (where it is kept).
std::string Canonical(const std::string& path)
{
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        std::string part = path.substr(pos, slash == std::string::npos ? std::string::npos : slash - pos);
        if (part == "..") {
            // A kept ".." must not be cancelled by the next one: "../../x" stays as it is, whereas
            // "/../x" becomes "/x".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            // Dropping empty parts removes repeated and trailing slashes.
            parts.push_back(part);
        }
        if (slash == std::string::npos)
            break;
        pos = slash + 1;
    }
    std::string out;
    if (absolute)
        out.push_back('/');
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out.push_back('/');
        out.append(parts[i]);
    }
    // A relative path that cancels out, such as "a/..", becomes "." so that it still names a
    // folder.
    if (out.empty() && !path.empty())
        out.assign(1, '.');
    return out;
}

} // namespace

int CombinePath(std::string& destination, const char* folder, const char* file)
{
    // Cleared before the inputs are read, so neither folder nor file may point into destination.
    destination.clear();
    bool hasFolder = folder && *folder;
    bool hasFile = file && *file;
    if (!hasFolder && !hasFile)
        return 0;
    std::string joined;
    // A file that starts with "/" replaces the folder. Otherwise they are joined and then
    // resolved: "/music" with "../a.mp3" gives "/a.mp3".
    if (!hasFolder || (hasFile && file[0] == '/'))
        joined = file;
    else if (!hasFile)
        joined = folder;
    else
        joined = std::string(folder) + "/" + file;
    destination = Canonical(joined);
    return 1;
}

std::string& CombinePathWithSuffix(std::string& destination, const char* folder, const char* file,
                                   const char* suffix)
{
    CombinePath(destination, folder, file);
    // Added after the path is resolved, so the suffix lands directly on the name and is not itself
    // cleaned.
    if (suffix)
        destination += suffix;
    return destination;
}

void GetParentFolder(const char* path, std::string& destination)
{
    CopyString(destination, path);
    RemoveFileSpec(destination);
}

std::string FolderOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return {};
    // Unlike RemoveFileSpec, only the last slash is cut: "a//b" gives "a/".
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

std::string FileNameOf(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    // A trailing slash gives an empty name here, where FindFileName would answer "b/" for "/a/b/".
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void MakeUniqueFileName(const char* path, std::string& destination, const char* folder)
{
    std::string base = folder ? folder : GetTempFolder();
    if (!base.empty() && base.back() != '/')
        base.push_back('/');
    const char* fileName = FindFileName(path ? path : "");
    const char* extension = FindExtension(fileName);
    std::string name(fileName, extension ? static_cast<size_t>(extension - fileName) : std::strlen(fileName));
    std::string ext = extension ? extension : "";
    destination = base + name + ext;
    // Tries "song.mp3", "song(1).mp3", "song(2).mp3" and so on until one is not there. Nothing is
    // created, so a second call gives the same name until the caller makes the file.
    for (int n = 1; PathExists(destination.c_str()); ++n)
        destination = base + name + "(" + std::to_string(n) + ")" + ext;
}
