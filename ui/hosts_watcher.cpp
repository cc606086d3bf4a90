#include "ui/hosts_watcher.h"

#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace tarvolin::ui {

HostsWatcher::HostsWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)) {
  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  connect(&settle_, &QTimer::timeout, this, [this] { changed_(); });
  const auto touched = [this] {
    Rearm();
    settle_.start();
  };
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, touched);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, touched);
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
