// Window layouts are designed in twips (1/1440 inch): 15 twips are one pixel
// on a 96-dpi screen. Places and sizes follow the screen's logical dpi.
#pragma once

#include <QRect>
#include <cmath>

namespace tarvolin::ui {

class Twips {
 public:
  Twips(double dpi_x, double dpi_y) : dpi_x_(dpi_x), dpi_y_(dpi_y) {}
  // From the primary screen's logical dpi (96 when there is no screen).
  static Twips ForScreen();

  int X(int twips) const { return static_cast<int>(std::lround(twips * dpi_x_ / 1440.0)); }
  int Y(int twips) const { return static_cast<int>(std::lround(twips * dpi_y_ / 1440.0)); }
  // Left, top, width and height in twips; the edges are rounded, not the
  // sizes, so that controls designed to touch still touch.
  QRect Rect(int left, int top, int width, int height) const {
    return QRect(X(left), Y(top), X(left + width) - X(left), Y(top + height) - Y(top));
  }

 private:
  double dpi_x_;
  double dpi_y_;
};

}  // namespace tarvolin::ui
