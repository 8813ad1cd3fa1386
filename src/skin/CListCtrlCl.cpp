/*
 * Single-selection table that paints every cell through PaintCell and takes column alignment from
 * its CHeaderCtrlCl. It keeps row text, per-column and per-cell colours, and a progress
 * percentage. The selected row shows a progress image over the done part and a selection image
 * over the rest. Pointer and click activity reaches the parent widget as posted CMessageEvent
 * messages: leaving the list, scrolling, moving outside its inner area or grabbing a header
 * divider posts UM_LIST_NOTIFY, and a left click on a row selects it and posts UM_LIST_ROW_CLICK
 * with the row.
 */
#include "skin/CListCtrlCl.h"

#include "skin/CHeaderCtrlCl.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/SkinIds.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace {
// Draws every cell through the list, so rows look the same however Qt lays them out.
class CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(CListCtrlCl* list) : QStyledItemDelegate(list), m_list(list) {}
    void paint(QPainter* p, const QStyleOptionViewItem& opt, const QModelIndex& idx) const override {
        // Selection is read from the list, not from opt.state, so GetSelectedRow alone decides
        // which row gets the selected look.
        const bool selected = m_list->GetSelectedRow() == idx.row();
        m_list->PaintCell(*p, opt.rect, idx.row(), idx.column(), selected);
    }

private:
    CListCtrlCl* m_list;
};
} // namespace

CListCtrlCl::CListCtrlCl(QWidget* parent) : QTableWidget(parent), m_header(new CHeaderCtrlCl(this)) {
    setHorizontalHeader(m_header);
    m_header->setStretchLastSection(false);
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setShowGrid(false);
    setWordWrap(false);
    m_cellFont = CSkinFonts::DialogText();
    setItemDelegate(new CellDelegate(this));
    LoadRowImages();
    SetRowHeight(m_rowHeight);
    // Presses on header dividers are only seen through this filter on the header's viewport.
    m_header->viewport()->installEventFilter(this);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, m_bk);
    setPalette(pal);
}

int CListCtrlCl::InsertColumn(int column, const QString& title, char align, int width) {
    // Out-of-range positions are clamped; for example, column 9 in a 3-column list inserts at 3
    // and appends. The index actually used is returned.
    column = std::clamp(column, 0, columnCount());
    insertColumn(column);
    setHorizontalHeaderItem(column, new QTableWidgetItem(title));
    setColumnWidth(column, width);
    m_header->SetAlignment(column, align);
    return column;
}

int CListCtrlCl::InsertItem(int row, const QString& text) {
    row = std::clamp(row, 0, rowCount());
    insertRow(row);
    setRowHeight(row, m_rowHeight);
    // Every existing column gets an item here. Columns added after the row have no item until
    // SetItemText creates one.
    for (int c = 0; c < columnCount(); ++c)
        setItem(row, c, new QTableWidgetItem(c == 0 ? text : QString()));
    return row;
}

bool CListCtrlCl::SetItemText(int row, int column, const QString& text) {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return false;
    QTableWidgetItem* it = item(row, column);
    if (it == nullptr)
        setItem(row, column, new QTableWidgetItem(text));
    else
        it->setText(text);
    return true;
}

QString CListCtrlCl::GetItemText(int row, int column) const {
    const QTableWidgetItem* it = item(row, column);
    return it ? it->text() : QString();
}

bool CListCtrlCl::DeleteItem(int row) {
    if (row < 0 || row >= rowCount())
        return false;
    removeRow(row);
    return true;
}

void CListCtrlCl::DeleteAllItems() {
    setRowCount(0);
}

int CListCtrlCl::GetSelectedRow() const {
    // Returns the first selected row, or -1 when nothing is selected or there is no selection
    // model.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void CListCtrlCl::SetSelectedRow(int row) {
    // Out-of-range rows, including -1, clear the selection.
    if (row < 0 || row >= rowCount())
        clearSelection();
    else
        selectRow(row);
    viewport()->update();
}

