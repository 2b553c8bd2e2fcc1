#pragma once

// The system clipboard in the shape of the system's OLE data objects: a data source is filled and
// then offered on the clipboard; a data object is attached to the clipboard to read what is there.
// Texts are UTF-8 bytes; on the desktop's clipboard they are plain text, so other programs (text
// editors, spreadsheets) read and offer the same. UI thread only.

#include "Platform/base/WinTypes.h"

#include <map>
#include <string>

// The one clipboard format the program exchanges: text, ending at its first NUL byte.
constexpr UINT CF_TEXT = 1;

class COleDataSource
{
public:
    // Keeps the bytes to be offered in that format (replacing earlier ones).
    void CacheGlobalData(UINT format, std::string bytes);
    // Offers the cached data on the system clipboard, replacing what was there. The clipboard keeps
    // its own copy; FALSE when nothing is cached in a format the clipboard knows.
    BOOL SetClipboard() const;
    // The bytes cached in a format, or null.
    const std::string* Data(UINT format) const;

private:
    std::map<UINT, std::string> m_data;
};

class COleDataObject
{
public:
    // Reads from the system clipboard from now on. FALSE when there is no clipboard.
    BOOL AttachClipboard();
    // Reads the data of a source instead (no clipboard involved); the source must outlive the use.
    void Attach(const COleDataSource* source);
    void Release();
    BOOL IsDataAvailable(UINT format) const;
    // The data in that format (for CF_TEXT: the text without a terminating NUL); FALSE when the
    // format is not offered.
    BOOL GetData(UINT format, std::string* bytes) const;

private:
    bool m_clipboard = false;
    const COleDataSource* m_source = nullptr;
};
