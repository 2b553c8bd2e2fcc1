/*
 * Runs a QTreeWidget behind a tree control's interface of handles, TVITEM values and WM_NOTIFY
 * messages. Impl::Find turns a handle into an item and answers null for a stale one, and most
 * methods begin with it. Qt's signals pass through Notify, which asks the control's own hook
 * before the parent. While SetRedraw has drawing off, appended top-level items wait in `pending`;
 * methods that need the widget's order, layout or selection call Flush first. The widget can
 * outlive the control, so the destructor and WM_DESTROY both cut its ties to this object.
 */
#include "Platform/ui/controls/TreeView.h"

#include "Platform/base/WinMessages.h"
#include "Platform/ui/drawing/Dc.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// A type number of its own lets AsItem tell these items from others before it casts.
constexpr int kItemType = QTreeWidgetItem::UserType + 1;

// An item keeps the caller's values as plain members: a tree of thousands of items is made and
// thrown away in a few milliseconds, without a QVariant per value.
class TreeItem : public QTreeWidgetItem
{
public:
    explicit TreeItem(std::uintptr_t handleValue) : QTreeWidgetItem(kItemType), handle(handleValue) {}

    QVariant data(int column, int role) const override
    {
        // The view asks for the text here each time it needs it; it is converted from UTF-8 on
        // request and is not stored in Qt's own item data.
        if (column == 0 && (role == Qt::DisplayRole || role == Qt::EditRole))
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return QTreeWidgetItem::data(column, role);
    }

    void SetText(const char* newText)
    {
        text = newText ? newText : "";
        // The text bypasses setData, so the view has to be told that it changed.
        emitDataChanged();
    }

    std::uintptr_t handle;
    std::string text;
    LPARAM value = 0;
    int image = 0;
    int selectedImage = 0;
    bool check = false;
    // Asked for while the item was not yet in the widget: applied when it is shown.
    bool expandWanted = false;
};

TreeItem* AsItem(QTreeWidgetItem* item) { return item && item->type() == kItemType ? static_cast<TreeItem*>(item) : nullptr; }

class TreeWidget : public QTreeWidget
{
public:
    using QTreeWidget::QTreeWidget;
    using QTreeWidget::itemFromIndex;
    // Set for owner-drawn trees: paints one row.
    std::function<void(QPainter*, const QRect&, QTreeWidgetItem*)> paintRow;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QTreeWidgetItem* item = itemFromIndex(index);
        if (paintRow && item) {
            // The owner gets the full width of the viewport from x 0, whatever the item's depth or
            // the horizontal scrolling.
            paintRow(painter, QRect(0, option.rect.top(), viewport()->width(), option.rect.height()), item);
            return;
        }
        QTreeWidget::drawRow(painter, option, index);
    }
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override
    {
        if (!paintRow)
            QTreeWidget::drawBranches(painter, rect, index);
    }
};

HTREEITEM ToHandle(QTreeWidgetItem* item)
{
    TreeItem* own = AsItem(item);
    return own ? reinterpret_cast<HTREEITEM>(own->handle) : nullptr;
}

// A text cut to fit a buffer of `limit` bytes with its terminator, never inside a UTF-8 sequence.
std::string CutText(const char* text, int limit)
{
    if (!text)
        return {};
    std::size_t length = std::strlen(text);
    // A limit of 0 or less means no limit. With limit 4, the bytes 61 62 C3 A9 are first cut to 3;
    // the byte at index 3 continues a sequence, so the cut moves back to 2 and leaves "ab".
    if (limit > 0 && length >= static_cast<std::size_t>(limit)) {
        length = static_cast<std::size_t>(limit - 1);
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    return std::string(text, length);
}

} // namespace