void CListCtrlCl::SetBkColor(const QColor& c) {
    m_bk = c;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, c);
    setPalette(pal);
    viewport()->update();
}
void CListCtrlCl::SetColColor(int column, const QColor& c) {
    // Colours are keyed by the column, or by the row and column numbers given; PaintCell applies
    // background colours only to unselected cells.
    m_colBk[column] = c;
    viewport()->update();
}
void CListCtrlCl::SetItemColor(int row, int column, const QColor& c) {
    m_cellBk[qMakePair(row, column)] = c;
    viewport()->update();
}
void CListCtrlCl::SetColTextColor(int column, const QColor& c) {
    m_colText[column] = c;
    viewport()->update();
}
void CListCtrlCl::SetItemTextColor(int row, int column, const QColor& c) {
    m_cellText[qMakePair(row, column)] = c;
    viewport()->update();
}
void CListCtrlCl::SetTextColor(const QColor& c) {
    m_text = c;
    viewport()->update();
}

void CListCtrlCl::SetRowHeight(int px) {
    // The height is kept at least 1 and applied both as the default for new rows and to each
    // existing row. A minimum section size of 1 allows rows lower than Qt's default minimum.
    m_rowHeight = std::max(1, px);
    verticalHeader()->setDefaultSectionSize(m_rowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    for (int r = 0; r < rowCount(); ++r)
        setRowHeight(r, m_rowHeight);
}

void CListCtrlCl::SetFontSize(int points) {
    QFont f = CSkinFonts::Song(14);
    const QScreen* s = screen();
    const double dpi = s ? s->logicalDotsPerInchY() : 96.0;
    // Points are converted to pixels at the screen's logical DPI and rounded; for example, 10 pt
    // at 96 dpi gives 13.83, so 13 px. Only the row height is derived from this font; m_cellFont
    // is left unchanged.
    f.setPixelSize(std::max(1, static_cast<int>(points * dpi / 72.0 + 0.5)));
    const QFontMetrics fm(f);
    SetRowHeight(fm.height() + fm.leading() + 1);
}

void CListCtrlCl::SetHeaderHeight(double scale) {
    m_header->SetHeightScale(scale);
}

void CListCtrlCl::SetProgress(int percent) {
    m_progress = std::clamp(percent, 0, 100);
    viewport()->update();
}

void CListCtrlCl::LoadRowImages(int selectedId, int progressId) {
    m_selectedImg = CSkinImage::Load(selectedId);
    m_progressImg = CSkinImage::Load(progressId);
    viewport()->update();
}

int CListCtrlCl::ProgressPixels(int columns, int progress, int clientWidth, int column) {
    // Returns -1 for a fully covered column, a pixel width for the column where the progress ends,
    // and 0 for columns after it. Example: 4 columns at 60% give full = 2, so columns 0 and 1 get
    // -1, column 2 gets (60 - 50) * width / 100 (40 px for a 400 px viewport), and column 3 gets
    // 0.
    if (columns <= 0)
        return 0;
    const int full = columns * progress / 100;
    if (column < full)
        return -1;
    if (column == full)
        return (progress - column * 100 / columns) * clientWidth / 100;
    return 0;
}

void CListCtrlCl::PaintCell(QPainter& p, const QRect& cellRect, int row, int column, bool selected) const {
    QRect r = cellRect;
    // Column 0 is widened 2 px to the left for the background only; the text rect still uses the
    // original cell.
    if (column == 0)
        r.setLeft(r.left() - 2);
    if (selected) {
        // The strip of each row image: two pixels wide from (2, 1), stretched.
        auto strip = [](const QImage& img) {
            return img.isNull() ? QImage() : img.copy(QRect(2, 1, 2, std::max(1, img.height() - 2)));
        };
        const int px = ProgressPixels(columnCount(), m_progress, viewport()->width(), column);
        const QImage prog = strip(m_progressImg), sel = strip(m_selectedImg);
        if (px < 0) {
            if (!prog.isNull())
                p.drawImage(r, prog);
        } else {
            // The done part is capped at the cell width, and the rest starts right after it.
            const QRect done(r.left(), r.top(), std::min(px, r.width()), r.height());
            const QRect rest(done.right() + 1, r.top(), r.width() - done.width(), r.height());
            if (!prog.isNull() && done.width() > 0)
                p.drawImage(done, prog);
            if (!sel.isNull() && rest.width() > 0)
                p.drawImage(rest, sel);
        }
    } else {
        // Fills are layered: base colour, then column colour, then cell colour, so the most
        // specific opaque one shows.
        p.fillRect(r, m_bk);
        if (m_colBk.contains(column))
            p.fillRect(r, m_colBk.value(column));
        if (m_cellBk.contains(qMakePair(row, column)))
            p.fillRect(r, m_cellBk.value(qMakePair(row, column)));
    }
    int flags = Qt::AlignVCenter | Qt::TextSingleLine;
    switch (m_header->Alignment(column)) {
    case '1':
        flags |= Qt::AlignHCenter;
        break;
    case '2':
        flags |= Qt::AlignRight;
        break;
    default:
        flags |= Qt::AlignLeft;
        break;
    }
    // Text colour precedence is cell, then column, then the list default.
    QColor c = m_text;
    if (m_colText.contains(column))
        c = m_colText.value(column);
    if (m_cellText.contains(qMakePair(row, column)))
        c = m_cellText.value(qMakePair(row, column));
    p.save();
    p.setFont(m_cellFont);
    p.setPen(c);
    // A text wider than its column is shortened with an ellipsis where the view's elide mode says,
    // never cut at both ends by the centring.
    const QRect textRect = cellRect.adjusted(2, 0, -2, 0);
    p.drawText(
        textRect, flags,
        QFontMetrics(m_cellFont).elidedText(GetItemText(row, column), textElideMode(), textRect.width()));
    p.restore();
}

void CListCtrlCl::NotifyParent(int message, qintptr lParam) {
    // wParam is always 0; the row, when there is one, travels in lParam.
    CMessageEvent::Post(parentWidget(), message, 0, lParam);
}

void CListCtrlCl::CheckInnerArea(const QPoint& viewportPos) {
    // Inner area in list coordinates: 5 px inside left, right and bottom, 26 px below the top.
    const QPoint pt = viewport()->mapTo(this, viewportPos);
    // The right edge is at w - 5 and the bottom at h - 5. For example, a 200 x 150 list gives an
    // area from (5, 26) to (194, 144).
    const QRect inner(5, 26, width() - 10, height() - 31);
    if (!inner.contains(pt))
        NotifyParent(UM_LIST_NOTIFY);
}

bool CListCtrlCl::event(QEvent* e) {
    if (CMessageEvent* m = CMessageEvent::Cast(e)) {
        if (m->Message() == UM_LIST_NOTIFY) {
            // The owner asks whether the pointer is still over (row, column).
            const int row = static_cast<int>(m->WParam()), col = static_cast<int>(m->LParam());
            const QRect cell = visualRect(model()->index(row, col)).adjusted(-2, -2, 2, 2);
            if (!cell.contains(m_lastPointer))
                NotifyParent(UM_LIST_NOTIFY);
            // The message is consumed either way, so the base class never sees it.
            return true;
        }
    }
    return QTableWidget::event(e);
}

void CListCtrlCl::mouseMoveEvent(QMouseEvent* e) {
    m_lastPointer = e->position().toPoint();
    // Every mouse move takes keyboard focus for the list.
    setFocus(Qt::MouseFocusReason);
    CheckInnerArea(m_lastPointer);
    QTableWidget::mouseMoveEvent(e);
}

void CListCtrlCl::mousePressEvent(QMouseEvent* e) {
    // The base handler runs first so Qt's own selection happens, then the row is set explicitly
    // and reported. Clicks below the last row, where rowAt returns -1, post nothing.
    QTableWidget::mousePressEvent(e);
    const int row = rowAt(e->position().toPoint().y());
    if (e->button() == Qt::LeftButton && row >= 0) {
        SetSelectedRow(row);
        NotifyParent(UM_LIST_ROW_CLICK, row);
    }
}

void CListCtrlCl::leaveEvent(QEvent* e) {
    NotifyParent(UM_LIST_NOTIFY);
    QTableWidget::leaveEvent(e);
}

void CListCtrlCl::scrollContentsBy(int dx, int dy) {
    QTableWidget::scrollContentsBy(dx, dy);
    NotifyParent(UM_LIST_NOTIFY);
}

bool CListCtrlCl::eventFilter(QObject* watched, QEvent* e) {
    if (watched == m_header->viewport() &&
        (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)) {
        const int x = static_cast<QMouseEvent*>(e)->position().toPoint().x();
        for (int i = 0; i < m_header->count(); ++i) {
            const int edge = m_header->sectionViewportPosition(i) + m_header->sectionSize(i);
            // A press within 3 px of a section's right edge counts as grabbing a divider. The
            // event still goes on to the header afterwards, so resizing works as usual.
            if (std::abs(x - edge) <= 3) {
                NotifyParent(UM_LIST_NOTIFY); // a divider was grabbed or double-clicked
                break;
            }
        }
    }
    return QTableWidget::eventFilter(watched, e);
}
