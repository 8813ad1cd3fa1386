/*
 * These tests exercise several skin controls directly, mostly through static helpers and offscreen
 * rendering, with a few driven by QTest input. CArcEdit parses a leading number from its text and
 * filters typed keys, and CEditEx can be limited to digits. CListCtrlCl splits a progress fill
 * across its columns and reports row clicks to its parent as message events, which a MessageSink
 * collects. CMyMenu exposes fixed label and command tables and renders a selected row, and
 * CTabCtrlEx tracks which tab is hovered.
 */
#include "MessageSink.h"
#include "skin/CArcEdit.h"
#include "skin/CEditEx.h"
#include "skin/CListCtrlCl.h"
#include "skin/CMyMenu.h"
#include "skin/CSkinImage.h"
#include "skin/CTabCtrlEx.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

TEST(ArcEdit, ParsesTheLeadingNumber) {
    struct Case {
        const char* text;
        int value;
        double floatValue;
    };
    // The cases show the parsing rules. A leading space is skipped. The number stops at the first
    // character that cannot continue it, such as the "/" in "1/30". A minus sign is not taken.
    // ".5" gives an int of 0 but a float of 0.5. An int that overflows is clamped to 2147483647,
    // while the float keeps the full value.
    const Case cases[] = {
        {"128", 128, 128.0},
        {"25.00 帧/秒", 25, 25.0},
        {"自动", 0, 0.0},
        {"", 0, 0.0},
        {"29.97 fps", 29, 29.97},
        {"1/30", 1, 1.0},
        {" 48000 Hz", 48000, 48000.0},
        {"-5", 5, 5.0},
        {".5", 0, 0.5},
        {"99999999999", 2147483647, 99999999999.0},
    };
    for (const Case& c : cases) {
        int v = -1;
        double f = -1;
        CArcEdit::Parse(QString::fromUtf8(c.text), v, f);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_NEAR(f, c.floatValue, 1e-9) << c.text << " float " << f;
    }
}

TEST(ArcEdit, TypingKeepsDigitsAndOwnerTextIsParsed) {
    CArcEdit e;
    // Typing keeps only digits, so both the letter and the dot are dropped and "1a2.8" becomes
    // "128".
    QTest::keyClicks(&e, QStringLiteral("1a2.8"));
    EXPECT_EQ(e.text(), QStringLiteral("128"));
    EXPECT_EQ(e.Value(), 128);
    EXPECT_DOUBLE_EQ(e.FloatValue(), 128.0);
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.Value(), 12) << "editing keys still work";
    // Text set by the owner is not filtered: the suffix stays, and Value and FloatValue still read
    // the leading number.
    e.setText(QString::fromUtf8("25.00 帧/秒"));
    EXPECT_EQ(e.Value(), 25);
    EXPECT_DOUBLE_EQ(e.FloatValue(), 25.0);
    e.setText(QString::fromUtf8("自动"));
    EXPECT_EQ(e.Value(), 0);
}

