#include "ui/hosts_watcher.h"

#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace tarvolin::ui {

HostsWatcher::HostsWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  connect(&settle_, &QTimer::timeout, this, [this] {
    burst_.invalidate();
    changed_();
  });
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &HostsWatcher::Touched);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &HostsWatcher::Touched);
}

void HostsWatcher::Touched() {
  Rearm();
  if (!burst_.isValid()) burst_.start();
  // Each change waits for the file to settle again, within the burst's bound:
  // a writer that never pauses is still followed.
  const qint64 left = qMax<qint64>(0, kLongestWaitMs - burst_.elapsed());
  settle_.start(static_cast<int>(qMin<qint64>(left, kSettleMs)));
}

void HostsWatcher::Watch(const QString& native_path) {
  path_ = native_path;
  Rearm();
}

void HostsWatcher::Rearm() {
  if (path_.isEmpty()) return;
  const QFileInfo file(path_);
  QStringList wanted{file.absolutePath()};
  if (file.isSymLink()) {
    const QFileInfo target(file.symLinkTarget());
    wanted << target.absolutePath();
  }
  // A file replaced by a rename or removed drops out of the watch.
  if (file.exists()) wanted << path_;
  const QStringList watched = watcher_.files() + watcher_.directories();
  for (const QString& path : wanted) {
    if (!watched.contains(path)) watcher_.addPath(path);
  }
}

}  // namespace tarvolin::ui
