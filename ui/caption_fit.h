// Captions show whole at a window's designed size. The layouts were designed
// for a narrow face; with a wider one a captioned control first grows to the
// right within its frame. When a caption still cannot fit, the window's one
// font is drawn narrower (semi-condensed, then condensed), never smaller, so
// every caption of the window keeps the same face and size.
#pragma once

#include <QString>
#include <functional>

class QGroupBox;
class QWidget;

namespace tarvolin::ui {

// Widens a control to the width its caption needs, up to the x coordinate
// right_limit in its parent. True when the caption then fits.
bool WidenToCaption(QWidget* control, int right_limit);

// True when a frame's title, set to this text, shows whole within the frame.
bool TitleFits(const QGroupBox* frame, const QString& title);

// Gives the window's font the widest stretch (normal, semi-condensed,
// condensed) for which fits() answers true; the narrowest when none does.
void NarrowFontUntil(QWidget* window, const std::function<bool()>& fits);

}  // namespace tarvolin::ui
