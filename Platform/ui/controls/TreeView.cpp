#include "Platform/ui/controls/TreeView.h"

#include "Platform/base/WinMessages.h"

#include <QApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <cstring>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kSelectedImageRole = Qt::UserRole + 2;

class TreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    using QTreeWidget::itemFromIndex;
};

HTREEITEM ToHandle(QTreeWidgetItem* item) { return reinterpret_cast<HTREEITEM>(item); }

// A text cut to fit a buffer of `limit` bytes with its terminator, never inside a UTF-8 sequence.
QString CutText(const char* text, int limit)
{
    if (!text)
        return {};
    std::size_t length = std::strlen(text);
    if (limit > 0 && length >= static_cast<std::size_t>(limit)) {
        length = static_cast<std::size_t>(limit - 1);
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

} // namespace

struct CTreeCtrl::Impl
{
    // Null once the window is gone, with the items it held.
    QPointer<TreeWidget> tree;
    std::unordered_set<QTreeWidgetItem*> live;
    std::vector<QIcon> images;
    int cell = 0;
    bool programmatic = false;
    bool quiet = false;

    QTreeWidgetItem* Find(HTREEITEM handle) const
    {
        auto* item = reinterpret_cast<QTreeWidgetItem*>(handle);
        return tree && live.count(item) ? item : nullptr;
    }
    void Forget(QTreeWidgetItem* item)
    {
        live.erase(item);
        for (int i = 0; i < item->childCount(); ++i)
            Forget(item->child(i));
    }
};

// Asks the owner for an item's image as the row is drawn.
class TreeImageDelegate : public QStyledItemDelegate
{
public:
    TreeImageDelegate(CTreeCtrl* owner, CTreeCtrl::Impl* impl, QObject* parent)
        : QStyledItemDelegate(parent), m_owner(owner), m_impl(impl)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QTreeWidgetItem* item = m_impl->tree->itemFromIndex(index);
        if (!item || m_impl->images.empty())
            return;
        const bool selected = option->state & QStyle::State_Selected;
        const int image = m_owner->GetItemImage(ToHandle(item), selected);
        if (image < 0 || image >= static_cast<int>(m_impl->images.size()))
            return;
        option->icon = m_impl->images[static_cast<std::size_t>(image)];
        option->features |= QStyleOptionViewItem::HasDecoration;
        option->decorationSize = QSize(m_impl->cell, m_impl->cell);
    }

private:
    CTreeCtrl* m_owner;
    CTreeCtrl::Impl* m_impl;
};

CTreeCtrl::CTreeCtrl() : m_impl(std::make_unique<Impl>()) {}
CTreeCtrl::~CTreeCtrl()
{
    // The window outlives this object by a moment; it must not report to it any more, nor lay out
    // its rows through a delegate that reads this object.
    if (m_impl->tree) {
        m_impl->tree->blockSignals(true);
        m_impl->tree->setItemDelegate(new QStyledItemDelegate(m_impl->tree));
    }
}

