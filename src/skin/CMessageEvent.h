#pragma once
// The numbered private message every window of the player uses to talk to another one.
//
// A message is (number, wParam, lParam). Numbers below WM_USER are the few framework messages
// the skinned controls emit (WM_HSCROLL); the program's own messages are WM_USER + N and keep
// their historical numbers (UM_OPEN_FILE = WM_USER + 224, ...).
//
// Posting: CMessageEvent::Post(target, msg, w, l) queues the event with
// QCoreApplication::postEvent; it is delivered later on the target's thread, so it may be called
// from any thread (libVLC's threads included) as long as the target outlives the call.
// Sending: CMessageEvent::Send(target, msg, w, l) delivers synchronously on the calling thread
// (which must be the target's thread) and returns the receiver's Result(). Use it when lParam
// points into the sender's storage and is valid only during the call.
//
// Receiving: override QObject::event (or customEvent) and test
//   if (e->type() == CMessageEvent::EventType()) { auto* m = static_cast<CMessageEvent*>(e); ... }
// or use CMessageEvent::Cast(e), which returns nullptr for any other event.
#include <QEvent>
#include <QtGlobal>

class QObject;

constexpr int WM_USER = 0x0400;
// Horizontal scroll notice of the skinned sliders (wParam = MakeWParam(code, position),
// lParam = the slider widget as an integer, see CMessageEvent::SourceWidget).
constexpr int WM_HSCROLL = 0x0114;
constexpr int TB_THUMBPOSITION = 4;
constexpr int TB_THUMBTRACK = 5;

// Notices of the skinned controls (local to their parent window).
constexpr int UM_LIST_NOTIFY = WM_USER + 106;    // 1130, CListCtrlCl to its parent (and parent to list)
constexpr int UM_RANGE_NOTIFY = WM_USER + 150;   // 1174, CRangeSlider to its parent
constexpr int UM_LIST_ROW_CLICK = WM_USER + 244; // 1268, CListCtrlCl row click, lParam = row

class CMessageEvent : public QEvent {
public:
    CMessageEvent(int message, qintptr wParam, qintptr lParam);

    // The QEvent type shared by every private message; registered once per process.
    static QEvent::Type EventType();
    // nullptr unless e is a CMessageEvent.
    static CMessageEvent* Cast(QEvent* e);

    // Queue the message for target (thread-safe). Does nothing when target is null.
    static void Post(QObject* target, int message, qintptr wParam = 0, qintptr lParam = 0);
    // Deliver at once on the calling thread; returns the result the receiver stored (0 if none or
    // if target is null).
    static qintptr Send(QObject* target, int message, qintptr wParam = 0, qintptr lParam = 0);

    int Message() const { return m_message; }
    qintptr WParam() const { return m_wParam; }
    qintptr LParam() const { return m_lParam; }
    // Reply for Send; the receiver sets it.
    void SetResult(qintptr r) { m_result = r; }
    qintptr Result() const { return m_result; }

    // The classic packing of two 16-bit halves into wParam (low word = code, high word = value).
    static qintptr MakeWParam(int low, int high) {
        return static_cast<qintptr>((static_cast<quint32>(low) & 0xFFFFu) |
                                    ((static_cast<quint32>(high) & 0xFFFFu) << 16));
    }
    static int LowWord(qintptr v) { return static_cast<int>(static_cast<quint32>(v) & 0xFFFFu); }
    static int HighWord(qintptr v) { return static_cast<int>((static_cast<quint32>(v) >> 16) & 0xFFFFu); }

private:
    int m_message;
    qintptr m_wParam;
    qintptr m_lParam;
    qintptr m_result = 0;
};
