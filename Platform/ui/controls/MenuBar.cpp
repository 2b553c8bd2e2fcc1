#include "Platform/ui/controls/MenuBar.h"

#include "Platform/ui/controls/Menu.h"
#include "Platform/ui/windows/WndWidget.h"

#include <QAction>
#include <QEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolTip>

namespace {

QString TextOf(const CMenu::Item& item) { return QString::fromUtf8(item.text.c_str()); }

bool Enabled(const CMenu::Item& item) { return !(item.flags & (MF_GRAYED | MF_DISABLED)); }

// A greyed item says why as its tooltip (and as the status text a status bar would show); an
// enabled one has none, so its text is not repeated beside it.
void ApplyState(QAction* action, const CMenu::Item& item)
{
    action->setEnabled(Enabled(item));
    const QString reason = Enabled(item) ? QString() : QString::fromUtf8(item.reason.c_str());
    action->setToolTip(reason);
    action->setStatusTip(reason);
}

// The bar inside the window's widget. It follows the window's width and holds the window's client
// area below itself through the widget's top margin.
class CMenuBarWidget : public QMenuBar
{
public:
    CMenuBarWidget(QWidget* host, HWND window, CMenu* menu) : QMenuBar(host), m_window(window), m_menu(menu)
    {
        setObjectName(QStringLiteral("tavelor-menu-bar"));
        host->installEventFilter(this);
        Rebuild();
        Place();
        show();
    }

    ~CMenuBarWidget() override
    {
        if (auto* host = dynamic_cast<CWndWidget*>(parentWidget()))
            SetClientTop(host, 0, this);
    }

    CMenu* Menu() const { return m_menu; }

    // The bar's entries from the menu's items; their popups fill themselves when they open.
    void Rebuild()
    {
        // Popups made by addMenu stay children of their parent after clear(): they go here.
        for (QMenu* old : findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        clear();
        const auto& items = m_menu->Items();
        for (size_t i = 0; i < items.size(); ++i) {
            const CMenu::Item& item = items[i];
            if (item.flags & MF_SEPARATOR) {
                addSeparator();
            } else if ((item.flags & MF_POPUP) && item.submenu) {
                QMenu* popup = addMenu(TextOf(item));
                popup->setToolTipsVisible(true);
                CMenu* source = item.submenu;
                connect(popup, &QMenu::aboutToShow, popup, [this, popup, source] { Fill(popup, source); });
                ApplyState(popup->menuAction(), item);
            } else {
                QAction* action = addAction(TextOf(item));
                Connect(action, item.id);
                ApplyState(action, item);
            }
        }
    }

    void Place()
    {
        auto* host = static_cast<CWndWidget*>(parentWidget());
        const int height = sizeHint().height();
        setGeometry(0, 0, host->width(), height);
        SetClientTop(host, height, this);
        raise();
    }

    // Moves the client area's top edge: the child windows keep their client coordinates, and the
    // whole client area is painted again.
    static void SetClientTop(CWndWidget* host, int top, QWidget* bar)
    {
        const QMargins m = host->contentsMargins();
        const int delta = top - m.top();
        if (delta == 0)
            return;
        for (QObject* child : host->children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget != bar && !widget->isWindow())
                widget->move(widget->pos() + QPoint(0, delta));
        host->setContentsMargins(m.left(), top, m.right(), m.bottom());
        host->invalid += host->rect();
        host->eraseNeeded = true;
        host->update();
    }

protected:
    // The bar shows no tooltips of its own: a greyed entry's reason is shown here.
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QAction* action = actionAt(help->pos());
            if (action && !action->isEnabled() && !action->statusTip().isEmpty()) {
                QToolTip::showText(help->globalPos(), action->statusTip(), this);
                return true;
            }
            QToolTip::hideText();
            event->ignore();
            return true;
        }
        return QMenuBar::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            setGeometry(0, 0, parentWidget()->width(), height());
        return false;
    }

private:
    void Connect(QAction* action, UINT id)
    {
        const HWND window = m_window;
        connect(action, &QAction::triggered, action,
                [window, id] { ::PostMessage(window, WM_COMMAND, MAKEWPARAM(static_cast<int>(id), 0), 0); });
    }

    void Fill(QMenu* popup, CMenu* source)
    {
        for (QMenu* old : popup->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly))
            old->deleteLater();
        popup->clear();
        for (const CMenu::Item& item : source->Items()) {
            if (item.flags & MF_SEPARATOR) {
                popup->addSeparator();
            } else if ((item.flags & MF_POPUP) && item.submenu) {
                QMenu* child = popup->addMenu(TextOf(item));
                child->setToolTipsVisible(true);
                ApplyState(child->menuAction(), item);
                Fill(child, item.submenu);
            } else {
                QAction* action = popup->addAction(TextOf(item));
                ApplyState(action, item);
                if (item.flags & MF_CHECKED) {
                    action->setCheckable(true);
                    action->setChecked(true);
                }
                Connect(action, item.id);
            }
        }
    }

    HWND m_window;
    CMenu* m_menu;
};

CMenuBarWidget* BarOf(QWidget* host)
{
    return host ? host->findChild<CMenuBarWidget*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

BOOL SetMenu(HWND window, CMenu* menu)
{
    CWndWidget* host = WidgetOfHandle(window);
    if (!host || !host->isWindow())
        return FALSE;
    if (CMenuBarWidget* old = BarOf(host)) {
        if (old->Menu() == menu)
            return TRUE;
        delete old;
    }
    if (menu)
        new CMenuBarWidget(host, window, menu);
    return TRUE;
}

CMenu* GetMenu(HWND window)
{
    CMenuBarWidget* bar = BarOf(WidgetOfHandle(window));
    return bar ? bar->Menu() : nullptr;
}

BOOL DrawMenuBar(HWND window)
{
    CMenuBarWidget* bar = BarOf(WidgetOfHandle(window));
    if (!bar)
        return FALSE;
    bar->Rebuild();
    bar->Place();
    return TRUE;
}
