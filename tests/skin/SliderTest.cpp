/*
 * Drives the skinned sliders with synthetic left-button mouse events and checks both their state
 * and the notifications they post to a MessageSink parent. Each test sends a press, moves and a
 * release through Mouse, then calls Drain on the parent before reading the collected messages with
 * Of. The static pixel/value conversions of CRangeSlider are checked on their own. A fixture sets
 * up a 300-pixel range slider holding start 20 and end 60 for the drag tests.
 */
#include "MessageSink.h"
#include "skin/CRangeSlider.h"
#include "skin/CSliderCtrlEx.h"
#include "skin/CSliderVolume.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace {
// Builds one mouse event at local (x, y). Press and move hold the left button and release holds
// none. Only press and release name a triggering button, which matches how Qt reports a move. The
// default y of 5 lies inside every slider height used here (15, 20 and 25).
void Mouse(QWidget* w, QEvent::Type t, int x, int y = 5) {
    const QPointF at(x, y);
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(t, at, w->mapToGlobal(at), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

TEST(SliderCtrlEx, PressSetsTheValueUnderThePointerAndReports) {
    MessageSink parent;
    parent.resize(300, 40);
    // Created as a child of parent, so its messages go there and Qt's parent ownership deletes it
    // with the sink.
    auto* s = new CSliderCtrlEx(&parent);
    s->setGeometry(0, 0, 200, 15);
    s->SetRange(0, 100);
    Mouse(s, QEvent::MouseButtonPress, 101);
    EXPECT_EQ(s->GetPos(), 51); // trunc(0 + 101 / 200 * 100 + 0.5)
    EXPECT_TRUE(s->IsDragging());
    // The thumb sits on the pressed pixel, not on the pixel of the rounded value: 51 of 100 over
    // 200 pixels would be 102.
    EXPECT_EQ(s->ThumbX(), 101);
    Mouse(s, QEvent::MouseButtonRelease, 101);
    parent.Drain();
    // In each message the low word of wParam holds the scroll code and the high word the position,
    // and lParam is the sending widget.
    const auto scroll = parent.Of(WM_HSCROLL);
    ASSERT_EQ(scroll.size(), 2u);
    EXPECT_EQ(CMessageEvent::LowWord(scroll[0].wParam), TB_THUMBTRACK);
    EXPECT_EQ(CMessageEvent::HighWord(scroll[0].wParam), 51);
    EXPECT_EQ(scroll[0].lParam, reinterpret_cast<qintptr>(static_cast<QWidget*>(s)));
    // The press alone changed the value, so the release still reports the final position.
    EXPECT_EQ(CMessageEvent::LowWord(scroll[1].wParam), TB_THUMBPOSITION);
    EXPECT_EQ(CMessageEvent::HighWord(scroll[1].wParam), 51);

    // Pressing on the current value changes nothing and reports nothing.
    parent.got.clear();
    // The slider already holds 51, and pixel 101 computes 51 again.
    Mouse(s, QEvent::MouseButtonPress, 101);
    Mouse(s, QEvent::MouseButtonRelease, 101);
    parent.Drain();
    EXPECT_TRUE(parent.Of(WM_HSCROLL).empty());

    // Dragging reports each new value; the thumb follows, clamped to the client.
    Mouse(s, QEvent::MouseButtonPress, 101);
    // Pixel 150 gives trunc(150 / 200 * 100 + 0.5) = 75.
    Mouse(s, QEvent::MouseMove, 150);
    // Pixel 400 is past the 200-pixel width, so the value stops at 100 and the thumb at 200.
    Mouse(s, QEvent::MouseMove, 400);
    EXPECT_EQ(s->ThumbX(), 200);
    Mouse(s, QEvent::MouseButtonRelease, 400);
    parent.Drain();
    const auto drag = parent.Of(WM_HSCROLL);
    // Track 75, track 100, then the final position. The press at 101 adds nothing because the
    // value stays 51.
    ASSERT_EQ(drag.size(), 3u);
    EXPECT_EQ(CMessageEvent::HighWord(drag[0].wParam), 75);
    EXPECT_EQ(CMessageEvent::HighWord(drag[1].wParam), 100);
    EXPECT_EQ(CMessageEvent::LowWord(drag[2].wParam), TB_THUMBPOSITION);
}

TEST(SliderCtrlEx, PercentAndThumbHiding) {
    CSliderCtrlEx s;
    s.resize(200, 15);
    s.SetPosPercent(25);
    // 25 percent of the 200-pixel width gives thumb x 50. A negative percent stops at 0.
    EXPECT_EQ(s.ThumbX(), 50);
    s.SetPosPercent(-3);
    EXPECT_EQ(s.ThumbX(), 0);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&s, &enter);
    EXPECT_TRUE(s.IsThumbShown());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&s, &leave);
    EXPECT_TRUE(s.IsThumbShown());
    // qWait keeps processing events, so the delayed hide can fire. 2300 ms leaves a margin past
    // two seconds.
    QTest::qWait(2300);
    EXPECT_FALSE(s.IsThumbShown()) << "the thumb disappears two seconds after leaving";
}

