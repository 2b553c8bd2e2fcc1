#include "Platform/ui/Cursor.h"

#include "Platform/ui/Wnd.h"

#include <QCursor>
#include <QWidget>

struct CursorHandle
{
    eStandardCursor shape;
    Qt::CursorShape qtShape;
};

namespace {

constexpr CursorHandle kCursors[] = {
    {IDC_ARROW, Qt::ArrowCursor},       {IDC_IBEAM, Qt::IBeamCursor},      {IDC_WAIT, Qt::WaitCursor},
    {IDC_SIZENWSE, Qt::SizeFDiagCursor}, {IDC_SIZENESW, Qt::SizeBDiagCursor}, {IDC_SIZEWE, Qt::SizeHorCursor},
    {IDC_SIZENS, Qt::SizeVerCursor},    {IDC_SIZEALL, Qt::SizeAllCursor},  {IDC_HAND, Qt::PointingHandCursor},
};

} // namespace

HCURSOR LoadStandardCursor(eStandardCursor shape)
{
    for (const CursorHandle& c : kCursors)
        if (c.shape == shape)
            return &c;
    return nullptr;
}

HCURSOR GetWindowCursor(const CWnd* window)
{
    if (!window || !window->Widget())
        return nullptr;
    Qt::CursorShape shape = window->Widget()->cursor().shape();
    for (const CursorHandle& c : kCursors)
        if (c.qtShape == shape)
            return &c;
    return &kCursors[0];
}

HCURSOR SetWindowCursor(CWnd* window, HCURSOR cursor)
{
    HCURSOR old = GetWindowCursor(window);
    if (window && window->Widget() && cursor)
        window->Widget()->setCursor(QCursor(cursor->qtShape));
    return old;
}
