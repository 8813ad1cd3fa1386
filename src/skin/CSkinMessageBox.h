// A message box drawn in the skin: the tinted title strip with the caption and a close button, a
// dark body with the text in white, and skinned text buttons. It answers like QMessageBox::exec
// with the standard button pressed; closing it (close button, Escape) answers Cancel when Cancel is
// offered, else the only button. UI thread only.
#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <vector>

class CButtonEx;
class QLabel;

class CSkinMessageBox : public QDialog {
    Q_OBJECT
public:
    CSkinMessageBox(QWidget* parent, const QString& text, const QString& caption,
                    QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    const QString& Text() const { return m_text; }
    const QString& Caption() const { return m_caption; }
    // The buttons in the order shown, with what each answers.
    const std::vector<std::pair<CButtonEx*, QMessageBox::StandardButton>>& Buttons() const {
        return m_buttons;
    }
    QMessageBox::StandardButton Answer() const { return m_answer; }

    // Shows the box modally; the button pressed.
    QMessageBox::StandardButton Ask();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void reject() override;

private:
    void Answer(QMessageBox::StandardButton b);

    QString m_text;
    QString m_caption;
    QLabel* m_label = nullptr;
    CButtonEx* m_close = nullptr;
    std::vector<std::pair<CButtonEx*, QMessageBox::StandardButton>> m_buttons;
    QMessageBox::StandardButton m_answer = QMessageBox::NoButton;
    QMessageBox::StandardButton m_escapeAnswer = QMessageBox::Ok;
    bool m_dragging = false;
    QPoint m_dragOffset;
};
