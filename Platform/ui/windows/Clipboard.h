#pragma once

// The system clipboard in the shape of the system's OLE data objects: a data source is filled and
// then offered on the clipboard; a data object is attached to the clipboard to read what is there.
// Texts are UTF-8 bytes; on the desktop's clipboard they are plain text, so other programs (text
// editors, spreadsheets) read and offer the same. File lists (CF_HDROP) are read as file managers
// offer them: text/uri-list, or the GNOME copied-files form. UI thread only.

#include "Platform/base/WinTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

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

    // The picture shown at the pointer while the data is dragged: width x height pixels
    // 0xAARRGGBB, rows from the top, the pointer at the hot spot. Without one the desktop's
    // drag cursor shows.
    struct SDragPicture
    {
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels;
        POINT hotSpot{};
    };
    void SetDragPicture(SDragPicture picture) { m_dragPicture = std::move(picture); }
    const SDragPicture& DragPicture() const { return m_dragPicture; }

private:
    std::map<UINT, std::string> m_data;
    SDragPicture m_dragPicture;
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
