/*
 * Maps an engine event code and its arguments to one posted message for the target. Codes other
 * than the four notices are dropped.
 */
#include "skin/EngineNotice.h"

#include "skin/AppMessages.h"
#include "skin/CMessageEvent.h"

using namespace orbi::app;

void EngineNotice::Post(QObject* target, int event, int a, int b, qintptr endOrigin) {
    switch (event) {
    case kNoticeEndReached:
        CMessageEvent::Post(target, UM_ENGINE_NOTIFY, kNoticeEndReached, endOrigin);
        break;
    case kNoticePaused:
        CMessageEvent::Post(target, UM_ENGINE_NOTIFY, kNoticePaused, 0);
        break;
    case kNoticePlaying:
        // The cast keeps only the low 32 bits of b as unsigned, so -1 becomes 4294967295.
        CMessageEvent::Post(target, UM_ENGINE_NOTIFY, kNoticePlaying, static_cast<quint32>(b));
        break;
    case kNoticePositionChanged:
        // The position travels in lParam, taken from a.
        CMessageEvent::Post(target, UM_POSITION, 0, a);
        break;
    default:
        break;
    }
}