struct CTreeCtrl::Impl
{
    // Null once the window is gone, with the items it held.
    QPointer<TreeWidget> tree;
    // Handles are numbers never given twice by one control: itemSlots[handle - base] is the item, null
    // once deleted, so a stale handle names no item.
    std::vector<TreeItem*> itemSlots;
    // Starts at 1 so that no item gets the null handle.
    std::uintptr_t base = 1;
    // Living items, the waiting ones included; slots of deleted items are not counted.
    int count = 0;
    // Top-level items made while drawing is off, with their subtrees: not yet in the widget.
    QList<QTreeWidgetItem*> pending;
    bool filling = false;
    std::vector<QIcon> images;
    int cell = 0;
    int rowHeight = 0;
    // Set while SelectItem runs, so that the report names neither mouse nor keyboard as the cause.
    bool programmatic = false;
    // Mutes selection reports while the control deletes or reorders items itself.
    bool quiet = false;

    ~Impl() { DropPending(); }

    TreeItem* Find(HTREEITEM handle) const
    {
        const auto value = reinterpret_cast<std::uintptr_t>(handle);
        // The comparison with base has to come first: the subtraction is unsigned and would wrap
        // for an older handle.
        if (!tree || value < base || value - base >= itemSlots.size())
            return nullptr;
        return itemSlots[value - base];
    }
    TreeItem* Make()
    {
        // The handle is base plus the index of the slot added next: with base 1 and three slots in
        // use, the item gets handle 4 and slot 3.
        auto* item = new TreeItem(base + itemSlots.size());
        itemSlots.push_back(item);
        ++count;
        return item;
    }
    void Forget(QTreeWidgetItem* item)
    {
        if (TreeItem* own = AsItem(item); own && own->handle >= base && own->handle - base < itemSlots.size()) {
            // The slot stays in place as null, so its number is not given again. Call this before
            // the item is deleted, since it walks the children.
            itemSlots[own->handle - base] = nullptr;
            --count;
        }
        for (int i = 0; i < item->childCount(); ++i)
            Forget(item->child(i));
    }
    // Every handle given so far stops naming an item.
    void ForgetAll()
    {
        // Moves base past the numbers already used: with base 1 and five slots it becomes 6, so
        // handles 1 to 5 fall below it and Find refuses them.
        base += itemSlots.size();
        itemSlots.clear();
        count = 0;
    }
    void DropPending()
    {
        // Deleting a top-level item also deletes its children. No widget owns these items yet, so
        // they have to be freed here.
        qDeleteAll(pending);
        pending.clear();
    }
    // Puts the items made while drawing was off into the widget in one insertion, then opens those
    // asked to be open (the owner hears each expansion as usual).
    void Flush()
    {
        if (pending.isEmpty() || !tree)
            return;
        const QList<QTreeWidgetItem*> items = std::move(pending);
        // Emptied before the insertion and the expansions, because those can run the owner's code,
        // which may call a method that flushes again.
        pending.clear();
        tree->insertTopLevelItems(tree->topLevelItemCount(), items);
        // Pushed in reverse, so that items leave the stack from top to bottom with each parent
        // ahead of its children.
        std::vector<QTreeWidgetItem*> stack(items.rbegin(), items.rend());
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            if (TreeItem* own = AsItem(item); own && own->expandWanted) {
                own->expandWanted = false;
                // Qt can open an item only once it is in a widget, which is why the wish was kept
                // until now.
                item->setExpanded(true);
            }
            for (int i = item->childCount() - 1; i >= 0; --i)
                stack.push_back(item->child(i));
        }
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

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // 0 leaves the height to Qt; SetOwnerDraw sets another value.
        if (m_impl->rowHeight > 0)
            size.setHeight(m_impl->rowHeight);
        return size;
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        QTreeWidgetItem* item = m_impl->tree->itemFromIndex(index);
        if (!item || m_impl->images.empty())
            return;
        const bool selected = option->state & QStyle::State_Selected;
        // This can send TVN_GETDISPINFO, so drawing or measuring a row may run the owner's code.
        const int image = m_owner->GetItemImage(ToHandle(item), selected);
        // An index outside the strip, such as -1, leaves the row without an icon.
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

// What the Qt side needs of the control's protected hooks.
struct TreeAccess
{
    static bool Reflect(CTreeCtrl* control, NMHDR* header) { return control->OnReflectedNotify(header); }
    static void Paint(CTreeCtrl* control, CDC& dc, HTREEITEM item, const RECT& row) { control->PaintItem(dc, item, row); }
    static bool Mouse(CTreeCtrl* control, UINT message, UINT flags, POINT point)
    {
        return control->OnTreeMouse(message, flags, point);
    }
    static bool Key(CTreeCtrl* control, UINT key) { return control->OnTreeKey(key); }
};

namespace {

// Hands the mouse and keys of an owner-drawn tree to its owner first.
class TreeMouseFilter : public QObject
{
public:
    TreeMouseFilter(CTreeCtrl* owner, QObject* parent) : QObject(parent), m_owner(owner) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        UINT message = 0;
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* e = static_cast<QMouseEvent*>(event);
            // Other buttons give 0, and the event then goes to Qt untouched.
            message = e->button() == Qt::LeftButton ? WM_LBUTTONDOWN : e->button() == Qt::RightButton ? WM_RBUTTONDOWN : 0;
            break;
        }
        case QEvent::MouseButtonDblClick:
            message = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton ? WM_LBUTTONDBLCLK : 0;
            break;
        case QEvent::MouseButtonRelease:
            message = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton ? WM_LBUTTONUP : 0;
            break;
        case QEvent::MouseMove: message = WM_MOUSEMOVE; break;
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            const UINT vk = key == Qt::Key_Delete ? 0x2E : key == Qt::Key_F2 ? 0x71 : 0;
            // Only Delete and F2 are offered to the owner; other keys keep their Qt behaviour.
            return vk && TreeAccess::Key(m_owner, vk);
        }
        default: return false;
        }
        if (!message)
            return false;
        // Only mouse events get this far, as the key case has returned, so the cast holds.
        const auto* e = static_cast<QMouseEvent*>(event);
        UINT flags = 0;
        if (e->buttons() & Qt::LeftButton)
            flags |= MK_LBUTTON;
        if (e->buttons() & Qt::RightButton)
            flags |= 0x0002;
        const QPoint p = e->position().toPoint();
        // A true answer from the owner stops the event here, and the tree widget does not act on
        // it.
        return TreeAccess::Mouse(m_owner, message, flags, POINT{p.x(), p.y()});
    }

