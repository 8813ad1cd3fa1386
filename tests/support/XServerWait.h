// Test mains that open a display call this before Qt connects to it.
#pragma once

namespace orbi::test {

// Qt aborts the whole process when its first connection to the X server fails. Under a shared Xvfb
// with tests starting and ending in parallel, a connection is now and then refused for a moment, and
// one such moment failed a CI run; so wait (up to five seconds) until the server accepts one. libxcb
// is loaded at run time: the runtime library is always there with Qt's xcb plugin, the headers are not.
// Returns at once without DISPLAY or when Qt is told to use another platform.
void WaitForTheXServer();

} // namespace orbi::test
