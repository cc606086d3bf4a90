// Watches the hosts file for changes that other programs make, and tells
// whoever asked, at most once for a burst of changes.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace tarvolin::ui {

class HostsWatcher : public QObject {
  Q_OBJECT

 public:
  // changed runs on the event loop, a short while after the last of a burst
  // of changes.
  explicit HostsWatcher(std::function<void()> changed, QObject* parent = nullptr);

  // Watches the file at the native path, and the directories where it and
  // the file a symbolic link names live: a file replaced by a rename is
  // watched again under its name.
  void Watch(const QString& native_path);

  static constexpr int kSettleMs = 300;

 private:
  void Rearm();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  QString path_;
  std::function<void()> changed_;
};

}  // namespace tarvolin::ui
