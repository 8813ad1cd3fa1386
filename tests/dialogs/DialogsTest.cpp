// The auxiliary dialogs' logic: what each confirms, posts and keeps.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "dialogs/CNetStreamDlg.h"
#include "dialogs/CSettingDlg.h"
#include "dialogs/CSubTitleDlg.h"
#include "dialogs/CVideoInfoDlg.h"
#include "skin/AppMessages.h"
#include "skin/CButtonEx.h"
#include "skin/CMessageEvent.h"
#include "skin/CSkinMessageBox.h"

namespace {

// A parent that counts the messages posted to it.
class Parent : public QWidget {
public:
    // Every message event is recorded in arrival order and accepted here, so it never reaches
    // QWidget; all other events take the normal path.
    bool event(QEvent* e) override {
        if (auto* m = CMessageEvent::Cast(e)) {
            messages.push_back(m->Message());
            return true;
        }
        return QWidget::event(e);
    }
    // The codes are kept in posting order, so a test can compare the whole sequence with a
    // one-element vector and catch a second or missing post.
    std::vector<int> messages;
};

// Runs `action` once the modal dialog is up, then returns exec()'s result.
template <typename Dlg, typename F> int RunModal(Dlg& dlg, F action) {
    // The zero-delay timer fires only once exec() is running its local loop, so the action works
    // on a shown modal dialog and can close it. Called before exec(), a closing click would come
    // too early and exec() would block. Using the dialog as the timer's context drops the call if
    // the dialog is gone, and the reference capture holds because exec() does not return before
    // the action has run.
    QTimer::singleShot(0, &dlg, [&] { action(); });
    return dlg.exec();
}

// Leading blanks and a sign are accepted, and digits are read until the first other character
// ("4x" gives 4). Text with no leading digits gives 0, and a number too large for an int is
// clamped to 2147483647.
TEST(SettingDlg, ParseCountCases) {
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"4x", 4}, {"abc", 0}, {"-2", -2}, {"  7", 7}, {"+3", 3}, {"", 0}, {"99999999999", 2147483647}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSettingDlg::ParseCount(c.text), c.value) << c.text;
    }
}

TEST(SettingDlg, ConfirmStoresAndCancelKeeps) {
    // The thread count is static and outlives each dialog and test, so it is set to a known value
    // first.
    CSettingDlg::SetThreadCount(1);
    {
        CSettingDlg dlg(nullptr);
        // The edit box opens filled with the stored count.
        EXPECT_EQ(dlg.Edit()->text(), "1");
        const int r = RunModal(dlg, [&] {
            dlg.Edit()->setText("4x");
            QTest::mouseClick(dlg.ConfirmButton(), Qt::LeftButton);
        });
        EXPECT_EQ(r, QDialog::Accepted);
        // Confirm parses the text the same way ParseCount does, so "4x" is stored as 4.
        EXPECT_EQ(CSettingDlg::ThreadCount(), 4);
    }
    CSettingDlg dlg(nullptr);
    // A new dialog shows 4, so the confirmed value was stored and not only shown.
    EXPECT_EQ(dlg.Edit()->text(), "4");
    RunModal(dlg, [&] {
        dlg.Edit()->setText("9");
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    });
    // Cancel leaves the stored 4 even though the edit held "9".
    EXPECT_EQ(CSettingDlg::ThreadCount(), 4);
}