TEST(SliderVolume, PointerValueFollowsTheDrawnLevel) {
    MessageSink parent;
    auto* v = new CSliderVolume(&parent);
    v->setGeometry(0, 0, 105, 25);
    v->SetRange(0, 80);
    v->SetPos(50);
    // The channel ends where the level of the maximum ends.
    EXPECT_EQ(v->ChannelLeft(), 7);
    // 80 * 105 * 47 = 394800, and integer division by 4900 gives 80, so the channel spans pixels 7
    // to 87.
    EXPECT_EQ(v->ChannelRight(), 7 + 80 * 105 * 47 / 4900);
    Mouse(v, QEvent::MouseButtonPress, v->ChannelLeft());
    EXPECT_EQ(v->GetPos(), 0);
    // 30 pixels past the channel end still yields the maximum, 80.
    Mouse(v, QEvent::MouseMove, v->ChannelRight() + 30);
    EXPECT_EQ(v->GetPos(), 80);
    Mouse(v, QEvent::MouseButtonRelease, v->ChannelRight() + 30);
    parent.Drain();
    const auto got = parent.Of(WM_HSCROLL);
    // The press at the channel start reports 0 (changed from 50), the move reports 80, and the
    // release reports the final position.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(CMessageEvent::LowWord(got.back().wParam), TB_THUMBPOSITION);
    EXPECT_EQ(CMessageEvent::HighWord(got.back().wParam), 80);
}

TEST(RangeSlider, PixelValueConversions) {
    struct Case {
        int value, pixel;
    };
    for (const Case& c : {Case{0, 13}, Case{100, 287}, Case{50, 150}, Case{25, 82}}) {
        // With a 300-pixel widget and 13-pixel margins, values 0..100 span pixels 13..287, which
        // is 274 pixels. For 25: 13 + 68.5 = 81.5, which becomes 82. Back again: (82 - 13) * 100 /
        // 274 = 25.2, which gives 25.
        EXPECT_EQ(CRangeSlider::PixelOf(c.value, 300, 13, 0, 100), c.pixel) << "value " << c.value;
        EXPECT_EQ(CRangeSlider::ValueAt(c.pixel, 300, 13, 0, 100), c.value) << "pixel " << c.pixel;
    }
    // (0 - 13) * 100 / 274 is about -4.7, which comes out as -4, so the conversion itself does not
    // clamp.
    EXPECT_EQ(CRangeSlider::ValueAt(0, 300, 13, 0, 100), -4)
        << "left of the margin (clamped by the drag rules)";
    EXPECT_EQ(CRangeSlider::PixelOf(5, 300, 13, 5, 5), 13) << "empty range stays finite";
    EXPECT_EQ(CRangeSlider::ValueAt(10, 20, 13, 0, 100), 0) << "no room between the margins";
}

