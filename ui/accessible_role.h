// The role under which assistive technology (a screen reader) sees a widget
// whose class gives it none of its own: a top-level window made from a plain
// QWidget is otherwise a "client" area (a filler), not a window.
#pragma once

#include <QAccessible>

class QWidget;

namespace tarvolin::ui {

// Exposes widget with role: QAccessible::Window for a top-level window, a
// frame to the reader; QAccessible::Separator for a gap between groups of
// controls. Nothing visible changes. Call before the widget is first shown.
void ExposeWithRole(QWidget* widget, QAccessible::Role role);

}  // namespace tarvolin::ui
