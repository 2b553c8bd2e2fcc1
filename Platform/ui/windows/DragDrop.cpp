/*
 * Carries drags out of and into the program's windows, translating between numbered formats and
 * Qt's MIME data. Going out, DoDragDrop lets the drop source wait for the drag to begin, converts
 * the data and runs Qt's drag while a watcher puts key and button changes to the drop source.
 * Coming in, an event filter on the window's widget turns the MIME data back into a data source
 * and calls the registered target. Both directions share the table of registered names, where a
 * format's number is its position, so entries must not be removed or reordered.
 */
#include "Platform/ui/windows/DragDrop.h"

#include "Platform/ui/windows/InputLoop.h"
#include "Platform/ui/windows/Input.h"
#include "Platform/ui/windows/UiApplication.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDropEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr UINT kFirstRegisteredFormat = 0xC000;
constexpr char kFormatMimePrefix[] = "application/x-";

// Registered format names in the order of their numbers; names compare without ASCII case.
std::vector<std::string> g_formatNames;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return text;
}

// CF_TEXT ends at its first NUL.
std::string UpToNul(const std::string& bytes) { return bytes.substr(0, bytes.find('\0')); }

// Builds a new object holding its own copies of the data; the caller owns it until it is given to
// a QDrag.
QMimeData* MimeDataOf(const COleDataSource& source)
{
    auto* mime = new QMimeData;
    if (const std::string* block = source.Data(CF_HDROP)) {
        std::vector<std::string> paths;
        // A malformed block is left out, and the other formats are still offered.
        if (ReadDropFilesBlock(*block, &paths)) {
            QList<QUrl> urls;
            for (const std::string& path : paths)
                urls.append(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
            mime->setUrls(urls);
        }
    }
    if (const std::string* text = source.Data(CF_TEXT))
        mime->setText(QString::fromUtf8(UpToNul(*text)));
    for (std::size_t i = 0; i < g_formatNames.size(); ++i)
        if (const std::string* bytes = source.Data(kFirstRegisteredFormat + static_cast<UINT>(i)))
            mime->setData(QString::fromUtf8((kFormatMimePrefix + g_formatNames[i]).c_str()),
                          QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
    return mime;
}

// What a drop offers, in the program's formats: local files only (a file list holds paths).
void ReadMimeData(const QMimeData* mime, COleDataSource& out)
{
    // Emptying first keeps formats of an earlier drag from showing up in this one; a null mime
    // leaves the result empty.
    out = COleDataSource();
    if (!mime)
        return;
    if (mime->hasUrls()) {
        std::vector<std::string> paths;
        for (const QUrl& url : mime->urls())
            if (url.isLocalFile())
                paths.push_back(url.toLocalFile().toUtf8().toStdString());
        if (!paths.empty())
            out.CacheGlobalData(CF_HDROP, MakeDropFilesBlock(paths));
    }
    if (mime->hasText())
        out.CacheGlobalData(CF_TEXT, mime->text().toUtf8().toStdString());
    for (const QString& format : mime->formats()) {
        const std::string name = format.toUtf8().toStdString();
        // sizeof counts the prefix's NUL, so the prefix is 15 - 1 = 14 characters. A type that is
        // the bare prefix is skipped, as its empty name would register as format 0.
        if (name.rfind(kFormatMimePrefix, 0) != 0 || name.size() <= sizeof kFormatMimePrefix - 1)
            continue;
        const QByteArray bytes = mime->data(format);
        // A name not seen before is registered here, so a later RegisterClipboardFormat with that
        // name finds the same number.
        out.CacheGlobalData(RegisterClipboardFormat(name.c_str() + sizeof kFormatMimePrefix - 1),
                            std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    }
}

// Effect bits other than copy, move and link, such as DROPEFFECT_SCROLL, have no Qt action and
// drop out.
Qt::DropActions ActionsOf(DROPEFFECT effects)
{
    Qt::DropActions actions;
    if (effects & DROPEFFECT_COPY)
        actions |= Qt::CopyAction;
    if (effects & DROPEFFECT_MOVE)
        actions |= Qt::MoveAction;
    if (effects & DROPEFFECT_LINK)
        actions |= Qt::LinkAction;
    return actions;
}

DROPEFFECT EffectOf(Qt::DropAction action)
{
    switch (action) {
    case Qt::CopyAction: return DROPEFFECT_COPY;
    case Qt::MoveAction:
    // With this action the target does the whole move itself; to the program it is still a move.
    case Qt::TargetMoveAction: return DROPEFFECT_MOVE;
    case Qt::LinkAction: return DROPEFFECT_LINK;
    default: return DROPEFFECT_NONE;
    }
}

DROPEFFECT EffectsOf(Qt::DropActions actions)
{
    DROPEFFECT effects = DROPEFFECT_NONE;
    if (actions & Qt::CopyAction)
        effects |= DROPEFFECT_COPY;
    if (actions & Qt::MoveAction)
        effects |= DROPEFFECT_MOVE;
    if (actions & Qt::LinkAction)
        effects |= DROPEFFECT_LINK;
    return effects;
}

// One action out of the effects a target answered: the proposed one when it is among them.
Qt::DropAction ChosenAction(DROPEFFECT effect, Qt::DropAction proposed)
{
    // When the proposed action is not among the effects, copy goes before move and move before
    // link: copy and link (5) with a proposed move gives copy.
    if (EffectOf(proposed) & effect)
        return proposed;
    if (effect & DROPEFFECT_COPY)
        return Qt::CopyAction;
    if (effect & DROPEFFECT_MOVE)
        return Qt::MoveAction;
    if (effect & DROPEFFECT_LINK)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

DWORD KeyStateNow()
{
    return static_cast<DWORD>(MouseKeyFlags(QGuiApplication::mouseButtons(), QGuiApplication::keyboardModifiers()));
}

// The right and bottom edges lie outside: a rectangle from 10 to 20 holds 10 and 19 but not 20.
bool PointInRect(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

} // namespace

UINT RegisterClipboardFormat(const char* name)
{
    if (!name || !*name)
        return 0;
    // The comparison ignores case but the table keeps the first spelling: "Abc" registered first
    // gets 0xC000, and a later "ABC" gets 0xC000 too, under the name "Abc".
    const std::string key = Lower(name);
    for (std::size_t i = 0; i < g_formatNames.size(); ++i)
        if (Lower(g_formatNames[i]) == key)
            return kFirstRegisteredFormat + static_cast<UINT>(i);
    g_formatNames.push_back(name);
    return kFirstRegisteredFormat + static_cast<UINT>(g_formatNames.size() - 1);
}

std::string GetClipboardFormatName(UINT format)
{
    // Numbers below the registered range are turned away before the subtraction, which would wrap
    // in unsigned arithmetic. With two names registered, 0xC001 is the last valid number.
    if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= g_formatNames.size())
        return {};
    return g_formatNames[format - kFirstRegisteredFormat];
}

// ---- File lists -----------------------------------------------------------------------------

std::string MakeDropFilesBlock(const std::vector<std::string>& paths, POINT point)
{
    DROPFILES header{};
    header.pFiles = sizeof(DROPFILES);
    header.pt = point;
    std::string block(reinterpret_cast<const char*>(&header), sizeof header);
    for (const std::string& path : paths) {
        // A path is cut at its first NUL, because a NUL within it would read as the end of that
        // path.
        block += path.substr(0, path.find('\0'));
        block.push_back('\0');
    }
    // The extra NUL ends the list. For the single path "/a" the block is 20 + 3 + 1 = 24 bytes;
    // for no paths it is 21, which reads back as an empty list.
    block.push_back('\0');
    return block;
}

bool ReadDropFilesBlock(const std::string& block, std::vector<std::string>* paths, POINT* point)
{
    // Cleared before the checks, so each failing return leaves the caller with no paths. The paths
    // are gathered in a separate list for the same reason.
    if (paths)
        paths->clear();
    DROPFILES header;
    if (block.size() < sizeof header)
        return false;
    // Copied out rather than cast in place, since the bytes of a string need not be aligned for
    // the struct.
    std::memcpy(&header, block.data(), sizeof header);
    // The list must start behind the header and have at least one byte within the block, or the
    // search below would begin outside it.
    if (header.fWide || header.pFiles < sizeof header || header.pFiles >= block.size())
        return false;
    std::vector<std::string> found;
    std::size_t at = header.pFiles;
    for (;;) {
        const std::size_t end = block.find('\0', at);
        if (end == std::string::npos)
            return false; // the list runs off the block
        // An empty name is the final NUL. A block that stops right after the last path's own NUL
        // fails above instead, as the next search finds nothing.
        if (end == at)
            break;
        found.emplace_back(block, at, end - at);
        at = end + 1;
    }
    if (paths)
        *paths = std::move(found);
    if (point)
        *point = header.pt;
    return true;
}

struct HDROP__
{
    std::vector<std::string> paths;
    POINT point{};
};

// Ownership of the result passes to the caller, who gives it back through DragFinish; on a bad
// block the half-built object is freed here.
HDROP DragHandleFromBlock(const std::string& block)
{
    auto drop = std::make_unique<HDROP__>();
    if (!ReadDropFilesBlock(block, &drop->paths, &drop->point))
        return nullptr;
    return drop.release();
}

UINT DragQueryFile(HDROP drop, UINT index, char* buffer, UINT size)
{
    if (!drop)
        return 0;
    if (index == 0xFFFFFFFFu)
        return static_cast<UINT>(drop->paths.size());
    if (index >= drop->paths.size())
        return 0;
    const std::string& path = drop->paths[index];
    if (buffer && size > 0) {
        // One byte is kept for the NUL: "/tmp/a" with size 4 stores "/tm" and answers 3. Without a
        // buffer the answer is 6, so a buffer for the whole path needs 7 bytes.
        const std::size_t n = std::min<std::size_t>(path.size(), size - 1);
        std::memcpy(buffer, path.data(), n);
        buffer[n] = '\0';
        return static_cast<UINT>(n);
    }
    return static_cast<UINT>(path.size());
}

BOOL DragQueryPoint(HDROP drop, POINT* point)
{
    if (!drop || !point)
        return FALSE;
    *point = drop->point;
    return TRUE;
}

void DragFinish(HDROP drop) { delete drop; }

// ---- Drop targets ---------------------------------------------------------------------------

// Turns the drag events of the target's window into the target's calls.
class CDropEventFilter : public QObject
{
public:
    // The widget is the parent, so Qt deletes the filter along with the widget.
    CDropEventFilter(COleDropTarget* target, QWidget* widget) : QObject(widget), m_target(target) {}

    bool eventFilter(QObject*, QEvent* event) override
    {
        // True ends the event here, before the widget's own handler sees it. Enter, Move and Drop
        // answer false when there is no window, and the event then goes on to the widget.
        switch (event->type()) {
        case QEvent::DragEnter: return Enter(static_cast<QDragEnterEvent*>(event));
        case QEvent::DragMove: return Move(static_cast<QDragMoveEvent*>(event));
        case QEvent::DragLeave: Leave(); return true;
        case QEvent::Drop: return Drop(static_cast<QDropEvent*>(event));
        default: return false;
        }
    }

private:
    CWnd* Window() const { return m_target->Window(); }

    // The event's point in the window's client area, which may start below a menu bar.
    static POINT ClientPoint(CWnd* window, const QDropEvent* event)
    {
        const QPoint p = event->position().toPoint() - ClientOrigin(window->Widget());
        return POINT{p.x(), p.y()};
    }

    void Answer(QDropEvent* event, DROPEFFECT effect)
    {
        // The target's answer is limited to what the drag's source permits. A target that answers
        // move (2) for a source offering copy (1) leaves 0, and the event is refused.
        const DROPEFFECT allowed = effect & EffectsOf(event->possibleActions());
        if (allowed == DROPEFFECT_NONE) {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
            return;
        }
        event->setDropAction(ChosenAction(allowed, event->proposedAction()));
        event->accept();
    }

    bool Enter(QDragEnterEvent* event)
    {
        CWnd* window = Window();
        if (!window)
            return false;
        // The data is read once on entry and kept in m_data for the moves that follow.
        ReadMimeData(event->mimeData(), m_data);
        // The object lives on the stack and merely points at m_data, so a target must not keep its
        // address after the call.
        COleDataObject object;
        object.Attach(&m_data);
        const POINT at = ClientPoint(window, event);
        m_inside = true;
        m_enterEffect = m_target->OnDragEnter(window, &object, static_cast<DWORD>(MouseKeyFlags(event->buttons(), event->modifiers())), at);
        m_enterPoint = at;
        m_freshEnter = true;
        Answer(event, m_enterEffect);
        // Refused or not, the window goes on hearing of the drag, as drop targets do.
        event->accept();
        return true;
    }

    bool Move(QDragMoveEvent* event)
    {
        CWnd* window = Window();
        if (!window || !m_inside)
            return false;
        const POINT at = ClientPoint(window, event);
        DROPEFFECT effect;
        // Without this test the target would get OnDragOver right after OnDragEnter for the same
        // point; the remembered answer is given instead.
        if (m_freshEnter && at.x == m_enterPoint.x && at.y == m_enterPoint.y) {
            effect = m_enterEffect; // the desktop repeats the entry point as a move
        } else {
            COleDataObject object;
            object.Attach(&m_data);
            effect = m_target->OnDragOver(window, &object, static_cast<DWORD>(MouseKeyFlags(event->buttons(), event->modifiers())), at);
        }
        // Cleared after the first move, so coming back to the entry point later in the drag does
        // ask the target.
        m_freshEnter = false;
        Answer(event, effect);
        return true;
    }

    void Leave()
    {
        // A leave without a matching enter, or after a drop, does not reach the target.
        if (!m_inside)
            return;
        m_inside = false;
        m_data = COleDataSource();
        if (CWnd* window = Window())
            m_target->OnDragLeave(window);
    }

    bool Drop(QDropEvent* event)
    {
        CWnd* window = Window();
        if (!window || !m_inside)
            return false;
        // The drop ends the visit, so a leave event arriving afterwards is ignored.
        m_inside = false;
        ReadMimeData(event->mimeData(), m_data);
        COleDataObject object;
        object.Attach(&m_data);
        const POINT at = ClientPoint(window, event);
        // The action settled by the last answer counts; if that was none, the proposed one is
        // handed to the target.
        const DROPEFFECT effect = EffectOf(event->dropAction()) ? EffectOf(event->dropAction())
                                                                  : EffectOf(event->proposedAction());
        const BOOL taken = m_target->OnDrop(window, &object, effect, at);
        // The target may have revoked itself during OnDrop. From here on just the filter's own
        // members and the event are used, and the filter still exists because Revoke deletes it
        // later.
        m_data = COleDataSource();
        if (taken) {
            // The effect holds a single action, so what is reported back is an action of the kind
            // the target was told.
            event->setDropAction(ChosenAction(effect, event->proposedAction()));
            event->accept();
        } else {
            event->ignore();
        }
        return true;
    }

    COleDropTarget* m_target;
    COleDataSource m_data;
    bool m_inside = false;
    bool m_freshEnter = false;
    DROPEFFECT m_enterEffect = DROPEFFECT_NONE;
    POINT m_enterPoint{};
};

// Ties a target to its window. The pointer to the filter turns null when the widget deletes the
// filter, so a Revoke after that leaves the widget alone.
struct COleDropTarget::Impl
{
    HWND window = nullptr;
    QPointer<CDropEventFilter> filter;
};

COleDropTarget::COleDropTarget() : m_impl(std::make_unique<Impl>()) {}

// Without the Revoke a filter left on the widget would go on calling a destroyed target.
COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* window)
{
    QWidget* widget = window ? window->Widget() : nullptr;
    // A target serves one window at a time; it has to be revoked before it can be registered
    // again.
    if (!widget || m_impl->filter)
        return FALSE;
    // The filters are children of the widget, which is how a filter belonging to another target is
    // found. Revoke detaches its filter at once, so the window is free for a new target even
    // before the old filter is deleted.
    for (QObject* child : widget->children())
        if (dynamic_cast<CDropEventFilter*>(child))
            return FALSE;
    auto* filter = new CDropEventFilter(this, widget);
    widget->installEventFilter(filter);
    widget->setAcceptDrops(true);
    m_impl->window = window->GetSafeHwnd();
    m_impl->filter = filter;
    return TRUE;
}

void COleDropTarget::Revoke()
{
    if (CDropEventFilter* filter = m_impl->filter) {
        // The parent is the widget Register passed to the filter's constructor, so the cast holds.
        auto* widget = static_cast<QWidget*>(filter->parent());
        widget->setAcceptDrops(false);
        widget->removeEventFilter(filter);
        // A target may be revoked from inside its own drop call.
        filter->setParent(nullptr);
        // Deletion waits for the event loop because the filter's own code may still be running
        // further up the stack.
        filter->deleteLater();
        m_impl->filter = nullptr;
    }
    m_impl->window = nullptr;
}

CWnd* COleDropTarget::Window() const { return CWnd::FromHandle(m_impl->window); }

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, POINT) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, POINT) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, POINT) { return FALSE; }