class RangeSliderMouse : public ::testing::Test {
protected:
    void SetUp() override {
        parent.resize(400, 40);
        // The second argument, 7, comes back as wParam of every range notification.
        slider = new CRangeSlider(&parent, 7);
        slider->setGeometry(0, 0, 300, 20);
        slider->SetThumbSize(13);
        slider->SetMinMax(0, 100);
        slider->SetStart(20);
        slider->SetEnd(60);
        slider->SetImages(434, 435, 436);
    }
    MessageSink parent;
    CRangeSlider* slider = nullptr;
};

TEST_F(RangeSliderMouse, StartThumbStopsBeforeTheEnd) {
    const int a = slider->PixelOf(20);
    // Five pixels left of the start thumb's pixel still grabs that thumb. Pixel 290 would pass the
    // end, so start stops at 59, one below end 60.
    Mouse(slider, QEvent::MouseButtonPress, a - 5);
    Mouse(slider, QEvent::MouseMove, 290);
    EXPECT_EQ(slider->Start(), 59);
    Mouse(slider, QEvent::MouseButtonRelease, 290);
    parent.Drain();
    const auto got = parent.Of(UM_RANGE_NOTIFY);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 7);
    // lParam tells which part moved: 0 for the start thumb here, 1 for the end thumb and 2 for a
    // seek click in the tests below.
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_EQ(got[1].lParam, 0);
}

TEST_F(RangeSliderMouse, EndThumbStaysAboveTheStartAndWithinMax) {
    const int b = slider->PixelOf(60);
    Mouse(slider, QEvent::MouseButtonPress, b + 4);
    // Pixel 0 would pass the start, so end stops at 21, one above start 20. Pixel 299 stops it at
    // the maximum, 100.
    Mouse(slider, QEvent::MouseMove, 0);
    EXPECT_EQ(slider->End(), 21);
    Mouse(slider, QEvent::MouseMove, 299);
    EXPECT_EQ(slider->End(), 100);
    Mouse(slider, QEvent::MouseButtonRelease, 299);
    parent.Drain();
    EXPECT_EQ(parent.Of(UM_RANGE_NOTIFY).back().lParam, 1);
}

TEST_F(RangeSliderMouse, ClickBetweenSeeksAndExactThumbPixelTakesNothing) {
    const int a = slider->PixelOf(20);
    // A press exactly on the start thumb's pixel grabs no thumb, so the following drag moves
    // nothing and nothing is reported.
    Mouse(slider, QEvent::MouseButtonPress, a);
    Mouse(slider, QEvent::MouseMove, 250);
    Mouse(slider, QEvent::MouseButtonRelease, 250);
    parent.Drain();
    EXPECT_EQ(slider->Start(), 20);
    EXPECT_TRUE(parent.Of(UM_RANGE_NOTIFY).empty());

    const int mid = slider->PixelOf(40);
    // A click at value 40, between the thumbs, sends one notification with lParam 2 and stores 40
    // as the seek value.
    Mouse(slider, QEvent::MouseButtonPress, mid);
    Mouse(slider, QEvent::MouseButtonRelease, mid);
    parent.Drain();
    ASSERT_EQ(parent.Of(UM_RANGE_NOTIFY).size(), 1u);
    EXPECT_EQ(parent.Of(UM_RANGE_NOTIFY)[0].lParam, 2);
    EXPECT_EQ(slider->SeekValue(), 40);
}

TEST_F(RangeSliderMouse, LeavingDropsTheThumbAndPaintingRestoresOrder) {
    const int a = slider->PixelOf(20);
    Mouse(slider, QEvent::MouseButtonPress, a - 5);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(slider, &leave);
    // After Leave the held thumb is dropped, so this move leaves start at 20.
    Mouse(slider, QEvent::MouseMove, 200);
    EXPECT_EQ(slider->Start(), 20);
    // The setters accept start 90 above end 10. The checks after grab show that painting puts them
    // back in order as 10 and 90.
    slider->SetStart(90);
    slider->SetEnd(10);
    slider->SetPosition(10);
    (void)slider->grab(); // paints
    EXPECT_EQ(slider->Start(), 10);
    EXPECT_EQ(slider->End(), 90);
}
