// Base of the small skinned dialogs (network stream, subtitle file, settings): a frameless window
// with rounded corners, the tinted title strip and its close button, dragged by any free spot and
// centred over its parent each time it is shown. Subclasses paint their body in PaintBody() and
// place their controls in LayoutBody(). UI thread only.
#pragma once

#include <QDialog>
#include <QString>

class CButtonEx;
class QPainter;

class CSkinnedDialog : public QDialog {
    Q_OBJECT
public:
    // `capWidth`: width of the title strip's end caps (the strip is 30 pixels high).
    CSkinnedDialog(QWidget* parent, const QString& title, int width, int height, int capWidth);
    CButtonEx* CloseButton() const { return m_close; }

protected:
    // The area under the title strip is filled with the dialog body colour before this is called.
    virtual void PaintBody(QPainter& p, int w, int h) = 0;
    virtual void LayoutBody(int w, int h) = 0;
    // The control that takes the focus when the dialog is shown (none: Qt's default).
    virtual QWidget* FirstFocus() const { return nullptr; }

    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QString m_title;
    int m_capWidth;
    CButtonEx* m_close = nullptr;
};
