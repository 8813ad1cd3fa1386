// Picks a subtitle file for the media being played. Run modally from the main menu; on confirm it
// keeps the edit's text as Path() and posts UM_SUBTITLE_FILE to its parent.
#pragma once

#include <functional>

#include <QDialog>
#include <QString>

class CButtonEx;
class QLineEdit;

class CSubTitleDlg : public QDialog {
    Q_OBJECT
public:
    // Replaces the file browser (tests); returns the chosen files, empty on cancel.
    using Browser = std::function<QStringList(QWidget* parent)>;

    explicit CSubTitleDlg(QWidget* parent);
    const QString& Path() const { return m_path; }
    void SetBrowser(Browser browser) { m_browser = std::move(browser); }
    // The "浏览" button's action.
    void Browse();
    QLineEdit* Edit() const { return m_edit; }
    CButtonEx* ConfirmButton() const { return m_ok; }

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
    CButtonEx* m_load = nullptr;
    CButtonEx* m_close = nullptr;
    QString m_path;
    Browser m_browser;
};
