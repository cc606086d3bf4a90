/*
 * Handles the arguments before any window exists and checks that a display can be reached.
 * ReadCommandLine parses options with QCommandLineParser and refuses positional, unknown or
 * clashing ones with status 2. It then either does the whole run itself (help, version, listing or
 * restoring backups) and returns an exit status, or returns nullopt so that the caller goes on to
 * the graphical program. GraphicalSessionReachable tries each platform Qt would be asked for,
 * probing an X server through xcb or a Wayland socket directly, and prints why not when none
 * answers.
 */
#include "ui/command_line.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ui/backup_commands.h"

// Two levels are needed so that the version macros expand to their numbers before being turned
// into strings; with one level the macro names themselves would be stringified.
#define TARVOLIN_STRING_(x) #x
#define TARVOLIN_STRING(x) TARVOLIN_STRING_(x)

namespace tarvolin::ui {

namespace {

constexpr const char* kVersion =
    TARVOLIN_STRING(TARVOLIN_VERSION_MAJOR) "." TARVOLIN_STRING(TARVOLIN_VERSION_MINOR);

void Print(std::FILE* stream, const QString& text) {
  const QByteArray bytes = text.toLocal8Bit();
  // Text goes out in the local 8-bit encoding; fwrite is given the byte count, so nothing depends
  // on a terminating null.
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
}

// The usage: the parser's text of the options under a first line naming the
// program as it was started.
QString Usage(const QCommandLineParser& parser, const QString& program) {
  const QString options = parser.helpText();
  // Drops the parser's own first line, so that the first line names the program as it was started.
  return "Usage: " + program + " [options]" + options.mid(options.indexOf('\n'));
}

bool XDisplayReachable() {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || display[0] == '\0') return false;
  // xcb_connect returns a connection object even when it fails, so the error is read from that
  // object and it is disconnected in either case.
  xcb_connection_t* connection = xcb_connect(display, nullptr);
  const bool reached = xcb_connection_has_error(connection) == 0;
  xcb_disconnect(connection);
  return reached;
}

bool WaylandPluginInstalled() {
  QStringList folders = qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts);
  // Folders in QT_PLUGIN_PATH are searched before Qt's built-in plugin folder.
  folders << QLibraryInfo::path(QLibraryInfo::PluginsPath);
  for (const QString& folder : folders) {
    for (const char* plugin : {"libqwayland-generic.so", "libqwayland-egl.so"}) {
      if (QFileInfo::exists(folder + "/platforms/" + plugin)) return true;
    }
  }
  return false;
}

// A compositor's socket that accepts a connection ($WAYLAND_DISPLAY, a name
// in $XDG_RUNTIME_DIR or a path), or a connection handed down in
// $WAYLAND_SOCKET.
bool WaylandDisplayReachable() {
  // A connection handed down in WAYLAND_SOCKET counts as reachable without a connection being
  // attempted.
  if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true;
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (name == nullptr || name[0] == '\0') return false;
  std::string path = name;
  // A relative name is a file in XDG_RUNTIME_DIR: wayland-0 under /run/user/1000 gives
  // /run/user/1000/wayland-0.
  if (path.front() != '/') {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] == '\0') return false;
    path = std::string(runtime) + "/" + path;
  }
  sockaddr_un address{};
  // sun_path must also hold the terminating null, which the copy includes, so a path as long as
  // sun_path or longer is refused.
  if (path.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // The connection itself is the test; the socket is closed at once, and CLOEXEC keeps it out of
  // any child started in the meantime.
  const bool reached =
      connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return reached;
}

}  // namespace

