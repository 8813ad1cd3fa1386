#pragma once
// Owner-drawn report list (job lists). Rows are single-selection; a selected row is filled with
// the progress image 382 over the finished part and the selected-row image 381 over the rest:
// with c columns and progress p, columns i < c * p / 100 are full, column i == c * p / 100 gets
// (p - i * 100 / c) * clientWidth / 100 pixels of progress, later columns none. Other rows take the
// list background, then the column colour, then the cell colour. Text is drawn in "新宋体" 14 with
// the default, column or cell text colour.
//
// Notices posted to the parent (message events):
//   UM_LIST_ROW_CLICK (1268): a row was clicked, lParam = row;
//   UM_LIST_NOTIFY (1130): the list scrolled, a header divider was grabbed or double-clicked, the
//   pointer left the inner area (5 px inside left/right/bottom, 26 px below the top), or the
//   pointer lies outside a cell the owner asked about.
// The owner asks by sending UM_LIST_NOTIFY to the list with wParam = row, lParam = column.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QMap>
#include <QPair>
#include <QTableWidget>

class CHeaderCtrlCl;

class CListCtrlCl : public QTableWidget {
    Q_OBJECT
public:
    explicit CListCtrlCl(QWidget* parent = nullptr);

    CHeaderCtrlCl* Header() const { return m_header; }
    // Appends or inserts a column; align '0' left, '1' centre, '2' right. Returns its index.
    int InsertColumn(int column, const QString& title, char align = '0', int width = 100);
    int InsertItem(int row, const QString& text);
    bool SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const { return rowCount(); }
    bool DeleteItem(int row);
    void DeleteAllItems();
    int GetSelectedRow() const; // -1 for none
    void SetSelectedRow(int row);

    void SetBkColor(const QColor& c);
    QColor BkColor() const { return m_bk; }
    void SetColColor(int column, const QColor& c);
    void SetItemColor(int row, int column, const QColor& c);
    void SetColTextColor(int column, const QColor& c);
    void SetItemTextColor(int row, int column, const QColor& c);
    void SetTextColor(const QColor& c);
    void SetRowHeight(int px);
    int RowHeight() const { return m_rowHeight; }
    // Builds a "新宋体" font of that point size for the screen; it sets the row height only.
    void SetFontSize(int points);
    void SetHeaderHeight(double scale);
    void SetProgress(int percent);
    int Progress() const { return m_progress; }
    void LoadRowImages(int selectedId = 381, int progressId = 382);

    // Pixels of progress fill in a column: -1 = the whole column, 0 = none, else that many pixels.
    static int ProgressPixels(int columns, int progress, int clientWidth, int column);
    // Paints one cell the way the list does (exposed for tests and for the delegate).
    void PaintCell(QPainter& p, const QRect& cellRect, int row, int column, bool selected) const;

protected:
    bool event(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void NotifyParent(int message, qintptr lParam = 0);
    void CheckInnerArea(const QPoint& viewportPos);

    CHeaderCtrlCl* m_header;
    QFont m_cellFont;
    QColor m_bk = Qt::white;
    QColor m_text = Qt::black;
    QMap<int, QColor> m_colBk, m_colText;
    QMap<QPair<int, int>, QColor> m_cellBk, m_cellText;
    QImage m_selectedImg, m_progressImg;
    int m_progress = 0;
    int m_rowHeight = 18;
    QPoint m_lastPointer;
};