namespace {

void Notify(CWnd* control, UINT code, void* header)
{
    auto* hdr = static_cast<NMHDR*>(header);
    hdr->hwndFrom = control->GetSafeHwnd();
    hdr->idFrom = control->GetDlgCtrlID();
    hdr->code = code;
    if (CWnd* parent = control->GetParent())
        parent->SendMessage(WM_NOTIFY, control->GetDlgCtrlID(), reinterpret_cast<LPARAM>(header));
}

void Describe(QTreeWidgetItem* item, TVITEM* out)
{
    out->mask = TVIF_PARAM;
    out->hItem = ToHandle(item);
    out->lParam = item ? static_cast<LPARAM>(item->data(0, kDataRole).toLongLong()) : 0;
}

} // namespace

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id)
{
    if (!CWnd::Create("", style | WS_CHILD, rect, parent, id))
        return FALSE;
    QWidget* host = Widget();
    auto* tree = new TreeWidget(host);
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setFrameStyle(QFrame::NoFrame);
    tree->setItemDelegate(new TreeImageDelegate(this, m_impl.get(), tree));
    m_impl->tree = tree;
    QObject::connect(tree, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* now, QTreeWidgetItem* was) {
        if (m_impl->quiet)
            return;
        NMTREEVIEW nm;
        nm.action = m_impl->programmatic                        ? TVC_UNKNOWN
                    : QApplication::mouseButtons() != Qt::NoButton ? TVC_BYMOUSE
                                                                   : TVC_BYKEYBOARD;
        Describe(m_impl->Find(ToHandle(was)), &nm.itemOld);
        Describe(now, &nm.itemNew);
        Notify(this, TVN_SELCHANGED, &nm);
    });
    auto expanded = [this](QTreeWidgetItem* item, UINT action) {
        NMTREEVIEW nm;
        nm.action = action;
        Describe(item, &nm.itemNew);
        Notify(this, TVN_ITEMEXPANDED, &nm);
    };
    QObject::connect(tree, &QTreeWidget::itemExpanded, [expanded](QTreeWidgetItem* item) { expanded(item, TVE_EXPAND); });
    QObject::connect(tree, &QTreeWidget::itemCollapsed,
                     [expanded](QTreeWidgetItem* item) { expanded(item, TVE_COLLAPSE); });
    QObject::connect(tree, &QTreeWidget::itemClicked, [this] {
        NMHDR nm;
        Notify(this, NM_CLICK, &nm);
    });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, [this] {
        NMHDR nm;
        Notify(this, NM_DBLCLK, &nm);
    });
    host->setFocusProxy(tree);
    tree->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    tree->show();
    return TRUE;
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert)
{
    QTreeWidget* tree = m_impl->tree;
    if (!tree)
        m_impl->live.clear();
    if (!tree || !insert)
        return nullptr;
    QTreeWidgetItem* parent = nullptr;
    if (!insert->hParent || insert->hParent == TVI_ROOT)
        parent = tree->invisibleRootItem();
    else if (!(parent = m_impl->Find(insert->hParent)))
        return nullptr;
    int index = 0;
    const HTREEITEM after = insert->hInsertAfter;
    if (after == TVI_LAST)
        index = parent->childCount();
    else if (after && after != TVI_FIRST) {
        QTreeWidgetItem* sibling = m_impl->Find(after);
        if (!sibling || (sibling->parent() ? sibling->parent() : tree->invisibleRootItem()) != parent)
            return nullptr;
        index = parent->indexOfChild(sibling) + 1;
    }
    const TVITEM& desc = insert->item;
    auto* item = new QTreeWidgetItem;
    if (desc.mask & TVIF_TEXT)
        item->setText(0, CutText(desc.pszText, desc.cchTextMax));
    item->setData(0, kDataRole, static_cast<qlonglong>((desc.mask & TVIF_PARAM) ? desc.lParam : 0));
    item->setData(0, kImageRole, (desc.mask & TVIF_IMAGE) ? desc.iImage : 0);
    item->setData(0, kSelectedImageRole, (desc.mask & TVIF_SELECTEDIMAGE) ? desc.iSelectedImage : 0);
    m_impl->live.insert(item);
    parent->insertChild(index, item);
    return ToHandle(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    QTreeWidgetItem* before = m_impl->tree->currentItem();
    m_impl->quiet = true;
    m_impl->Forget(item);
    delete item;
    m_impl->quiet = false;
    QTreeWidgetItem* after = m_impl->tree->currentItem();
    if (after != before) {
        // The owner must not be handed the deleted item.
        NMTREEVIEW nm;
        nm.action = TVC_UNKNOWN;
        Describe(m_impl->Find(ToHandle(before)), &nm.itemOld);
        Describe(after, &nm.itemNew);
        Notify(this, TVN_SELCHANGED, &nm);
    }
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    if (!m_impl->tree)
        return FALSE;
    const bool hadSelection = m_impl->tree->currentItem() != nullptr;
    m_impl->quiet = true;
    m_impl->live.clear();
    m_impl->tree->clear();
    m_impl->quiet = false;
    if (hadSelection) {
        NMTREEVIEW nm;
        nm.action = TVC_UNKNOWN;
        Notify(this, TVN_SELCHANGED, &nm);
    }
    return TRUE;
}

std::string CTreeCtrl::GetItemText(HTREEITEM handle) const
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    return item ? item->text(0).toUtf8().toStdString() : std::string();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, const char* text)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    item->setText(0, QString::fromUtf8(text ? text : ""));
    return TRUE;
}

LPARAM CTreeCtrl::GetItemData(HTREEITEM handle) const
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    return item ? static_cast<LPARAM>(item->data(0, kDataRole).toLongLong()) : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, LPARAM data)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    item->setData(0, kDataRole, static_cast<qlonglong>(data));
    return TRUE;
}