private:
    CTreeCtrl* m_owner;
};

// The pointer is cast without adjustment, so the struct passed must begin with its NMHDR. It lives
// on the sender's stack and is valid only during the call.
void Notify(CTreeCtrl* control, UINT code, void* header)
{
    auto* hdr = static_cast<NMHDR*>(header);
    hdr->hwndFrom = control->GetSafeHwnd();
    hdr->idFrom = control->GetDlgCtrlID();
    hdr->code = code;
    // A true answer from the control's own hook means handled: the parent is not told.
    if (TreeAccess::Reflect(control, hdr))
        return;
    if (CWnd* parent = control->GetParent())
        parent->SendMessage(WM_NOTIFY, control->GetDlgCtrlID(), reinterpret_cast<LPARAM>(header));
}

void Describe(QTreeWidgetItem* item, TVITEM* out)
{
    // Only the handle and the caller's value are filled in; a receiver that wants the text asks
    // for it by handle. A null item gives a null handle and 0.
    out->mask = TVIF_PARAM;
    out->hItem = ToHandle(item);
    TreeItem* own = AsItem(item);
    out->lParam = own ? own->value : 0;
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
    if (style & (TVS_NOHSCROLL | TVS_NOSCROLL))
        tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (style & TVS_NOSCROLL)
        tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setItemDelegate(new TreeImageDelegate(this, m_impl.get(), tree));
    m_impl->tree = tree;
    // The connections below capture `this` without a context object, so Qt does not end them with
    // the control. The tree's signals have to be blocked before this object goes, as the
    // destructor and WM_DESTROY do.
    QObject::connect(tree, &QTreeWidget::currentItemChanged, [this](QTreeWidgetItem* now, QTreeWidgetItem* was) {
        if (m_impl->quiet)
            return;
        NMTREEVIEW nm;
        // The flag is tested first, since code may select an item while a mouse button is down.
        // Without it, a held button means the mouse, and anything else counts as the keyboard.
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
    // Focus given to the outer widget passes to the tree, which handles the keys.
    host->setFocusProxy(tree);
    tree->setGeometry(0, 0, rect.right - rect.left, rect.bottom - rect.top);
    tree->show();
    return TRUE;
}

void CTreeCtrl::SetRedraw(BOOL redraw)
{
    m_impl->filling = !redraw;
    // Turning drawing on puts the waiting items in; turning it off only changes where later
    // insertions go.
    if (redraw)
        m_impl->Flush();
}

HTREEITEM CTreeCtrl::InsertItem(const TVINSERTSTRUCT* insert)
{
    QTreeWidget* tree = m_impl->tree;
    if (!tree || !insert)
        return nullptr;
    const bool atRoot = !insert->hParent || insert->hParent == TVI_ROOT;
    const HTREEITEM after = insert->hInsertAfter;
    // While drawing is off, top-level items appended wait outside the widget with what is put
    // under them; any other place among the top-level items needs the waiting ones in first.
    const bool wait = m_impl->filling && atRoot && after == TVI_LAST;
    // Without this the index worked out below would ignore the waiting items, and a sibling among
    // them would not be found under the root.
    if (atRoot && !wait)
        m_impl->Flush();
    QTreeWidgetItem* parent = nullptr;
    if (atRoot)
        parent = tree->invisibleRootItem();
    else if (!(parent = m_impl->Find(insert->hParent)))
        return nullptr;
    int index = 0;
    // A null hInsertAfter leaves the index at 0, the same as TVI_FIRST.
    if (after == TVI_LAST)
        index = parent->childCount();
    else if (after && after != TVI_FIRST) {
        QTreeWidgetItem* sibling = m_impl->Find(after);
        // The sibling has to sit under the same parent. A top-level item's parent() is null, so it
        // is compared as the invisible root.
        if (!sibling || (sibling->parent() ? sibling->parent() : tree->invisibleRootItem()) != parent)
            return nullptr;
        index = parent->indexOfChild(sibling) + 1;
    }
    const TVITEM& desc = insert->item;
    // Made after the checks, so a refused insertion uses up no handle and leaves no item behind.
    TreeItem* item = m_impl->Make();
    // Written straight to the member, without the change signal that SetText sends, as the item is
    // in no view yet.
    if (desc.mask & TVIF_TEXT)
        item->text = CutText(desc.pszText, desc.cchTextMax);
    item->value = (desc.mask & TVIF_PARAM) ? desc.lParam : 0;
    item->image = (desc.mask & TVIF_IMAGE) ? desc.iImage : 0;
    item->selectedImage = (desc.mask & TVIF_SELECTEDIMAGE) ? desc.iSelectedImage : 0;
    if (wait)
        m_impl->pending.append(item);
    else
        parent->insertChild(index, item);
    return ToHandle(item);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM handle)
{
    // The item may be among the waiting ones; deleting it there would leave its pointer in the
    // list.
    m_impl->Flush();
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    QTreeWidgetItem* before = m_impl->tree->currentItem();
    // Taken while the item is alive. After the deletion `before` may point to freed memory and is
    // only compared, not followed.
    const HTREEITEM beforeHandle = ToHandle(before);
    m_impl->quiet = true;
    // The handles of the whole subtree are cleared while its children can still be walked. Qt's
    // own selection report is muted, because it could name an item on its way out; the one below
    // replaces it.
    m_impl->Forget(item);
    delete item;
    m_impl->quiet = false;
    QTreeWidgetItem* after = m_impl->tree->currentItem();
    if (after != before) {
        // The owner must not be handed the deleted item.
        NMTREEVIEW nm;
        nm.action = TVC_UNKNOWN;
        // Looked up again by handle: if the old selection was deleted, itself or with its parent,
        // the report carries null.
        Describe(m_impl->Find(beforeHandle), &nm.itemOld);
        Describe(after, &nm.itemNew);
        Notify(this, TVN_SELCHANGED, &nm);
    }
    return TRUE;
}

BOOL CTreeCtrl::DeleteAllItems()
{
    if (!m_impl->tree)
        return FALSE;
    // Only items in the widget can be selected, so the waiting ones do not matter here.
    const bool hadSelection = m_impl->tree->currentItem() != nullptr;
    m_impl->quiet = true;
    m_impl->DropPending();
    // Handles stop working before Qt deletes the items, so no lookup can reach one that is being
    // destroyed.
    m_impl->ForgetAll();
    m_impl->tree->clear();
    m_impl->quiet = false;
    if (hadSelection) {
        NMTREEVIEW nm;
        nm.action = TVC_UNKNOWN;
        // One report stands for the whole clearing, with neither item filled in.
        Notify(this, TVN_SELCHANGED, &nm);
    }
    return TRUE;
}

std::string CTreeCtrl::GetItemText(HTREEITEM handle) const
{
    TreeItem* item = m_impl->Find(handle);
    return item ? item->text : std::string();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM handle, const char* text)
{
    TreeItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    item->SetText(text);
    return TRUE;
}

LPARAM CTreeCtrl::GetItemData(HTREEITEM handle) const
{
    TreeItem* item = m_impl->Find(handle);
    return item ? item->value : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM handle, LPARAM data)
{
    TreeItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    item->value = data;
    return TRUE;
}

int CTreeCtrl::GetItemImage(HTREEITEM handle, bool selected)
{
    TreeItem* item = m_impl->Find(handle);
    if (!item)
        return -1;
    const int stored = selected ? item->selectedImage : item->image;
    // With a callback in either slot the owner answers for both, as it knows the item's state.
    const int image = item->image;
    if (stored != I_IMAGECALLBACK && image != I_IMAGECALLBACK)
        return stored;
    NMTVDISPINFO info;
    info.item.mask = selected ? TVIF_SELECTEDIMAGE : TVIF_IMAGE;
    info.item.hItem = handle;
    info.item.lParam = item->value;
    // A slot marked as callback goes out as 0, so image 0 is used if the owner leaves it alone.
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
    // The top-level items and the selection are the widget's: the waiting items go in first.
    if (!m_impl->pending.isEmpty()) {
        QTreeWidgetItem* of = m_impl->Find(handle);
        // Steps inside a waiting subtree work without the widget and leave it waiting. Only
        // questions about the top level or the selection bring the items in.
        if (code == TVGN_ROOT || code == TVGN_CARET || (!of && code == TVGN_CHILD) ||
            (of && !of->parent() && (code == TVGN_NEXT || code == TVGN_PREVIOUS)))
            m_impl->Flush();
    }
    if (code == TVGN_ROOT)
        return tree->topLevelItemCount() ? ToHandle(tree->topLevelItem(0)) : nullptr;
    if (code == TVGN_CARET)
        return ToHandle(m_impl->Find(ToHandle(tree->currentItem())));
    QTreeWidgetItem* item = m_impl->Find(handle);
    // A null handle or TVI_ROOT is accepted for TVGN_CHILD only, where it asks for the first
    // top-level item.
    if (!item && !(code == TVGN_CHILD && (!handle || handle == TVI_ROOT)))
        return nullptr;
    // Siblings are found through the parent's child list, and for a top-level item that list
    // belongs to the invisible root.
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
    // Uses the item's own parent, not the substitute above, so a top-level item answers null.
    case TVGN_PARENT: return ToHandle(item->parent());
    default: return nullptr;
    }
}

int CTreeCtrl::GetCount() const { return m_impl->tree ? m_impl->count : 0; }

BOOL CTreeCtrl::SelectItem(HTREEITEM handle)
{
    m_impl->Flush();
    QTreeWidget* tree = m_impl->tree;
    QTreeWidgetItem* item = m_impl->Find(handle);
    // A null handle is allowed and clears the selection, while a stale one is refused.
    if (!tree || (handle && !item))
        return FALSE;
    // Set around the Qt call because currentItemChanged fires inside it and reads the flag.
    m_impl->programmatic = true;
    tree->setCurrentItem(item);
    m_impl->programmatic = false;
    if (item)
        tree->scrollToItem(item);
    return TRUE;
}

BOOL CTreeCtrl::Expand(HTREEITEM handle, UINT code)
{
    TreeItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    const bool shown = item->treeWidget() != nullptr;
    // A code other than TVE_EXPAND or TVE_TOGGLE closes the item.
    const bool open = code == TVE_EXPAND || (code == TVE_TOGGLE && !IsExpanded(handle));
    // An item in no widget only records the wish, which Flush carries out; IsExpanded reads the
    // same flag, so toggling works there too.
    if (shown)
        item->setExpanded(open);
    else
        item->expandWanted = open;
    return TRUE;
}

bool CTreeCtrl::IsExpanded(HTREEITEM handle) const
{
    TreeItem* item = m_impl->Find(handle);
    return item && (item->treeWidget() ? item->isExpanded() : item->expandWanted);
}

BOOL CTreeCtrl::EnsureVisible(HTREEITEM handle)
{
    m_impl->Flush();
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    // Opening a closed ancestor sends TVN_ITEMEXPANDED as a user's click would.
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
    // The image only wraps the caller's memory, and each cell is copied out below, so the pixels
    // need to last just for this call. With cell 16 and count 3 the strip is 48 by 16 with 192
    // bytes to a line, and the last cell starts at x 32.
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
    m_impl->Flush();
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item || !rect)
        return FALSE;
    QRect r = m_impl->tree->visualItemRect(item);
    // Empty when the item has no row, for example under a closed parent.
    if (r.isEmpty())
        return FALSE;
    // From the viewport's coordinates to the tree's, which sits at the client area's origin.
    // QRect's right and bottom name the last pixel inside and RECT's the first one outside, hence
    // the 1 added to each.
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
        // From here on Find answers null. The widget deletes the items it holds, but the waiting
        // ones have no owner there and are dropped now.
        m_impl->tree = nullptr;
        m_impl->DropPending();
        m_impl->ForgetAll();
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void CTreeCtrl::SetOwnerDraw(int height)
{
    // Has an effect only after Create, since the settings and filters go onto the widget.
    TreeWidget* tree = m_impl->tree;
    if (!tree)
        return;
    m_impl->rowHeight = height;
    tree->setIndentation(0);
    tree->setRootIsDecorated(false);
    tree->setExpandsOnDoubleClick(false);
    tree->setUniformRowHeights(true);
    // Without tracking Qt reports mouse moves only while a button is held, and the owner would
    // miss plain hovering.
    tree->setMouseTracking(true);
    auto* filter = new TreeMouseFilter(this, tree);
    // Mouse events arrive at the viewport and keys at the tree itself, so the filter is needed on
    // both.
    tree->viewport()->installEventFilter(filter);
    tree->installEventFilter(filter);
    tree->paintRow = [this](QPainter* painter, const QRect& row, QTreeWidgetItem* item) {
        // The owner paints on a row-sized bitmap whose origin is the row's place in the client area.
        CMemoryDC dc(row.width(), row.height(), 0xFFFFFF);
        dc.SetWindowOrg(row.left(), row.top());
        TreeAccess::Paint(this, dc, ToHandle(item), RECT{row.left(), row.top(), row.right() + 1, row.bottom() + 1});
        // Wraps the bitmap's memory without copying it, so it has to be drawn before dc goes out
        // of scope.
        const QImage pixels(static_cast<const uchar*>(dc.Pixels()), row.width(), row.height(), dc.Pitch(),
                            QImage::Format_RGB32);
        painter->drawImage(row.topLeft(), pixels);
    };
    // Rows already laid out take the new height and indentation.
    tree->doItemsLayout();
}

UINT CTreeCtrl::GetItemState(HTREEITEM handle, UINT mask) const
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return 0;
    UINT state = 0;
    if (item == m_impl->tree->currentItem())
        state |= TVIS_SELECTED;
    if (IsExpanded(handle))
        state |= TVIS_EXPANDED;
    return state & mask;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM handle, BOOL check)
{
    TreeItem* item = m_impl->Find(handle);
    if (!item)
        return FALSE;
    // Stored only, with no repaint; a caller that shows the state follows with RedrawItem.
    item->check = check != FALSE;
    return TRUE;
}

