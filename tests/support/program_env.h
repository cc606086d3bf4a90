// The real program (its windows, event loop and file system) started over a
// temporary Windows directory, with the network, preferences and sound faked
// and its ending recorded: what the window tests drive.
#pragma once

#include <QAbstractItemModel>
#include <QLatin1String>
#include <QListView>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QtGlobal>
#include <fstream>
#include <memory>
#include <string>

#include "platform/files.h"
#include "tests/support/fakes.h"
#include "ui/program.h"

namespace tarvolin::testing {

struct ProgramEnv {
  QTemporaryDir windows;
  platform::PosixFileSystem files;
  FakePreferences preferences;
  FakeSound sound;
  std::unique_ptr<ui::Program> program;
  std::unique_ptr<FakeNetwork> network;
  int ended = 0;              // endings asked for, when recorded
  int preferences_shown = 0;  // the Preferences window asked for

  // The hosts file holds hosts; tray: the program has a system tray;
  // record_end: its ending is counted instead of carried out.
  explicit ProgramEnv(const std::string& hosts, bool tray = true, bool record_end = true) {
    qputenv("TARVOLIN_WINDOWS_DIR", windows.path().toLocal8Bit());
    std::ofstream(Hosts().toStdString(), std::ios::binary | std::ios::trunc) << hosts;
    program = std::make_unique<ui::Program>(tray);
    network = std::make_unique<FakeNetwork>(program->Loop(), program->Messages());
    if (record_end) program->Shell().SetEnder([this] { ++ended; });
    program->Shell().SetPreferencesShower([this] { ++preferences_shown; });
    program->CreateCore(
        {.files = &files, .network = network.get(), .preferences = &preferences, .sound = &sound});
    program->Start();
  }

  QString Hosts() const { return windows.filePath(QStringLiteral("hosts")); }
  QString Aside() const { return windows.filePath(QStringLiteral("host")); }
  ui::Main& W() { return program->Window(); }
  core::MainCore& Core() { return program->Core(); }

  // The main window's control of that object name.
  template <typename T>
  T* Find(const char* name) {
    T* child = W().findChild<T*>(QLatin1String(name));
    if (child == nullptr) qFatal("no control %s", name);
    return child;
  }
  // The rows List1 shows.
  QStringList List1Rows() {
    QStringList rows;
    const QAbstractItemModel* model = Find<QListView>("List1")->model();
    for (int i = 0; i < model->rowCount(); ++i) rows << model->index(i, 0).data().toString();
    return rows;
  }
};

}  // namespace tarvolin::testing
