/*
 * A test widget that records every CMessageEvent it receives in got, each with its message, wParam
 * and lParam, and returns message + 1 as the result so that the return value of Send can be
 * checked. Drain delivers pending posted events. Of returns the recorded events with a given
 * message. Any other event goes to QWidget.
 */
#pragma once
// A widget that records the message events it receives.
#include "skin/CMessageEvent.h"

#include <QCoreApplication>
#include <QWidget>
#include <vector>

struct ReceivedMessage {
    int message;
    qintptr wParam;
    qintptr lParam;
};

class MessageSink : public QWidget {
public:
    std::vector<ReceivedMessage> got;
    void Drain() { QCoreApplication::sendPostedEvents(); }
    std::vector<ReceivedMessage> Of(int message) const {
        std::vector<ReceivedMessage> out;
        for (const auto& m : got)
            if (m.message == message)
                out.push_back(m);
        return out;
    }

protected:
    bool event(QEvent* e) override {
        if (CMessageEvent* m = CMessageEvent::Cast(e)) {
            got.push_back({m->Message(), m->WParam(), m->LParam()});
            m->SetResult(m->Message() + 1);
            return true;
        }
        return QWidget::event(e);
    }
};
