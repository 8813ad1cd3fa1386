// The video surface's right-click menu, drawn in the main menu's look: the left strip 329 and the
// item panel 331 stretched behind 25-pixel rows, white "新宋体" 12 medium labels, the row under the
// pointer in (48, 171, 252). Sub-menus use the same look. Actions carry their command in data().
#pragma once

#include <QImage>
#include <QMenu>

class CSurfaceMenu : public QMenu {
    Q_OBJECT
public:
    explicit CSurfaceMenu(QWidget* parent = nullptr);
    QAction* AddCommand(const QString& text, int command);
    CSurfaceMenu* AddSubMenu(const QString& text);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QImage m_strip;
    QImage m_panel;
};