BOOL CTreeCtrl::GetCheck(HTREEITEM handle) const
{
    TreeItem* item = m_impl->Find(handle);
    return item && item->check ? TRUE : FALSE;
}

HTREEITEM CTreeCtrl::HitTest(POINT point) const
{
    m_impl->Flush();
    if (!m_impl->tree)
        return nullptr;
    const QPoint inView = m_impl->tree->viewport()->mapFrom(m_impl->tree, QPoint(point.x, point.y));
    // A point that lies on no row gives a null item and so a null handle.
    return ToHandle(m_impl->Find(ToHandle(m_impl->tree->itemAt(inView))));
}

int CTreeCtrl::GetItemDepth(HTREEITEM handle) const
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    if (!item)
        return -1;
    // A top-level item has depth 0 and its children 1.
    int depth = 0;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        ++depth;
    return depth;
}

namespace {

// Records the whole subtree below the item, because taking items out of the widget makes the view
// lose the open state of their descendants too.
void SaveExpansion(QTreeWidgetItem* item, std::vector<std::pair<QTreeWidgetItem*, bool>>& states)
{
    for (int i = 0; i < item->childCount(); ++i) {
        QTreeWidgetItem* child = item->child(i);
        states.emplace_back(child, child->isExpanded());
        SaveExpansion(child, states);
    }
}

} // namespace

