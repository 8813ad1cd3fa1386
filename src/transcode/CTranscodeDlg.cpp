/*
 * Runs the frameless transcode window. It holds a job list with add, delete and empty buttons,
 * start, pause and stop buttons, a tab that picks one of four settings pages, a preview pane and
 * two status labels. Engine progress and notices arrive as CMessageEvent messages in event().
 * Position messages only store a percent, and a timer paints the list and label from it. Every
 * close goes through HideDialog, which asks before stopping a running job and shuts the preview
 * down before hiding. resizeEvent and paintEvent derive the same top value, so the drawn frame and
 * caption sit around the widgets.
 */
#include "transcode/CTranscodeDlg.h"

#include <QCloseEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWindow>
#include <algorithm>

#include "converter/CTranscodePreviewDlg.h"
#include "skin/AppMessageBox.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinFonts.h"
#include "skin/CSkinImage.h"
#include "skin/CSkinTint.h"
#include "skin/CTabCtrlEx.h"
#include "skin/WindowPlacement.h"
#include "transcode/CTranscodeAudioDlg.h"
#include "transcode/CTranscodeNormalsetDlg.h"
#include "transcode/CTranscodeSubtitleDlg.h"
#include "transcode/CTranscodeVideoDlg.h"
#include "transcode/TranscodeTab.h"

namespace {
// The window background, also used for the tab, the buttons' brush, the status labels and the
// caption patch.
const QColor kBackground(237, 237, 237);
} // namespace