TEST(NetStreamDlg, ConfirmPostsAndCancelKeepsEarlierLocation) {
    Parent parent;
    CNetStreamDlg dlg(&parent);
    // The edit opens filled with the default RTSP address.
    EXPECT_TRUE(dlg.Edit()->text().startsWith("rtsp://"));
    EXPECT_EQ(RunModal(dlg, [&] { QTest::mouseClick(dlg.ConfirmButton(), Qt::LeftButton); }),
              QDialog::Accepted);
    // The notice is posted to the parent, not sent, so it only arrives once pending events are
    // processed.
    QCoreApplication::processEvents();
    ASSERT_EQ(parent.messages, std::vector<int>{orbi::app::UM_OPEN_LOCATION});
    EXPECT_EQ(dlg.Location(), CNetStreamDlg::kDefaultAddress);

    // The same dialog object is run a second time; cancelling must neither post again nor replace
    // the location kept from the first confirm.
    RunModal(dlg, [&] {
        dlg.Edit()->setText("rtsp://10.0.0.9:8554/other");
        QTest::mouseClick(dlg.CancelButton(), Qt::LeftButton);
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(parent.messages.size(), 1u);
    EXPECT_EQ(dlg.Location(), CNetStreamDlg::kDefaultAddress);
}

TEST(SubTitleDlg, BrowseKeepsFirstFileAndEditedTextWins) {
    Parent parent;
    CSubTitleDlg dlg(&parent);
    // The injected browser stands in for the file chooser and returns two paths; only the first is
    // put into the edit box.
    dlg.SetBrowser([](QWidget*) { return QStringList{"/films/a.srt", "/films/b.srt"}; });
    RunModal(dlg, [&] {
        dlg.Browse();
        EXPECT_EQ(dlg.Edit()->text(), "/films/a.srt");
        dlg.Edit()->setText("/films/edited.srt");
        QTest::mouseClick(dlg.ConfirmButton(), Qt::LeftButton);
    });
    QCoreApplication::processEvents();
    // The path reported after confirm is what the edit box held at that moment, not what was
    // browsed.
    EXPECT_EQ(dlg.Path(), "/films/edited.srt");
    EXPECT_EQ(parent.messages, std::vector<int>{orbi::app::UM_SUBTITLE_FILE});
}

TEST(VideoInfoDlg, TreeSectionsAndCopy) {
    const std::vector<std::string> lines = {"General", "Format : MPEG-4", "Video", "Width : 3 840 pixels",
                                            "Audio",   "Channel(s) : 2",  "Text",  "Language : 中文"};
    CVideoInfoDlg dlg(nullptr);
    // With no lines set, the rebuild leaves the tree empty and there is nothing to copy.
    dlg.RebuildTree();
    EXPECT_EQ(dlg.Tree()->topLevelItemCount(), 0);
    EXPECT_FALSE(dlg.CopyToClipboard());

    dlg.SetLines(&lines);
    // The tree is checked straight after, with no event processing, so this delivery must take
    // effect at once.
    CMessageEvent::Send(&dlg, orbi::app::UM_REFRESH_INFO);
    ASSERT_EQ(dlg.Tree()->topLevelItemCount(), 1);
    QTreeWidgetItem* root = dlg.Tree()->topLevelItem(0);
    EXPECT_EQ(root->text(0), "MediaInfo");
    // Only General, Video and Audio start sections; the video and audio section titles appear in
    // lower case, General as given.
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), "General");
    EXPECT_EQ(root->child(1)->text(0), "video");
    EXPECT_EQ(root->child(2)->text(0), "audio");
    // "Text" is no section: it and its line stay under the audio section.
    ASSERT_EQ(root->child(2)->childCount(), 3);
    // Child 0 of the audio section is "Channel(s) : 2", so "Text" is child 1 and its language line
    // is child 2.
    EXPECT_EQ(root->child(2)->child(1)->text(0), "Text");
    EXPECT_TRUE(root->child(1)->isExpanded());

    // The copy joins every line, each followed by a newline (the last one too), and keeps the
    // non-ASCII text as UTF-8.
    ASSERT_TRUE(dlg.CopyToClipboard());
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QString::fromUtf8(
                  "General\nFormat : MPEG-4\nVideo\nWidth : 3 840 pixels\nAudio\nChannel(s) : 2\nText\n"
                  "Language : 中文\n"));
}

} // namespace

// The skinned box keeps the text, caption and buttons it was asked with and answers like
// QMessageBox: each button, Enter on the first, Escape and the close button as Cancel when offered.
TEST(SkinMessageBox, KeepsTextsAndAnswersLikeTheStandardBox) {
    struct Case {
        QMessageBox::StandardButtons buttons;
        const char* press; // "first", "last", "enter", "escape", "close"
        QMessageBox::StandardButton answer;
    };
    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const Case cases[] = {
        {QMessageBox::Ok, "first", QMessageBox::Ok}, {QMessageBox::Ok, "escape", QMessageBox::Ok},
        {QMessageBox::Ok, "close", QMessageBox::Ok}, {okCancel, "first", QMessageBox::Ok},
        {okCancel, "last", QMessageBox::Cancel},     {okCancel, "enter", QMessageBox::Ok},
        {okCancel, "escape", QMessageBox::Cancel},   {okCancel, "close", QMessageBox::Cancel}};
    for (const Case& c : cases) {
        // A fresh box is built for each case, so a button press in one case cannot leave state
        // behind for the next.
        CSkinMessageBox box(nullptr, "This file is not captured by a qualified camera!", "Finish", c.buttons);
        EXPECT_EQ(box.Text(), "This file is not captured by a qualified camera!");
        EXPECT_EQ(box.windowTitle(), "Finish");
        // Ok alone gives one button, and Ok|Cancel gives two in that order.
        ASSERT_EQ(box.Buttons().size(), size_t(c.buttons == okCancel ? 2 : 1));
        EXPECT_EQ(box.Buttons().front().first->text(), QString::fromUtf8("确定"));
        if (c.buttons == okCancel) {
            EXPECT_EQ(box.Buttons().back().first->text(), QString::fromUtf8("取消"));
        }
        const std::string press = c.press;
        // The press name is copied into the lambda because the case loop moves on. The box is
        // captured by reference, which holds because Ask() blocks until the lambda has answered
        // it.
        QTimer::singleShot(0, &box, [&box, press] {
            if (press == "first") {
                box.Buttons().front().first->click();
            } else if (press == "last") {
                box.Buttons().back().first->click();
            } else if (press == "enter") {
                QTest::keyClick(&box, Qt::Key_Return);
            } else if (press == "escape") {
                QTest::keyClick(&box, Qt::Key_Escape);
            } else {
                // The skin's close button is found by its object name, "close".
                box.findChild<CButtonEx*>("close")->click();
            }
        });
        // With only Ok offered, Escape and the close button also answer Ok. With Ok|Cancel they
        // answer Cancel, and Enter picks the first button.
        EXPECT_EQ(box.Ask(), c.answer) << c.press;
        // Drawn in the skin: a dark body, never the platform's light box.
        const QImage look = box.grab().toImage();
        // The pixel sampled is in the middle, 45 pixels above the bottom edge, inside the body and
        // away from the title bar.
        const QColor body = look.pixelColor(look.width() / 2, look.height() - 45);
        EXPECT_LT(body.lightness(), 90) << c.press;
    }
}