TEST(EditEx, DigitsOnlyAcceptsBackspaceButNotDot) {
    CEditEx e;
    e.SetDigitsOnly(true);
    QTest::keyClicks(&e, QStringLiteral("4.2x"));
    EXPECT_EQ(e.text(), QStringLiteral("42"));
    QTest::keyClick(&e, Qt::Key_Backspace);
    EXPECT_EQ(e.text(), QStringLiteral("4"));
    e.SetReadOnlyLook(true);
    // The read-only look also removes keyboard focus and sets the palette's Base and Text colours
    // to the greys checked below.
    EXPECT_EQ(e.focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(e.palette().color(QPalette::Base), QColor(40, 46, 51));
    EXPECT_EQ(e.palette().color(QPalette::Text), QColor(148, 155, 161));
}

TEST(ListCtrlCl, ProgressFillColumns) {
    struct Case {
        int columns, progress, width, column, pixels;
    };
    // ProgressPixels returns -1 for a column the progress has passed completely, 0 for a column it
    // has not reached, and otherwise the filled pixels. For example, 4 columns of 100 pixels at
    // 30% fill 120 pixels: column 0 gets -1, column 1 gets 20 and column 2 gets 0. With no columns
    // the result is 0.
    const Case cases[] = {
        {6, 50, 600, 0, -1},  {6, 50, 600, 2, -1}, {6, 50, 600, 3, 0}, {6, 50, 600, 5, 0},
        {4, 30, 400, 0, -1},  {4, 30, 400, 1, 20}, {4, 30, 400, 2, 0}, {3, 0, 300, 0, 0},
        {3, 100, 300, 2, -1}, {0, 50, 300, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CListCtrlCl::ProgressPixels(c.columns, c.progress, c.width, c.column), c.pixels)
            << c.columns << " columns at " << c.progress << "%, column " << c.column;
}

TEST(ListCtrlCl, SelectedRowShowsProgressThenSelection) {
    CListCtrlCl list;
    list.resize(400, 200);
    for (int c = 0; c < 4; ++c)
        list.InsertColumn(c, QStringLiteral("C%1").arg(c), '1', 100);
    list.InsertItem(0, QStringLiteral("job"));
    list.SetProgress(50);
    const QImage prog = CSkinImage::Load(382), sel = CSkinImage::Load(381);
    auto cellColour = [&](int column, bool selected) {
        QImage img(100, 20, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        list.PaintCell(p, QRect(0, 0, 100, 20), 0, column, selected);
        return img.pixel(90, 10);
    };
    // At 50% across four 100-pixel columns the progress covers columns 0 and 1, so a selected row
    // shows the progress image in column 0 and the selection image in column 3.
    EXPECT_EQ(cellColour(0, true), prog.pixel(2, 10)) << "finished column";
    EXPECT_EQ(cellColour(3, true), sel.pixel(2, 10)) << "remaining column";
    list.SetColColor(1, QColor(10, 20, 30));
    // An unselected row shows no progress: a column with a colour of its own takes that colour,
    // and the others take the white list background.
    EXPECT_EQ(cellColour(1, false), qRgb(10, 20, 30));
    EXPECT_EQ(cellColour(2, false), qRgb(255, 255, 255)) << "list background";
}

TEST(ListCtrlCl, RowClickIsReportedToTheParent) {
    MessageSink parent;
    parent.resize(420, 220);
    // The list is created with the parent widget as its Qt parent, so the parent deletes it.
    auto* list = new CListCtrlCl(&parent);
    list->setGeometry(0, 0, 400, 200);
    list->InsertColumn(0, QStringLiteral("Index"), '0', 80);
    list->InsertColumn(1, QStringLiteral("Input Files"), '0', 300);
    list->InsertItem(0, QStringLiteral("1"));
    list->InsertItem(1, QStringLiteral("2"));
    parent.show();
    const QRect r = list->visualRect(list->model()->index(1, 1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    // The row click reaches the parent as a posted event, so Drain has to deliver it before the
    // recorded messages are read.
    parent.Drain();
    const auto clicks = parent.Of(UM_LIST_ROW_CLICK);
    ASSERT_EQ(clicks.size(), 1u);
    // lParam carries the clicked row (1), and the same row becomes the selection.
    EXPECT_EQ(clicks[0].lParam, 1);
    EXPECT_EQ(list->GetSelectedRow(), 1);
}

TEST(MyMenu, EightLabelsAndTheSelectedColour) {
    const char* expected[] = {"打开文件", "打开网络流", "字幕", "播放记录", "帮助", "设置", "属性", "退出"};
    const int commands[] = {32772, 32789, 32786, 32781, 32780, 32782, 32792, 32779};
    for (int i = 0; i < CMyMenu::kRows; ++i) {
        EXPECT_STREQ(CMyMenu::kLabels[i], expected[i]);
        EXPECT_EQ(CMyMenu::kCommands[i], commands[i]);
    }
    CMyMenu menu;
    const QList<QAction*> items = menu.AddStandardItems();
    ASSERT_EQ(items.size(), 8);
    EXPECT_EQ(items[6]->data().toInt(), 32792);
    // The size hint of 171 x 200 gives each of the eight rows 25 pixels, which is the row height
    // that count uses.
    EXPECT_EQ(menu.sizeHint(), QSize(171, 200));

    const QImage face = menu.RenderFace(2);
    EXPECT_EQ(face.size(), QSize(171, 200));
    // The count starts at x 40, so only the label area on the right is examined.
    auto count = [&](int row, auto pred) {
        int n = 0;
        for (int y = row * 25; y < row * 25 + 25; ++y)
            for (int x = 40; x < 171; ++x)
                n += pred(face.pixel(x, y));
        return n;
    };
    auto selectedBlue = [](QRgb c) {
        // The selected row's label is drawn in about (48, 171, 252) and contains no white, while
        // the other rows draw white labels and no blue.
        return std::abs(qRed(c) - 48) < 6 && std::abs(qGreen(c) - 171) < 6 && std::abs(qBlue(c) - 252) < 6;
    };
    auto white = [](QRgb c) { return qRed(c) > 245 && qGreen(c) > 245 && qBlue(c) > 245; };
    EXPECT_GT(count(2, selectedBlue), 5) << "selected label";
    EXPECT_EQ(count(2, white), 0);
    for (int row : {0, 1, 3, 7}) {
        EXPECT_GT(count(row, white), 5) << "row " << row;
        EXPECT_EQ(count(row, selectedBlue), 0) << "row " << row;
    }
}

TEST(TabCtrlEx, SelectedItemNeverShowsHover) {
    CTabCtrlEx tabs;
    tabs.addTab(QStringLiteral("视频"));
    tabs.addTab(QStringLiteral("音频"));
    tabs.SetImages(354, 352, 353);
    tabs.resize(300, 30);
    tabs.show();
    QTest::mouseMove(&tabs, tabs.tabRect(0).center());
    // Tab 0 is the current tab, so the mouse over it reports no hover (-1) even though it lies
    // under the cursor.
    EXPECT_EQ(tabs.HoverIndex(), -1);
    QTest::mouseMove(&tabs, tabs.tabRect(1).center());
    EXPECT_EQ(tabs.HoverIndex(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&tabs, &leave);
    // Leaving the widget clears the hover index.
    EXPECT_EQ(tabs.HoverIndex(), -1);
}