std::optional<int> ReadCommandLine(int argc, char** argv) {
  QCoreApplication::setApplicationName("tarvolin");
  QCoreApplication::setApplicationVersion(kVersion);
  QGuiApplication::setDesktopFileName("org.tarvolin.Tarvolin");

  QStringList arguments;
  // Arguments are decoded from the local encoding, the same encoding restore's name is turned back
  // into with toLocal8Bit.
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const QString program =
      arguments.isEmpty() ? QString("tarvolin") : QFileInfo(arguments.first()).fileName();

  QCommandLineParser parser;
  parser.setApplicationDescription(
      "Keeps the addresses of your favourite sites in the system's hosts file.");
  const QCommandLineOption help({"h", "help"}, "Shows this help and ends.");
  const QCommandLineOption version({"v", "version"}, "Shows the version and ends.");
  const QCommandLineOption backups("backups",
                                   "Lists the backups of the hosts file, newest first, and ends.");
  const QCommandLineOption restore(
      "restore", "Puts backup <name> back as the hosts file, keeping a backup of it first.",
      "name");
  parser.addOptions({help, version, backups, restore});

  QString refusal;
  if (!parser.parse(arguments)) {
    refusal = parser.errorText();
  } else if (!parser.positionalArguments().isEmpty()) {
    refusal = "Unexpected argument '" + parser.positionalArguments().first() + "'.";
  } else if (!parser.isSet(help)) {
    // One thing to do a run: a second would otherwise be dropped unsaid.
    QStringList given;
    if (parser.isSet(version)) given << "--version";
    if (parser.isSet(backups)) given << "--backups";
    // values() holds one entry per --restore, so a repeated --restore counts once for each use.
    // For example, --version --restore a --restore b gives three entries and two after
    // removeDuplicates, so the "exclude each other" message appears; --restore a --restore b alone
    // gives the "only once" message.
    for (qsizetype i = 0; i < parser.values(restore).size(); ++i) given << "--restore";
    if (given.size() > 1) {
      given.removeDuplicates();
      refusal = given.size() > 1 ? "The options " + given.join(" and ") + " exclude each other."
                                 : "The option " + given.first() + " may be given only once.";
    }
  }
  if (!refusal.isEmpty()) {
    Print(stderr, program + ": " + refusal + "\n" + Usage(parser, program));
    // A refused command line ends with status 2, after the reason and the usage go to stderr.
    return 2;
  }
  if (parser.isSet(help)) {
    Print(stdout, Usage(parser, program));
    return 0;
  }
  if (parser.isSet(version)) {
    Print(stdout, QString("Tarvolin ") + kVersion + "\n");
    return 0;
  }
  // Only one of version, backups and restore can be set by this point, so the order of these
  // checks never chooses between them.
  if (parser.isSet(restore))
    return RestoreBackup(parser.value(restore).toLocal8Bit().toStdString());
  if (parser.isSet(backups)) return PrintBackups();
  return std::nullopt;
}

bool GraphicalSessionReachable() {
  const QString requested = qEnvironmentVariable("QT_QPA_PLATFORM");
  // Without QT_QPA_PLATFORM, Wayland is tried before xcb; a value such as "wayland;xcb" is tried
  // in its own order, and anything after a colon is dropped to get the name.
  const QStringList platforms = requested.isEmpty() ? QStringList{"wayland", "xcb"}
                                                    : requested.split(';', Qt::SkipEmptyParts);
  for (const QString& platform : platforms) {
    const QString name = platform.section(':', 0, 0);
    if (name == "xcb") {
      if (XDisplayReachable()) return true;
    } else if (name.startsWith("wayland")) {
      // Wayland counts only when a socket answers and a Wayland platform plugin is installed;
      // without the plugin the loop goes on to the next platform, such as xcb.
      if (WaylandDisplayReachable() && WaylandPluginInstalled()) return true;
    } else {
      return true;  // a platform without a display: offscreen, minimal, vnc, ...
    }
  }
  std::fputs(
      "tarvolin: Tarvolin needs a graphical session (X11, or Wayland with Qt's Wayland "
      "plugin), and none could be opened.\n",
      stderr);
  return false;
}

}  // namespace tarvolin::ui
