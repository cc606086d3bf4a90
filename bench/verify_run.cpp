// Verify all as the program runs it: the real socket layer, resolver, files
// and event loop, with the main window's controls stood in for. Meant for the
// test bed (tests/netbed/run-in-bed.sh), whose name server answers from a
// table after a delay; the hosts file is DIR/hosts, c:\windows being DIR.
//
//   bench_verify DIR     prints "elapsed_ms entries replaced"
#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "core/fakes.h"
#include "net/net_session.h"
#include "platform/files.h"
#include "ui/qt_event_loop.h"

int main(int argc, char** argv) {
  using namespace tarvolin;
  if (argc != 2) {
    std::cerr << "usage: bench_verify DIR (inside the test bed)\n";
    return 2;
  }
  const char* inside = std::getenv("NETBED_INSIDE");
  if (inside == nullptr || std::string_view(inside) != "1") {
    std::cerr << "bench_verify: runs only inside the test bed\n";
    return 2;
  }
  setenv("TARVOLIN_WINDOWS_DIR", argv[1], 1);
  QCoreApplication app(argc, argv);

  testing::CoreFixture f;
  ui::QtEventLoop loop;
  platform::PosixFileSystem files;
  net::NetSession network(loop, f.messages);
  core::MainCore core(
      core::MainControls{&f.site, &f.ip, &f.go, &f.add, &f.options, &f.list1, &f.list2, &f.frame1,
                         &f.progress, &f.tray, &f.dialog, &f.messages},
      core::MainServices{&files, &loop, &network, &f.preferences, &f.sound, &f.shell});
  core.LocateHostsFile();
  core.ReadHostsFile();
  const std::size_t count = core.Hosts().Count();
  std::vector<std::string> before;
  for (std::size_t i = 0; i < count; ++i) before.push_back(core.Hosts().At(i));

  f.options.selected = core::Option::kVerifyAll;
  const auto start = std::chrono::steady_clock::now();
  const bool ran = core.VerifyAll();
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  std::size_t replaced = 0;
  for (std::size_t i = 0; i < count; ++i) replaced += core.Hosts().At(i) != before[i] ? 1 : 0;
  if (!ran || !f.messages.shown.empty()) {
    std::cerr << "bench_verify: the run did not complete\n";
    return 1;
  }
  std::printf("%.1f %zu %zu\n", ms, count, replaced);
  return 0;
}
