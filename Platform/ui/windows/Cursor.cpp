/*
 * Pairs cursor ids with Qt shapes in one constant table and hands out pointers to its entries as
 * cursor handles, so a handle stays valid for the whole run and needs no freeing.
 */
#include "Platform/ui/windows/Cursor.h"

#include "Platform/ui/windows/WndWidget.h"

#include <QApplication>
#include <QCursor>

struct CursorShape
{
    int id;
    Qt::CursorShape shape;
};

namespace {

constexpr CursorShape kCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},       {IDC_IBEAM, Qt::IBeamCursor},       {IDC_WAIT, Qt::WaitCursor},
    {IDC_CROSS, Qt::CrossCursor},       {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZENESW, Qt::SizeBDiagCursor},
    {IDC_SIZEWE, Qt::SizeHorCursor},    {IDC_SIZENS, Qt::SizeVerCursor},    {IDC_SIZEALL, Qt::SizeAllCursor},
    {IDC_NO, Qt::ForbiddenCursor},      {IDC_HAND, Qt::PointingHandCursor}, {IDC_APPSTARTING, Qt::BusyCursor},
    {IDC_GRAB_OPEN, Qt::OpenHandCursor}, {IDC_GRAB_CLOSED, Qt::ClosedHandCursor},
};

HCURSOR g_current = &kCursors[0];

} // namespace

HCURSOR LoadCursor(int id)
{
    for (const CursorShape& c : kCursors)
        if (c.id == id)
            return &c;
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR before = g_current;
    // A null handle is a query: the current cursor is answered and nothing changes.
    if (!cursor)
        return before;
    g_current = cursor;
    // A widget that grabs the mouse gets its events wherever the pointer is, so it goes first.
    QWidget* target = QWidget::mouseGrabber();
    if (!target)
        target = QApplication::widgetAt(QCursor::pos());
    if (target)
        target->setCursor(cursor->shape);
    return before;
}

CWaitCursor::CWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }

CWaitCursor::~CWaitCursor() { QApplication::restoreOverrideCursor(); }