BOOL CTreeCtrl::SortChildren(HTREEITEM handle, const std::function<bool(LPARAM, LPARAM)>& less)
{
    m_impl->Flush();
    TreeWidget* tree = m_impl->tree;
    if (!tree || !less)
        return FALSE;
    QTreeWidgetItem* parent = (!handle || handle == TVI_ROOT) ? tree->invisibleRootItem() : m_impl->Find(handle);
    if (!parent)
        return FALSE;
    std::vector<std::pair<QTreeWidgetItem*, bool>> states;
    // Must run before takeChildren, while the view still knows which items are open.
    SaveExpansion(parent, states);
    QTreeWidgetItem* current = tree->currentItem();
    // Taking out the branch that holds the selection moves the current item, and it is put back
    // below; the owner should hear of neither.
    m_impl->quiet = true;
    QList<QTreeWidgetItem*> children = parent->takeChildren();
    // The comparison sees only the caller's values, and items that compare equal keep their order.
    std::stable_sort(children.begin(), children.end(), [&less](QTreeWidgetItem* a, QTreeWidgetItem* b) {
        const TreeItem* ia = AsItem(a);
        const TreeItem* ib = AsItem(b);
        return less(ia ? ia->value : 0, ib ? ib->value : 0);
    });
    parent->addChildren(children);
    // Possible only after the children are back, since setExpanded needs them in the widget.
    for (const auto& [item, open] : states)
        item->setExpanded(open);
    if (current && tree->currentItem() != current)
        tree->setCurrentItem(current);
    m_impl->quiet = false;
    return TRUE;
}

