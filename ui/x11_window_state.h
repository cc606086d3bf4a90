// Window-manager hints that Qt has no flag for, on X11.
#pragma once

class QWidget;

namespace tarvolin::ui {

// Asks the window manager to give this top-level window no taskbar button
// (the EWMH state _NET_WM_STATE_SKIP_TASKBAR). Call it each time the window
// is about to be mapped (its show event): a window manager drops the state
// when the window is hidden. Does nothing on a platform other than X11.
void SkipTaskbar(QWidget* window);

}  // namespace tarvolin::ui
