#pragma once
// Up-down button pair beside a numeric edit. It keeps a position within its range and reports
// each step with the position the step leads to; it never writes the edit itself (the owning
// page mirrors the position into the edit's text). UI thread only.
#include <QWidget>

class QToolButton;

class CSpinCtrl : public QWidget {
    Q_OBJECT
public:
    explicit CSpinCtrl(QWidget* parent = nullptr);
    void SetRange(int low, int high);
    void SetPos(int position); // clamped to the range
    int Pos() const { return m_pos; }
    int Low() const { return m_low; }
    int High() const { return m_high; }
    // One step up (+1) or down (-1), as a click on the arrows does; emits Stepped when it moved.
    void Step(int delta);

signals:
    void Stepped(int position);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    int m_low = 0;
    int m_high = 100;
    int m_pos = 0;
};
