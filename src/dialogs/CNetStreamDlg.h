// Asks for the address of a network stream. Run modally from the main menu; on confirm it keeps
// the text as Location() and posts UM_OPEN_LOCATION to its parent, which opens it.
#pragma once

#include <QDialog>
#include <QString>

class CButtonEx;
class QLineEdit;

class CNetStreamDlg : public QDialog {
    Q_OBJECT
public:
    // A sample camera stream, shown until the user types another address.
    static constexpr const char* kDefaultAddress = "rtsp://192.168.42.1:554/live/ch00_0";

    explicit CNetStreamDlg(QWidget* parent);
    const QString& Location() const { return m_location; }
    QLineEdit* Edit() const { return m_edit; }
    CButtonEx* ConfirmButton() const { return m_ok; }
    CButtonEx* CancelButton() const { return m_cancel; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void Confirm();

    QLineEdit* m_edit = nullptr;
    CButtonEx* m_ok = nullptr;
    CButtonEx* m_cancel = nullptr;
    CButtonEx* m_close = nullptr;
    QString m_location;
};
