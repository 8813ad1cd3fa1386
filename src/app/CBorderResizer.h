// Resizing of a frameless window from a 5-pixel strip along its edges, wherever the pointer is over
// the window (its own area, its child widgets or an embedded native window). Installed as an
// application event filter; uses the window system's resize when it offers one and resizes by hand
// otherwise, never below the window's minimum size. UI thread only.
#pragma once

#include <functional>

#include <QObject>
#include <QPoint>
#include <QRect>

class QWidget;
class QWindow;

class CBorderResizer : public QObject {
    Q_OBJECT
public:
    // `embedded`: a native child window whose input counts as the window's; `suspended`: true while
    // the window must not be resized (maximised).
    CBorderResizer(QWidget* window, QWindow* embedded, std::function<bool()> suspended);

    bool IsResizing() const { return m_edges != Qt::Edges(); }
    // The edges under a global position (none inside, or while suspended).
    Qt::Edges EdgesAt(const QPoint& globalPos) const;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool Begin(Qt::Edges edges, const QPoint& globalPos);

    QWidget* m_window;
    QWindow* m_embedded;
    std::function<bool()> m_suspended;
    Qt::Edges m_edges;
    QPoint m_start;
    QRect m_geometry;
};