// The session is made in the initialiser, before any widget, and the destructor releases it
// explicitly.
CTranscodeDlg::CTranscodeDlg(QWidget* parent, EngineEnvironment environment)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint),
      m_session(std::make_unique<TranscodeSession>(this)) {
    setObjectName("CTranscodeDlg");
    setWindowTitle(tr("转换"));
    setFont(CSkinFonts::Song(12));
    resize(660, 640);

    m_list = new CListCtrlCl(this);
    m_list->setObjectName("list1037");
    m_list->LoadRowImages();
    m_list->setShowGrid(true);
    m_list->setFrameShape(QFrame::StyledPanel);
    m_list->setFrameShadow(QFrame::Sunken);
    const struct {
        const char* title;
        int width;
    } columns[] = {{QT_TR_NOOP("状态"), 55},     {QT_TR_NOOP("文件名"), 120},
                   {QT_TR_NOOP("视频尺寸"), 80}, {QT_TR_NOOP("视频容量(M)"), 80},
                   {QT_TR_NOOP("视频格式"), 80}, {QT_TR_NOOP("文件路径"), 101}};
    // The titles are marked only with QT_TR_NOOP in the array, so tr translates them here. The
    // bound 6 matches the six entries.
    for (int i = 0; i < 6; ++i) {
        m_list->InsertColumn(i, tr(columns[i].title), '1', columns[i].width);
    }
    // Long names and paths keep both ends; the whole text is in the row's tool tip.
    m_list->setTextElideMode(Qt::ElideMiddle);

    m_add = MakeButton(1033, tr("添加视频"));
    m_delete = MakeButton(1048, tr("删除选择"));
    m_empty = MakeButton(1075, tr("清空全部"));
    m_start = MakeButton(1076, tr("开始转换"));
    m_pause = MakeButton(1066, tr("暂停"));
    m_stop = MakeButton(1005, tr("停止"));
    // Delete and empty begin disabled; start, pause and stop begin enabled.
    m_delete->setEnabled(false);
    m_empty->setEnabled(false);
    m_close = new CButtonEx(this);
    m_close->setObjectName("button1101");
    m_close->SetImagesOnBackground(129, 132, 129, 158);
    connect(m_add, &QAbstractButton::clicked, this, &CTranscodeDlg::OnAdd);
    connect(m_delete, &QAbstractButton::clicked, this, &CTranscodeDlg::OnDelete);
    connect(m_empty, &QAbstractButton::clicked, this, &CTranscodeDlg::OnEmpty);
    connect(m_start, &QAbstractButton::clicked, this, &CTranscodeDlg::OnStart);
    connect(m_pause, &QAbstractButton::clicked, this, &CTranscodeDlg::OnPause);
    connect(m_stop, &QAbstractButton::clicked, this, &CTranscodeDlg::OnStop);
    // The close button never closes the window: it hides it through HideDialog, the same path
    // closeEvent takes.
    connect(m_close, &QAbstractButton::clicked, this, &CTranscodeDlg::HideDialog);

    m_tab = TranscodeTab::Make(this, 1077, {tr("常规设置"), tr("视频编码"), tr("音频编码"), tr("字幕")});
    TranscodeTab::SetBackground(m_tab, kBackground);
    m_general = new CTranscodeNormalsetDlg(this);
    m_video = new CTranscodeVideoDlg(this);
    m_audio = new CTranscodeAudioDlg(this);
    m_subtitle = new CTranscodeSubtitleDlg(this);
    // This call comes before the connect, so the general page shows without a currentChanged
    // signal.
    ShowPage(0);
    connect(m_tab, &QTabBar::currentChanged, this, &CTranscodeDlg::ShowPage);

    m_preview = new CTranscodePreviewDlg(this, environment);
    m_preview->setObjectName("CTranscodePreviewDlg");

    m_status = new QLabel(tr("无任务"), this);
    m_status->setObjectName("static1142");
    m_progressLabel = new QLabel(tr("当前进度0%"), this);
    m_progressLabel->setObjectName("static1143");
    // With autoFillBackground set, the palette's Window colour is really painted behind each
    // label's text.
    for (QLabel* label : {m_status, m_progressLabel}) {
        label->setAutoFillBackground(true);
        QPalette lp = label->palette();
        lp.setColor(QPalette::Window, kBackground);
        lp.setColor(QPalette::WindowText, Qt::black);
        label->setPalette(lp);
        label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
}

CTranscodeDlg::~CTranscodeDlg() {
    // This can run after HideDialog has already shut the preview down, so Shutdown is reached
    // twice on that path.
    m_preview->Shutdown();
    // The session goes first: it stops its jobs and waits for their workers, so nothing posts to
    // this dialog afterwards; their hidden files go with them.
    m_session.reset();
}

void CTranscodeDlg::HideDialog() {
    // A job would go on unseen and its file appear later: the user decides first.
    const EngineState s = m_session->State();
    // The question is asked only while a job is playing or paused. Cancel or dismissing the box
    // returns and leaves both the window and the job as they were.
    if (s == EngineState::Playing || s == EngineState::Paused) {
        if (orbi::app::AppMessageBox::show(
                this, tr("正在转换，关闭窗口将停止转换并删除未完成的文件。是否停止?"), QString(),
                QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok) {
            return;
        }
        // OnStop runs only after the user confirms with Ok.
        OnStop();
    }
    // The preview's libVLC thread draws into its window: it ends before the window is unmapped.
    m_preview->Shutdown();
    hide();
}

void CTranscodeDlg::closeEvent(QCloseEvent* e) {
    // The window manager's close goes the way of the close button.
    e->ignore();
    HideDialog();
}

// Each button is named "button<id>" and parented to this dialog, so Button(id) can find it again
// among the direct children.
CButtonEx* CTranscodeDlg::MakeButton(int id, const QString& text) {
    auto* b = new CButtonEx(text, this);
    b->setObjectName(QString("button%1").arg(id));
    b->SetImagesWithDisabled(QBrush(kBackground), 353, 352, 351, 399);
    b->SetShowText(true);
    b->SetTextColor(Qt::black);
    b->SetButtonFont(CSkinFonts::TabText());
    // With auto-default off, the button does not become the default button when it takes focus.
    b->setAutoDefault(false);
    return b;
}

// Returns null when no direct child has that name. m_close, named button1101, is found this way
// too.
CButtonEx* CTranscodeDlg::Button(int id) const {
    return findChild<CButtonEx*>(QString("button%1").arg(id), Qt::FindDirectChildrenOnly);
}

void CTranscodeDlg::ShowPage(int index) {
    m_general->setVisible(index == 0);
    m_video->setVisible(index == 1);
    m_audio->setVisible(index == 2);
    m_subtitle->setVisible(index == 3);
}

void CTranscodeDlg::Message(const QString& text) {
    orbi::app::AppMessageBox::show(this, text);
}

// Every CMessageEvent is consumed here, known or not; only other events reach QWidget.
bool CTranscodeDlg::event(QEvent* e) {
    if (CMessageEvent* m = CMessageEvent::Cast(e)) {
        switch (m->Message()) {
        case orbi::app::UM_POSITION: {
            const EngineState s = m_session->State();
            // A position counts only while a job is playing or paused, only when it is non-zero,
            // and only when WParam equals the session's current serial. Late messages from an
            // earlier job therefore cannot move the bar.
            if ((s == EngineState::Playing || s == EngineState::Paused) && m->LParam() != 0 &&
                m->WParam() == m_session->Serial()) {
                // The value is only stored here; the next timer tick shows it, so 42 becomes
                // "完成42%".
                m_progress = static_cast<int>(m->LParam());
            }
            return true;
        }
        case orbi::app::UM_ENGINE_NOTIFY:
            OnEngineNotice(static_cast<int>(m->WParam()), m->LParam());
            return true;
        case UM_LIST_ROW_CLICK:
            OnRowClick(static_cast<int>(m->LParam()));
            return true;
        default:
            // Unknown messages are swallowed as well and never reach QWidget::event.
            return true;
        }
    }
    return QWidget::event(e);
}

void CTranscodeDlg::timerEvent(QTimerEvent* e) {
    if (e->timerId() == m_timer.timerId()) {
        RefreshProgress();
        return;
    }
    QWidget::timerEvent(e);
}

// Paints from the stored value, so several position messages between two ticks cost one repaint.
void CTranscodeDlg::RefreshProgress() {
    m_list->SetProgress(m_progress);
    m_list->viewport()->update();
    m_progressLabel->setText(tr("完成%1%").arg(m_progress));
}

void CTranscodeDlg::resizeEvent(QResizeEvent*) {
    const int w = width();
    const int h = height();
    // top is h*7/24. At the initial height of 640 it is 186, so the list spans y 30 to 216, the
    // tab sits at 248 and the pages at 270.
    const int top = h * 7 / 24;
    m_list->setGeometry(3, 30, w - 100, top);
    m_add->setGeometry(w - 90, 40, 80, 30);
    m_delete->setGeometry(w - 90, 75, 80, 30);
    m_empty->setGeometry(w - 90, 110, 80, 30);
    m_start->setGeometry(w - 205, h - 65, 60, 30);
    m_pause->setGeometry(w - 135, h - 65, 60, 30);
    m_stop->setGeometry(w - 65, h - 65, 60, 30);
    m_close->setGeometry(w - 40, 0, 30, 30);
    // The tab and the pages fill the right half, inside the rounded frame that paintEvent draws
    // from x w/2+5.
    m_tab->setGeometry(w / 2 + 13, top + 62, w / 2 - 30, 22);
    for (QWidget* page : {static_cast<QWidget*>(m_general), static_cast<QWidget*>(m_video),
                          static_cast<QWidget*>(m_audio), static_cast<QWidget*>(m_subtitle)}) {
        page->setGeometry(w / 2 + 15, top + 84, w / 2 - 30, h / 2 - 65);
    }
    // The preview takes the left half from top+40, just under the divider line at top+38.
    m_preview->setGeometry(0, top + 40, w / 2, h / 2);
    // The bottom strip splits into 5/9 and 4/9 of the width under the line at h-30. At w 660 the
    // labels are 361 and 288 wide.
    m_status->setGeometry(5, h - 29, w * 5 / 9 - 5, 29);
    m_progressLabel->setGeometry(w * 5 / 9 + 5, h - 29, w * 4 / 9 - 5, 29);
}

void CTranscodeDlg::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    // This must match top in resizeEvent, or the frame and caption drift away from the tab and
    // pages.
    const int top = h * 7 / 24;
    QPainter p(this);
    p.fillRect(rect(), kBackground);
    CSkinTint::Draw(p, QRect(0, 0, w, 30), CSkinImage::Load(158));
    CSkinTint::Draw(p, QRect(0, 0, 42, 30), CSkinImage::Load(189));
    CSkinTint::Draw(p, QRect(w - 42, 0, 42, 30), CSkinImage::Load(188));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QColor(177, 177, 177));
    p.setBrush(Qt::NoBrush);
    // The frame runs from (w/2+5, top+50) to (w-3, h*19/24+37). At 660x640 that is x 335 to 657
    // and y 236 to 543, which encloses the pages ending at 525.
    p.drawRoundedRect(QRectF(w / 2 + 5, top + 50, (w - 3) - (w / 2 + 5), (h * 19 / 24 + 37) - (top + 50)), 10,
                      10);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(150, 150, 150));
    p.drawLine(10, top + 38, w - 10, top + 38);
    // The caption is filled after the frame is drawn, over y top+41 to top+61, so it blanks the
    // frame's top edge at top+50 behind the title.
    const QRect caption(w / 2 + 30, top + 41, 70, 20);
    p.fillRect(caption, kBackground);
    p.setFont(CSkinFonts::Song(14));
    p.setPen(Qt::black);
    p.drawText(caption, Qt::AlignCenter, tr("转换设置"));
    p.setPen(QColor(177, 177, 177));
    p.drawLine(0, h - 30, w, h - 30);
}

void CTranscodeDlg::mousePressEvent(QMouseEvent* e) {
    // Only a press in the top 30 pixels, the painted title bar, starts a move. The system move is
    // tried first; if it is refused, the dialog drags itself using the press's offset from its
    // frame's top-left corner.
    if (e->button() == Qt::LeftButton && e->position().y() <= 30) {
        if (windowHandle() != nullptr && windowHandle()->startSystemMove()) {
            return;
        }
        m_dragging = true;
        m_dragOffset = e->globalPosition().toPoint() - frameGeometry().topLeft();
        return;
    }
    QWidget::mousePressEvent(e);
}

void CTranscodeDlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging && (e->buttons() & Qt::LeftButton)) {
        // The stored offset keeps the window at the same place under the cursor, so it does not
        // jump.
        move(e->globalPosition().toPoint() - m_dragOffset);
        return;
    }
    // Any move without the left button held ends a manual drag.
    m_dragging = false;
    QWidget::mouseMoveEvent(e);
}

void CTranscodeDlg::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Centring runs after the base showEvent on every show, so reopening the window after
    // HideDialog centres it again.
    orbi::skin::CentreOnParentWithinScreen(this);
}
