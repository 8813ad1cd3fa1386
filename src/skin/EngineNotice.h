// The player engine's events as window messages. The engine numbers its events as the notice codes
// below (EndReached 1258 ... PositionChanged 1261), so a window's event sink hands the event over as
// an int and this posts it: UM_POSITION (lParam: position x 100) for PositionChanged, else
// UM_ENGINE_NOTIFY with the notice code in wParam and, in lParam, the duration's low 32 bits for
// Playing, `endOrigin` for EndReached and 0 for Paused. Any thread: it only posts.
#pragma once

#include <QtGlobal>

class QObject;

class EngineNotice {
public:
    static void Post(QObject* target, int event, int a, int b, qintptr endOrigin);
};
