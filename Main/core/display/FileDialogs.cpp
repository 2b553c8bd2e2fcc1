/*
 * Builds the filter text for the open-file dialog, runs the dialog and splits its answer into full
 * paths. The Choose functions go through AskForFiles, which returns the raw result buffer, empty
 * when the dialog gave nothing. For several files that buffer goes on to ParseMultiSelectResult,
 * while ChooseOpenFile reads its first string directly. Filter and result are both lists of
 * NUL-ended strings closed by one more NUL, so their lengths are always bounded by the buffer
 * size.
 */
#include "Main/core/display/FileDialogs.h"

#include "Platform/ui/dialogs/FileDialog.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Paths here are not bounded by the old 260 characters: room for a long path per file.
constexpr std::size_t kResultBytesPerFile = 4096;

// Appends NUL-ended strings to a fixed buffer without ever writing past it. A part that does not
// fit is dropped whole and the overflow is remembered, so Finish must be called last: it adds the
// closing NUL and turns an overflowed list into an empty one.
class FilterWriter
{
public:
    FilterWriter(char* out, std::size_t size) : m_out(out), m_size(size) {}
    void Add(const char* text) { AddPart(text), AddPart(nullptr); }
    void AddPart(const char* text)
    {
        // A null part ends the entry with its NUL.
        std::size_t n = text ? std::strlen(text) : 1;
        if (m_used + n > m_size) {
            m_overflow = true;
            return;
        }
        if (text)
            std::memcpy(m_out + m_used, text, n);
        else
            m_out[m_used] = '\0';
        m_used += n;
    }
    bool Finish()
    {
        AddPart(nullptr);
        if (m_overflow && m_size >= 2)
            m_out[0] = m_out[1] = '\0';
        return !m_overflow;
    }

private:
    char* m_out;
    std::size_t m_size;
    std::size_t m_used = 0;
    bool m_overflow = false;
};

// A field filled to its full width has no NUL, so the length is bounded by the width.
std::string Entry(const char* field, std::size_t width) { return std::string(field, strnlen(field, width)); }

// Null when memory runs out; the callers then leave that path out of the list.
char* HeapCopy(const std::string& text)
{
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy)
        std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

} // namespace

bool BuildFileFilter(const char* title, const char (*extensions)[kExtensionEntry],
                     const char (*descriptions)[kDescriptionEntry], char* out, std::size_t outSize)
{
    if (!out || outSize < 2 || !extensions)
        return false;
    FilterWriter writer(out, outSize);
    // Title "Pictures" with bmp and jpg gives "Pictures", "*.bmp;*.jpg;", then "*.bmp" twice and
    // "*.jpg" twice, each ending in NUL, and a last NUL.
    if (title) {
        writer.Add(title);
        for (int i = 0; extensions[i][0]; ++i) {
            writer.AddPart("*.");
            writer.AddPart(Entry(extensions[i], kExtensionEntry).c_str());
            writer.AddPart(";");
        }
        writer.AddPart(nullptr);
    }
    for (int i = 0; extensions[i][0]; ++i) {
        std::string pattern = "*." + Entry(extensions[i], kExtensionEntry);
        // The temporary string lives until the end of this statement, long enough for Add to copy
        // it.
        writer.Add(descriptions ? Entry(descriptions[i], kDescriptionEntry).c_str() : pattern.c_str());
        writer.Add(pattern.c_str());
    }
    return writer.Finish();
}

std::unique_ptr<CStringArray> ParseMultiSelectResult(const char* result, std::size_t size)
{
    if (!result || size == 0 || !result[0])
        return nullptr;
    auto files = std::make_unique<CStringArray>(5, true);
    // Whether this is a folder or the one chosen file shows only later, by whether names follow.
    // "/pics", "a.bmp", "b.bmp" become "/pics/a.bmp" and "/pics/b.bmp".
    std::size_t folderLength = strnlen(result, size);
    std::string folder(result, folderLength);
    std::size_t at = folderLength + 1;
    bool any = false;
    while (at < size && result[at]) {
        std::size_t n = strnlen(result + at, size - at);
        std::string path = folder;
        // The root folder "/" ends in a slash already and gets no second one.
        if (path.empty() || path.back() != '/')
            path.push_back('/');
        path.append(result + at, n);
        if (char* copy = HeapCopy(path))
            files->Put(copy);
        // Set even when the copy failed, so that the folder is not listed as if it were a file.
        any = true;
        at += n + 1;
    }
    if (!any)
        if (char* copy = HeapCopy(folder))
            files->Put(copy);
    return files;
}

namespace {

// Shows the dialog with the filter of the extensions; the dialog's result text, or an empty
// buffer when cancelled.
std::vector<char> AskForFiles(HWND__* owner, const char* initialFolder, const char* filter, int files,
                              bool multiSelect)
{
    // Zero-filled, so the dialog starts with no file name. A count below 1 still gets room for one
    // file.
    std::vector<char> result(kResultBytesPerFile * static_cast<std::size_t>(std::max(files, 1)));
    OpenFileRequest request;
    request.owner = owner;
    request.filter = filter;
    request.file = result.data();
    request.fileSize = result.size();
    request.initialFolder = initialFolder;
    request.flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR |
                    (multiSelect ? OFN_ALLOWMULTISELECT : 0);
    if (!GetOpenFileName(&request))
        result.clear();
    return result;
}

std::vector<char> AskForFiles(HWND__* owner, const char* initialFolder, const char* title,
                              const char (*extensions)[kExtensionEntry], int files, bool multiSelect)
{
    std::vector<char> filter(kFileFilterBytes);
    const bool built = BuildFileFilter(title, extensions, nullptr, filter.data(), filter.size());
    // A filter that did not fit is left out and the dialog is asked without one. The buffer
    // belongs to this function and lasts until the dialog has closed.
    return AskForFiles(owner, initialFolder, built ? filter.data() : nullptr, files, multiSelect);
}

} // namespace

bool ChooseOpenFile(HWND__* owner, const char* initialFolder, std::string* path, const char* title,
                    const char (*extensions)[kExtensionEntry])
{
    if (!path)
        return false;
    path->clear();
    std::vector<char> result = AskForFiles(owner, initialFolder, title, extensions, 1, false);
    if (result.empty())
        return false;
    *path = std::string(result.data(), strnlen(result.data(), result.size()));
    return !path->empty();
}

std::unique_ptr<CStringArray> ChooseOpenFiles(HWND__* owner, const char* initialFolder, const char* title,
                                              const char (*extensions)[kExtensionEntry], int most)
{
    std::vector<char> result = AskForFiles(owner, initialFolder, title, extensions, most, true);
    if (result.empty())
        return nullptr;
    return ParseMultiSelectResult(result.data(), result.size());
}

std::unique_ptr<CStringArray> ChooseOpenFilesFiltered(HWND__* owner, const char* initialFolder, const char* filter,
                                                      int most)
{
    std::vector<char> result = AskForFiles(owner, initialFolder, filter, most, true);
    if (result.empty())
        return nullptr;
    return ParseMultiSelectResult(result.data(), result.size());
}
