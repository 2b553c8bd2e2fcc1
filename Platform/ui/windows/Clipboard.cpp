/*
 * Moves text and file lists between the program and the system clipboard. COleDataSource holds
 * bytes by format, and SetClipboard offers those of CF_TEXT and CF_HDROP as Qt MIME data; other
 * formats can only be read by attaching the source itself. COleDataObject reads from an attached
 * source or from the clipboard, not both, since each attach releases the other first.
 * SystemClipboard answers null off the UI thread, and clipboard access then fails.
 */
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

constexpr char kGnomeCopiedFiles[] = "x-special/gnome-copied-files";

// The local files a file manager put on the clipboard: text/uri-list, or the GNOME form (a first
// line "copy" or "cut", then one URI a line), which some offer alone.
std::vector<std::string> ClipboardFiles(const QMimeData* mime)
{
    std::vector<std::string> paths;
    if (!mime)
        return paths;
    QList<QUrl> urls;
    if (mime->hasUrls()) {
        urls = mime->urls();
    } else if (mime->hasFormat(QString::fromLatin1(kGnomeCopiedFiles))) {
        const QList<QByteArray> lines = mime->data(QString::fromLatin1(kGnomeCopiedFiles)).split('\n');
        // Starts at 1 to pass over the "copy" or "cut" line; trimming also drops a carriage return
        // at the end of a line.
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (const QByteArray line = lines[i].trimmed(); !line.isEmpty())
                urls.append(QUrl::fromEncoded(line));
    }
    for (QUrl url : urls) {
        if (!url.isLocalFile())
            continue;
        // file://localhost/ names this machine; a file of another host, or a name without a
        // folder, is no file here.
        if (url.host() == QLatin1String("localhost"))
            url.setHost(QString());
        // The host is tested first because toLocalFile puts it in front of the path: host server
        // with path /a gives //server/a, which would pass the slash test below.
        const QString path = url.host().isEmpty() ? url.toLocalFile() : QString();
        if (path.startsWith(u'/'))
            paths.push_back(path.toUtf8().toStdString());
    }
    return paths;
}

} // namespace

void COleDataSource::CacheGlobalData(UINT format, std::string bytes) { m_data[format] = std::move(bytes); }

BOOL COleDataSource::SetClipboard() const
{
    QClipboard* clipboard = SystemClipboard();
    const std::string* text = Data(CF_TEXT);
    const std::string* files = Data(CF_HDROP);
    std::vector<std::string> paths;
    // An unreadable file block counts as no files, so a text can still be offered alone.
    if (files && !ReadDropFilesBlock(*files, &paths))
        files = nullptr;
    if (!clipboard || (!text && !files))
        return FALSE;
    // Allocated only after the early return, and not deleted here because setMimeData hands it
    // over to the clipboard.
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
    // Keeps only a flag, not the contents, so later calls see whatever the clipboard holds at that
    // moment.
    m_clipboard = SystemClipboard() != nullptr;
    return m_clipboard;
}

void COleDataObject::Attach(const COleDataSource* source)
{
    Release();
    // The source is neither owned nor copied and must outlive the attachment; null leaves the
    // object with no data.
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
    if (!m_clipboard || (format != CF_TEXT && format != CF_HDROP))
        return FALSE;
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (format == CF_HDROP)
        return !ClipboardFiles(mime).empty();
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
    // Passing this test means that the clipboard can be reached and the format is CF_TEXT or
    // CF_HDROP, so what is left after the file branch is text.
    if (!IsDataAvailable(format))
        return FALSE;
    if (format == CF_HDROP) {
        *bytes = MakeDropFilesBlock(ClipboardFiles(SystemClipboard()->mimeData(QClipboard::Clipboard)));
        return TRUE;
    }
    *bytes = UpToNul(SystemClipboard()->text(QClipboard::Clipboard).toStdString());
    return TRUE;
}
