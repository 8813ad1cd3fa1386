/*
 * Carries a numbered message with two integer parameters as one custom Qt event type. Post queues
 * a heap-allocated event for later delivery, while Send delivers a stack event synchronously and
 * then reads back the result the receiver stored.
 */
#include "skin/CMessageEvent.h"

#include <QCoreApplication>
#include <QObject>

CMessageEvent::CMessageEvent(int message, qintptr wParam, qintptr lParam)
    : QEvent(EventType()), m_message(message), m_wParam(wParam), m_lParam(lParam) {}

QEvent::Type CMessageEvent::EventType() {
    // The function-local static registers the type on first use only, so every instance compares
    // against the same value.
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

CMessageEvent* CMessageEvent::Cast(QEvent* e) {
    if (e == nullptr || e->type() != EventType())
        return nullptr;
    return static_cast<CMessageEvent*>(e);
}

void CMessageEvent::Post(QObject* target, int message, qintptr wParam, qintptr lParam) {
    if (target == nullptr)
        return;
    QCoreApplication::postEvent(target, new CMessageEvent(message, wParam, lParam));
}

qintptr CMessageEvent::Send(QObject* target, int message, qintptr wParam, qintptr lParam) {
    if (target == nullptr)
        return 0;
    CMessageEvent ev(message, wParam, lParam);
    QCoreApplication::sendEvent(target, &ev);
    return ev.Result();
}