int CTreeCtrl::GetItemImage(HTREEITEM handle, bool selected)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return -1;
    const int stored = item->data(0, selected ? kSelectedImageRole : kImageRole).toInt();
    // With a callback in either slot the owner answers for both, as it knows the item's state.
    const int image = item->data(0, kImageRole).toInt();
    if (stored != I_IMAGECALLBACK && image != I_IMAGECALLBACK)
        return stored;
    NMTVDISPINFO info;
    info.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
    info.item.hItem = handle;
    info.item.lParam = static_cast<LPARAM>(item->data(0, kDataRole).toLongLong());
    info.item.iImage = image == I_IMAGECALLBACK ? 0 : image;
    info.item.iSelectedImage = stored == I_IMAGECALLBACK ? 0 : stored;
    Notify(this, TVN_GETDISPINFO, &info);
    if (stored == I_IMAGECALLBACK)
        return selected ? info.item.iSelectedImage : info.item.iImage;
    return selected ? stored : info.item.iImage;
}

HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM handle, UINT code) const
{
    QTreeWidget* tree = m_impl->tree;
    if (!tree)
        return nullptr;
    if (code == TVGN_ROOT)
        return tree->topLevelItemCount() ? ToHandle(tree->topLevelItem(0)) : nullptr;
    if (code == TVGN_CARET)
        return ToHandle(m_impl->Find(ToHandle(tree->currentItem())));
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item && !(code == TVGN_CHILD && (!handle || handle == TVI_ROOT)))
        return nullptr;
    QTreeWidgetItem* parent = item ? item->parent() : nullptr;
    if (!parent)
        parent = tree->invisibleRootItem();
    switch (code) {
    case TVGN_CHILD: {
        QTreeWidgetItem* of = item ? item : tree->invisibleRootItem();
        return of->childCount() ? ToHandle(of->child(0)) : nullptr;
    }
    case TVGN_NEXT: {
        const int i = parent->indexOfChild(item) + 1;
        return i < parent->childCount() ? ToHandle(parent->child(i)) : nullptr;
    }
    case TVGN_PREVIOUS: {
        const int i = parent->indexOfChild(item) - 1;
        return i >= 0 ? ToHandle(parent->child(i)) : nullptr;
    }
    case TVGN_PARENT: return ToHandle(item->parent());
    default: return nullptr;
    }
}

int CTreeCtrl::GetCount() const { return m_impl->tree ? static_cast<int>(m_impl->live.size()) : 0; }

BOOL CTreeCtrl::SelectItem(HTREEITEM handle)
{
    QTreeWidget* tree = m_impl->tree;
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!tree || (handle && !item))
        return FALSE;
    m_impl->programmatic = true;
    tree->setCurrentItem(item);
    m_impl->programmatic = false;
    if (item)
        tree->scrollToItem(item);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM handle, UINT code)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    const bool open = code == TVE_EXPAND || (code == TVE_TOGGLE && !item->isExpanded());
    item->setExpanded(open);
    return TRUE;
}

bool CTreeCtrl::IsExpanded(HTREEITEM handle) const
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    return item && item->isExpanded();
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM handle)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    m_impl->tree->scrollToItem(item);
    return TRUE;
}

void CTreeCtrl::SetImageStrip(const std::uint32_t* pixels, int cell, int count)
{
    m_impl->images.clear();
    m_impl->cell = 0;
    if (!pixels || cell <= 0 || count <= 0)
        return;
    const QImage strip(reinterpret_cast<const uchar*>(pixels), cell * count, cell, cell * count * 4,
                       QImage::Format_ARGB32);
    for (int i = 0; i < count; ++i)
        m_impl->images.emplace_back(QPixmap::fromImage(strip.copy(i * cell, 0, cell, cell)));
    m_impl->cell = cell;
    if (m_impl->tree) {
        m_impl->tree->setIconSize(QSize(cell, cell));
        m_impl->tree->viewport()->update();
    }
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM handle, RECT* rect) const
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item || !rect)
        return FALSE;
    QRect r = m_impl->tree->visualItemRect(item);
    if (r.isEmpty())
        return FALSE;
    r.translate(m_impl->tree->viewport()->mapTo(m_impl->tree, QPoint(0, 0)));
    *rect = RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
    return TRUE;
}

LRESULT CTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY && m_impl->tree) {
        m_impl->tree->blockSignals(true);
        // The widget goes a moment later and may still lay out its rows: not through this object.
        m_impl->tree->setItemDelegate(new QStyledItemDelegate(m_impl->tree));
        m_impl->tree = nullptr;
        m_impl->live.clear();
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CTreeCtrl::OnSize(UINT, int cx, int cy)
{
    if (m_impl->tree)
        m_impl->tree->setGeometry(0, 0, cx, cy);
}

void CTreeCtrl::OnSetFocus(CWnd*)
{
    if (m_impl->tree)
        m_impl->tree->setFocus();
}
