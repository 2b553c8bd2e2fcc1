#include "Platform/ui/windows/Clipboard.h"

#include "Platform/ui/windows/DragDrop.h"
#include "Platform/ui/windows/UiApplication.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

namespace {

QClipboard* SystemClipboard()
{
    return IsUiThread() ? QGuiApplication::clipboard() : nullptr;
}

// CF_TEXT ends at its first NUL.
std::string UpToNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

} // namespace

void COleDataSource::CacheGlobalData(UINT format, std::string bytes) { m_data[format] = std::move(bytes); }

BOOL COleDataSource::SetClipboard() const
{
    QClipboard* clipboard = SystemClipboard();
    const std::string* text = Data(CF_TEXT);
    const std::string* files = Data(CF_HDROP);
    std::vector<std::string> paths;
    if (files && !ReadDropFilesBlock(*files, &paths))
        files = nullptr;
    if (!clipboard || (!text && !files))
        return FALSE;
    auto* mime = new QMimeData;
    if (files) {
        // File managers paste a file list offered as URLs; the GNOME form also says "copy".
        QList<QUrl> urls;
        QByteArray gnome("copy");
        for (const std::string& path : paths) {
            urls.append(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
            gnome += '\n' + urls.back().toEncoded();
        }
        mime->setUrls(urls);
        mime->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    }
    if (text)
        mime->setText(QString::fromUtf8(UpToNul(*text)));
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    return TRUE;
}

const std::string* COleDataSource::Data(UINT format) const
{
    auto it = m_data.find(format);
    return it == m_data.end() ? nullptr : &it->second;
}

BOOL COleDataObject::AttachClipboard()
{
    Release();
    m_clipboard = SystemClipboard() != nullptr;
    return m_clipboard;
}

void COleDataObject::Attach(const COleDataSource* source)
{
    Release();
    m_source = source;
}

void COleDataObject::Release()
{
    m_clipboard = false;
    m_source = nullptr;
}

BOOL COleDataObject::IsDataAvailable(UINT format) const
{
    if (m_source)
        return m_source->Data(format) != nullptr;
    if (!m_clipboard || format != CF_TEXT)
        return FALSE;
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    return mime && mime->hasText();
}

BOOL COleDataObject::GetData(UINT format, std::string* bytes) const
{
    if (!bytes)
        return FALSE;
    if (m_source) {
        const std::string* data = m_source->Data(format);
        if (!data)
            return FALSE;
        *bytes = format == CF_TEXT ? UpToNul(*data) : *data;
        return TRUE;
    }
    if (!IsDataAvailable(format))
        return FALSE;
    *bytes = UpToNul(SystemClipboard()->text(QClipboard::Clipboard).toStdString());
    return TRUE;
}
