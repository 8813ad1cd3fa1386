/*
 * Shows the lent report lines as a tree and copies them as text. The main window sets the lines
 * with SetLines and posts UM_REFRESH_INFO, which event() turns into RebuildTree. The dialog paints
 * its own title strip and frame and places the tree and three image buttons on each resize. Mouse
 * presses on free spots move it, or resize it near an edge.
 */
#include "dialogs/CVideoInfoDlg.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QWindow>

#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"

CVideoInfoDlg::CVideoInfoDlg(QWidget* owner) : QDialog(owner, Qt::Tool | Qt::FramelessWindowHint) {
    setObjectName("CVideoInfoDlg");
    setWindowTitle(tr("属性"));
    setMinimumSize(320, 400);
    resize(480, 440);
    setSizeGripEnabled(false);
    m_title = CSkinImage::Load(299);

    m_tree = new QTreeWidget(this);
    m_tree->setHeaderHidden(true);
    m_tree->setFont(CSkinFonts::Kai(20));
    m_tree->setStyleSheet("QTreeWidget { background: rgb(71,77,81); color: white; border: 0px; }"
                          "QTreeWidget::item:selected { background: rgb(13,85,231); }");
    m_close = new CButtonEx(this);
    m_close->SetImagesOnBackground(316, 132, 316, 299);
    m_closeText = new CButtonEx(this);
    m_closeText->SetImages(320, 317, 320);
    m_closeText->SetToolTipText("Close", true);
    m_copy = new CButtonEx(this);
    m_copy->SetImages(318, 315, 318);
    m_copy->SetToolTipText("Copy", true);
    // Without focus the buttons do not take keyboard focus away from the tree when clicked.
    for (CButtonEx* b : {m_close, m_closeText, m_copy}) {
        b->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_closeText, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_copy, &QAbstractButton::clicked, this, [this] { (void)CopyToClipboard(); });
}

void CVideoInfoDlg::RebuildTree() {
    // The tree is cleared first, so a null line list leaves it empty.
    m_tree->clear();
    if (m_lines == nullptr) {
        return;
    }
    auto* root = new QTreeWidgetItem(m_tree, QStringList("MediaInfo"));
    QTreeWidgetItem* section = nullptr;
    for (const std::string& line : *m_lines) {
        const QString text = QString::fromStdString(line);
        // Example: "Format: x", "General", "Size: 1", "Video", "Codec" give the root the children
        // "Format: x", "General" (holding "Size: 1") and "video" (holding "Codec"). Only exact
        // matches start a section.
        if (line == "General" || line == "Video" || line == "Audio") {
            const QString name = line == "General" ? QString("General") : text.toLower();
            section = new QTreeWidgetItem(root, QStringList(name));
        } else {
            // Lines before the first section hang under the root rather than getting lost.
            new QTreeWidgetItem(section != nullptr ? section : root, QStringList(text));
        }
    }
    m_tree->expandAll();
}

bool CVideoInfoDlg::CopyToClipboard() {
    // For no lines the clipboard is left untouched.
    if (m_lines == nullptr || m_lines->empty()) {
        return false;
    }
    std::string all;
    for (const std::string& line : *m_lines) {
        all += line;
        all += '\n';
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(all));
    return true;
}

bool CVideoInfoDlg::event(QEvent* e) {
    // Only UM_REFRESH_INFO is consumed; every other event, other messages included, goes on to
    // QDialog.
    if (auto* m = CMessageEvent::Cast(e); m != nullptr && m->Message() == orbi::app::UM_REFRESH_INFO) {
        RebuildTree();
        return true;
    }
    return QDialog::event(e);
}

void CVideoInfoDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int w = width();
    const int h = height();
    // This near-black fill is left showing as a 2-pixel frame around the body filled below.
    p.fillRect(rect(), QColor(1, 0, 0));
    CSkinTint::Draw(p, QRect(0, 0, w, 30), m_title);
    p.setPen(Qt::white);
    p.setFont(CSkinFonts::Fixedsys(15));
    p.drawText(QRect(12, 0, w - 60, 30), Qt::AlignLeft | Qt::AlignVCenter, "MediaInfo");
    p.fillRect(QRect(2, 30, w - 4, h - 32), QColor(0x47, 0x4D, 0x51));
}

void CVideoInfoDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    m_close->setGeometry(w - 35, 0, 30, 30);
    // The buttons stand in a column to the right of the tree, which stops 80 pixels short of the
    // right edge.
    m_closeText->setGeometry(w - 70, 60, 60, 30);
    m_copy->setGeometry(w - 70, 100, 60, 30);
    m_tree->setGeometry(0, 30, w - 80, h - 32);
}

void CVideoInfoDlg::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || windowHandle() == nullptr) {
        return;
    }
    // Example: in a 480x440 window, a press at (478, 200) gives RightEdge and a system resize, and
    // (2, 2) in the title strip gives a top-left corner resize. Presses outside the 5-pixel band
    // move the window, but only spots the tree and buttons do not cover reach here.
    const QPoint p = e->position().toPoint();
    Qt::Edges edges;
    if (p.x() < 5) {
        edges |= Qt::LeftEdge;
    }
    if (p.x() >= width() - 5) {
        edges |= Qt::RightEdge;
    }
    if (p.y() < 5) {
        edges |= Qt::TopEdge;
    }
    if (p.y() >= height() - 5) {
        edges |= Qt::BottomEdge;
    }
    if (edges) {
        (void)windowHandle()->startSystemResize(edges);
    } else {
        (void)windowHandle()->startSystemMove();
    }
}