namespace {

// The target behind DragAcceptFiles: file lists become WM_DROPFILES.
class CFileDropTarget : public COleDropTarget
{
public:
    DROPEFFECT OnDragEnter(CWnd*, COleDataObject* data, DWORD, POINT) override
    {
        // Just copy is offered, so Answer refuses a drag whose source permits no copy.
        return data->IsDataAvailable(CF_HDROP) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    }
    DROPEFFECT OnDragOver(CWnd* window, COleDataObject* data, DWORD keyState, POINT point) override
    {
        return OnDragEnter(window, data, keyState, point);
    }
    BOOL OnDrop(CWnd* window, COleDataObject* data, DROPEFFECT, POINT point) override
    {
        std::string block;
        std::vector<std::string> paths;
        if (!data->GetData(CF_HDROP, &block) || !ReadDropFilesBlock(block, &paths))
            return FALSE;
        // The block is built anew because the one made from MIME data carries the point (0, 0);
        // the handler needs the real drop point for DragQueryPoint.
        HDROP drop = DragHandleFromBlock(MakeDropFilesBlock(paths, point));
        if (!drop)
            return FALSE;
        // The handle goes over to the message's handler, which must free it. The drop counts as
        // taken whatever the handler answers.
        window->SendMessage(WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        return TRUE;
    }
};

// The targets DragAcceptFiles made, each living until it is turned off or its window goes away.
std::map<HWND, std::unique_ptr<CFileDropTarget>> g_fileTargets;

} // namespace

void DragAcceptFiles(CWnd* window, BOOL accept)
{
    QWidget* widget = window ? window->Widget() : nullptr;
    if (!widget)
        return;
    const HWND handle = window->GetSafeHwnd();
    if (!accept) {
        // Erasing destroys the target, whose destructor takes the filter off the widget. For a
        // window that was not accepting files this does nothing.
        g_fileTargets.erase(handle);
        return;
    }
    if (g_fileTargets.count(handle))
        return;
    auto target = std::make_unique<CFileDropTarget>();
    // Registration fails when the window already has a drop target of another kind; that one stays
    // in place and nothing is stored.
    if (!target->Register(window))
        return;
    g_fileTargets[handle] = std::move(target);
    // The handle is captured by value, as the connection outlives this call.
    QObject::connect(widget, &QObject::destroyed, [handle] { g_fileTargets.erase(handle); });
}

// ---- Drop sources ---------------------------------------------------------------------------

UINT COleDropSource::nDragDelay = 200;

COleDropSource::COleDropSource() = default;
COleDropSource::~COleDropSource() = default;

SCODE COleDropSource::QueryContinueDrag(BOOL escapePressed, DWORD keyState)
{
    // Cancelling is tested before dropping. If the left button (1) began the drag and is released
    // while the right one (2) is down, the key state is 2 and the drag is cancelled, not dropped.
    if (escapePressed || (keyState & m_dwButtonCancel)) {
        m_bDragStarted = FALSE;
        return DRAGDROP_S_CANCEL;
    }
    if (!(keyState & m_dwButtonDrop))
        return m_bDragStarted ? DRAGDROP_S_DROP : DRAGDROP_S_CANCEL;
    return S_OK;
}

SCODE COleDropSource::GiveFeedback(DROPEFFECT) { return m_bDragStarted ? DRAGDROP_S_USEDEFAULTCURSORS : S_OK; }

// Waits in a loop of its own for one of three ends: the mouse leaves the start rectangle or the
// delay runs out, which begin the drag, or a button or Escape, which cancels.
BOOL COleDropSource::OnBeginDrag(CWnd* window)
{
    m_bDragStarted = FALSE;
    // The button that began the press drops; the other one cancels.
    m_dwButtonDrop = m_dwButtonCancel = 0;
    // A negative key state means the button is down.
    if (GetKeyState(VK_LBUTTON) < 0) {
        m_dwButtonDrop = MK_LBUTTON;
        m_dwButtonCancel = MK_RBUTTON;
    } else if (GetKeyState(VK_RBUTTON) < 0) {
        m_dwButtonDrop = MK_RBUTTON;
        m_dwButtonCancel = MK_LBUTTON;
    }
    if (!window || !window->GetSafeHwnd())
        return FALSE;
    constexpr int kCancelled = 0, kStarted = 1;
    // With the capture, the window keeps getting mouse messages when the pointer leaves it, so
    // leaving the rectangle is noticed even at the window's edge.
    window->SetCapture();
    CInputLoop loop(window);
    // Running out of time counts as a start: holding the button still for nDragDelay begins the
    // drag.
    loop.SetTimeout(nDragDelay, kStarted);
    const int result = loop.Run([&](const MSG& m) {
        switch (m.message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_MBUTTONDOWN:
        // The release of the pressing button lands here too, so a plain click ends as cancelled.
        case WM_MBUTTONUP: loop.Exit(kCancelled); break;
        case WM_KEYDOWN:
            if (m.wParam == VK_ESCAPE)
                loop.Exit(kCancelled);
            break;
        case WM_MOUSEMOVE:
            if (!PointInRect(m_rectStartDrag, m.pt))
                loop.Exit(kStarted);
            break;
        default: break;
        }
        return true; // the wait takes every input message, as the system's does
    });
    // The capture may have passed to another window during the wait; that window's capture is left
    // alone.
    if (CWnd::GetCapture() == window)
        ReleaseCapture();
    m_bDragStarted = result == kStarted;
    return m_bDragStarted;
}

namespace {

// Asks the drop source at every key and button change of the drag. It must see the events before
// the desktop's own drag handling does, so it is installed once that handling runs.
class CDragWatcher : public QObject
{
public:
    explicit CDragWatcher(COleDropSource* source) : m_source(source) {}

