/*
 * Turns mouse events anywhere over the frameless window into edge resizing. EdgesAt maps a global
 * point into window coordinates and asks BarLayout::hitTest which border zone it lies in. The
 * event filter uses that zone to set the resize cursor while hovering, and on a left press Begin
 * either hands the drag to the window system or records the start point and geometry. While
 * m_edges is non-empty, every mouse event over the window is consumed and moves the chosen edges
 * by the pointer's total offset, until the button is released.
 */
#include "app/CBorderResizer.h"

#include <algorithm>

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "app/BarLayout.h"

using orbi::app::BarLayout;

namespace {
// Each diagonal pair gets the matching diagonal cursor: top-left and bottom-right share one,
// top-right and bottom-left the other. Any other set holding a left or right edge gets the
// horizontal cursor, and whatever remains (top or bottom alone) gets the vertical one.
Qt::CursorShape cursorFor(Qt::Edges e) {
    if (e == (Qt::TopEdge | Qt::LeftEdge) || e == (Qt::BottomEdge | Qt::RightEdge)) {
        return Qt::SizeFDiagCursor;
    }
    if (e == (Qt::TopEdge | Qt::RightEdge) || e == (Qt::BottomEdge | Qt::LeftEdge)) {
        return Qt::SizeBDiagCursor;
    }
    if (e & (Qt::LeftEdge | Qt::RightEdge)) {
        return Qt::SizeHorCursor;
    }
    return Qt::SizeVerCursor;
}
} // namespace

CBorderResizer::CBorderResizer(QWidget* window, QWindow* embedded, std::function<bool()> suspended)
    : QObject(window), m_window(window), m_embedded(embedded), m_suspended(std::move(suspended)) {}

Qt::Edges CBorderResizer::EdgesAt(const QPoint& globalPos) const {
    // While the callback reports suspension no edge is reported, so the cursor is not changed and
    // no resize starts.
    if (m_suspended && m_suspended()) {
        return {};
    }
    // For a top-level window geometry() is in screen coordinates, so this gives a window-relative
    // point: a window at (100, 50) and a pointer at (103, 60) give (3, 10).
    const QPoint p = globalPos - m_window->geometry().topLeft();
    switch (BarLayout::hitTest(m_window->width(), m_window->height(), p)) {
    case BarLayout::Hit::Left:
        return Qt::LeftEdge;
    case BarLayout::Hit::Right:
        return Qt::RightEdge;
    case BarLayout::Hit::Top:
        return Qt::TopEdge;
    case BarLayout::Hit::Bottom:
        return Qt::BottomEdge;
    case BarLayout::Hit::TopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case BarLayout::Hit::TopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case BarLayout::Hit::BottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case BarLayout::Hit::BottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    case BarLayout::Hit::Client:
        break;
    }
    return {};
}

bool CBorderResizer::Begin(Qt::Edges edges, const QPoint& globalPos) {
    // When the window system accepts an interactive resize it does the work and no manual state is
    // stored, so IsResizing stays false. Otherwise the filter resizes by hand from the saved
    // edges, start point and geometry. Both paths return true, so the starting press is consumed.
    if (m_window->windowHandle() != nullptr && m_window->windowHandle()->startSystemResize(edges)) {
        return true;
    }
    m_edges = edges;
    m_start = globalPos;
    m_geometry = m_window->geometry();
    return true;
}

bool CBorderResizer::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    if (t != QEvent::MouseMove && t != QEvent::MouseButtonPress && t != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // Events count when they target a widget of this window or the embedded native window. Widgets
    // of other top-level windows, such as the floating toolbar, are left alone.
    const bool ours = (widget != nullptr && widget->window() == m_window) || watched == m_embedded;
    if (!ours) {
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(e);
    const QPoint global = me->globalPosition().toPoint();
    // During a manual resize every mouse event over the window is swallowed, so child widgets see
    // no moves or clicks until the release.
    if (IsResizing()) {
        if (t == QEvent::MouseButtonRelease) {
            m_edges = {};
        } else if (t == QEvent::MouseMove) {
            // The new rectangle always starts from the geometry saved at the press plus the total
            // offset, rather than adding up each move. Left and top are held so the size stays at
            // least the minimum: with a 640 minimum width and right at 999, left stops at 360 (999
            // - 640 + 1).
            QRect g = m_geometry;
            const QPoint d = global - m_start;
            const QSize min = m_window->minimumSize();
            if (m_edges & Qt::LeftEdge) {
                g.setLeft(std::min(g.left() + d.x(), g.right() - min.width() + 1));
            }
            if (m_edges & Qt::RightEdge) {
                g.setRight(g.right() + d.x());
            }
            if (m_edges & Qt::TopEdge) {
                g.setTop(std::min(g.top() + d.y(), g.bottom() - min.height() + 1));
            }
            if (m_edges & Qt::BottomEdge) {
                g.setBottom(g.bottom() + d.y());
            }
            m_window->setGeometry(g);
        }
        return true;
    }
    // When no resize is running, a hover with no button updates the cursor and a left press on an
    // edge starts a resize. Anything else passes through to its target.
    const Qt::Edges edges = EdgesAt(global);
    if (t == QEvent::MouseMove && me->buttons() == Qt::NoButton) {
        if (edges) {
            m_window->setCursor(cursorFor(edges));
        } else {
            m_window->unsetCursor();
        }
    } else if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton && edges) {
        return Begin(edges, global);
    }
    return false;
}
