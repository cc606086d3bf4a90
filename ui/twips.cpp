/*
 * Derives the twips scale from the primary screen; at 96 dpi, X(1440) gives 96 pixels.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>

namespace tarvolin::ui {

Twips Twips::ForScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return Twips(96, 96);
  return Twips(screen->logicalDotsPerInchX(), screen->logicalDotsPerInchY());
}

}  // namespace tarvolin::ui