    void Start()
    {
        // Qt runs the most recently installed filter first, which is why installing late puts this
        // one ahead.
        qApp->installEventFilter(this);
        // Asks once right away, because a button may have changed before the filter was in place.
        Ask(FALSE, KeyStateNow());
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWindowType())
            return false; // each input event is looked at once, at its desktop window
        switch (event->type()) {
        case QEvent::KeyPress: {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() != Qt::Key_Escape)
                return false;
            return Ask(TRUE, KeyStateNow());
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            return Ask(FALSE, static_cast<DWORD>(MouseKeyFlags(mouse->buttons(), mouse->modifiers())));
        }
        default: return false;
        }
    }

private:
    // True when the event ends here (the drag was cancelled).
    bool Ask(BOOL escape, DWORD keyState)
    {
        // Besides cancelling, every answer lets the event through, DRAGDROP_S_DROP included: the
        // button's release then reaches Qt, which carries out the drop.
        if (m_source->QueryContinueDrag(escape, keyState) != DRAGDROP_S_CANCEL)
            return false;
        // Removed first, so the drop source is not asked again about a drag it has cancelled.
        qApp->removeEventFilter(this);
        QDrag::cancel();
        return true;
    }

    COleDropSource* m_source;
};

} // namespace

DROPEFFECT DoDragDrop(const COleDataSource& source, DROPEFFECT effects, const RECT* startRect,
                      COleDropSource* dropSource)
{
    if (!qApp || !IsUiThread())
        return DROPEFFECT_NONE;
    COleDropSource fallback;
    COleDropSource* drop = dropSource ? dropSource : &fallback;
    RECT start;
    if (startRect) {
        start = *startRect;
    } else {
        const QPoint cursor = QCursor::pos();
        const int distance = QApplication::startDragDistance();
        // With the cursor at (100, 100) and a distance of 10 this spans 90 to 110 both ways, and
        // its centre, used below to find the window, is the cursor again.
        start = RECT{cursor.x() - distance, cursor.y() - distance, cursor.x() + distance, cursor.y() + distance};
    }
    drop->m_rectStartDrag = start;
    // The window the press went to: the one with the capture, else the one under the rectangle.
    CWnd* window = CWnd::GetCapture();
    if (!window)
        window = WindowFromPoint(POINT{(start.left + start.right) / 2, (start.top + start.bottom) / 2});
    if (!window)
        window = CWnd::GetFocus();
    if (!window || !window->Widget())
        return DROPEFFECT_NONE;
    const Qt::DropActions allowed = ActionsOf(effects);
    // The wait comes before the QDrag is made, so a click or a cancelled press creates no drag at
    // all.
    if (!allowed || !drop->OnBeginDrag(window))
        return DROPEFFECT_NONE;

    // Qt deletes the drag and its data once the target has read them, which may be after this call.
    auto* drag = new QDrag(window->Widget());
    drag->setMimeData(MimeDataOf(source));
    const COleDataSource::SDragPicture& picture = source.DragPicture();
    // The pixel count must match the size, or the row copies would read past the end: 32 x 16
    // needs exactly 512 pixels. Otherwise the drag goes ahead without a picture.
    if (picture.width > 0 && picture.height > 0 &&
        picture.pixels.size() == static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        // This format holds a pixel as 0xAARRGGBB, just like the picture's, so rows are copied
        // unconverted at 4 bytes per pixel.
        QImage image(picture.width, picture.height, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height; ++y)
            std::memcpy(image.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * picture.width,
                        static_cast<std::size_t>(picture.width) * 4);
        drag->setPixmap(QPixmap::fromImage(image));
        drag->setHotSpot(QPoint(picture.hotSpot.x, picture.hotSpot.y));
    }
    CDragWatcher watcher(drop);
    // An override of GiveFeedback hears of each change of action; its return value is not read
    // here.
    QObject::connect(drag, &QDrag::actionChanged, &watcher,
                     [drop](Qt::DropAction action) { drop->GiveFeedback(EffectOf(action)); });
    // Queued so that it runs inside the event loop of exec below. Called directly, the filter
    // would be in place before Qt's own and so run after it.
    QMetaObject::invokeMethod(&watcher, [&watcher] { watcher.Start(); }, Qt::QueuedConnection);
    // Copy is preferred where both are allowed; move is preferred when it is allowed and copy is
    // not.
    const Qt::DropAction preferred = (allowed & Qt::MoveAction) && !(allowed & Qt::CopyAction) ? Qt::MoveAction
                                                                                               : Qt::CopyAction;
    // Blocks until the drag has ended. The drag object may be gone afterwards, so it is not
    // touched again.
    const Qt::DropAction result = drag->exec(allowed, preferred);
    // Needed after a drag that was not cancelled, as the watcher is about to go out of scope;
    // after a cancel it is already removed and this does nothing.
    qApp->removeEventFilter(&watcher);
    // The mask keeps an action the caller did not allow from being reported as carried out.
    return EffectOf(result) & effects;
}