void CTreeCtrl::RedrawItem(HTREEITEM handle)
{
    QTreeWidgetItem* item = m_impl->Find(handle);
    // A waiting item has no row to repaint.
    if (!item || !item->treeWidget())
        return;
    const QRect r = m_impl->tree->visualItemRect(item);
    // The full width is repainted, as an owner-drawn row reaches from edge to edge.
    if (!r.isEmpty())
        m_impl->tree->viewport()->update(QRect(0, r.top(), m_impl->tree->viewport()->width(), r.height()));
}

bool CTreeCtrl::IsItem(HTREEITEM handle) const { return m_impl->Find(handle) != nullptr; }

int CTreeCtrl::GetTextWidth(const char* text) const
{
    if (!m_impl->tree || !text)
        return 0;
    // In pixels, with the tree's own font.
    return m_impl->tree->fontMetrics().horizontalAdvance(QString::fromUtf8(text));
}

void CTreeCtrl::OnSize(UINT, int cx, int cy)
{
    // The tree fills the client area, which lets GetItemRect and HitTest use its coordinates as
    // the control's.
    if (m_impl->tree)
        m_impl->tree->setGeometry(0, 0, cx, cy);
}

void CTreeCtrl::OnSetFocus(CWnd*)
{
    if (m_impl->tree)
        m_impl->tree->setFocus();
}
