// Waiting in widget tests with the Qt event loop running, so timers, queued signals and posted
// messages are delivered meanwhile.
#pragma once

#include <functional>

namespace orbi::test {

// Runs the event loop until pred() holds or timeoutMs passes; returns pred().
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs);

// Runs the event loop for `ms`.
void Pump(int ms);

} // namespace orbi::test
