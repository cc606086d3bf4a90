/*
 * Measures captions against their controls and frames and adjusts the window until they fit.
 * WidenToCaption grows a control up to a right limit, TitleFits asks the style where it would draw
 * a group-box title, and NarrowFontUntil reruns the caller's test at each narrower stretch of the
 * window's font.
 */
#include "ui/caption_fit.h"

#include <QFont>
#include <QFontMetrics>
#include <QGroupBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QWidget>
#include <algorithm>

namespace tarvolin::ui {

bool WidenToCaption(QWidget* control, int right_limit) {
  const int needed = control->sizeHint().width();
  if (needed > control->width()) {
    const int room = right_limit - control->x();
    // Never shrinks the control: for width 80, needed 120, x 10 and limit 100, room is 90 and the
    // width becomes 90, so the false result tells the caller the caption still does not fit.
    control->resize(std::max(control->width(), std::min(needed, room)), control->height());
  }
  return needed <= control->width();
}

bool TitleFits(const QGroupBox* frame, const QString& title) {
  QStyleOptionGroupBox option;
  option.initFrom(frame);
  option.text = title;
  option.textAlignment = frame->alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.lineWidth = 1;
  const QRect label =
      frame->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, frame);
  const int text_width = frame->fontMetrics().horizontalAdvance(title);
  return label.left() >= 0 && label.right() < frame->width() && label.width() >= text_width;
}

void NarrowFontUntil(QWidget* window, const std::function<bool()>& fits) {
  for (const int stretch :
       {int{QFont::Unstretched}, int{QFont::SemiCondensed}, int{QFont::Condensed}}) {
    QFont font = window->font();
    font.setStretch(stretch);
    window->setFont(font);
    if (fits()) return;
  }
}

}  // namespace tarvolin::ui
