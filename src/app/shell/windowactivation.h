#pragma once

class QWidget;

/// Bringing a top-level window in front of every other application's windows.
namespace WindowActivation {

/// Shows, de-minimises and raises the window and asks for the keyboard focus. Returns false while
/// the window is not on screen yet (the platform has not exposed it), so the caller can try again
/// shortly. On X11 the request goes to the window manager the way a task bar makes it, which
/// focus-stealing prevention lets through when the application was started from a terminal.
bool bringToFront(QWidget *window);

} // namespace WindowActivation
