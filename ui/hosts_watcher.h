// Watches the hosts file for changes that other programs make, and tells
// whoever asked, at most once for a burst of changes.
#pragma once

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace tarvolin::ui {

class HostsWatcher : public QObject {
  Q_OBJECT

 public:
  // changed runs on the event loop once a burst of changes has settled: a
  // short while (kSettleMs) after its last change, but never later than
  // kLongestWaitMs after its first, however often the changes come. A change
  // after that begins the next burst.
  explicit HostsWatcher(std::function<void()> changed, QObject* parent = nullptr);

  // Watches the file at the native path, and the directories where it and
  // the file a symbolic link names live: a file replaced by a rename is
  // watched again under its name.
  void Watch(const QString& native_path);

  static constexpr int kSettleMs = 300;
  // Leaves the list the rest of a second to read the file.
  static constexpr int kLongestWaitMs = 700;

 private:
  void Touched();
  void Rearm();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  QElapsedTimer burst_;  // since the first change of the burst under way
  QString path_;
  std::function<void()> changed_;
};

}  // namespace tarvolin::ui
