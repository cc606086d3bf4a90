// The benchmark script's helper: makes the inputs, times whole processes, and
// runs the measurements that go through the core alone.
//
//   bench_tool hosts-file LINES PATH       writes a made-up hosts file
//   bench_tool blocklist LINES PATH        writes a made-up blocklist: comments,
//                                          "0.0.0.0 name" lines, a few IPv6 lines
//   bench_tool lookup-fixtures COUNT DIR   DIR/hosts (COUNT entries) and DIR/table,
//                                          the name server's new address for each
//   bench_tool blocklist-fixtures LINES COUNT DIR
//                                          DIR/hosts, a blocking list of LINES lines
//                                          with the COUNT entries above among them,
//                                          and the same DIR/table
//   bench_tool run-once CMD [ARGS...]      runs CMD once; prints "wall_ms peak_rss_kb
//                                          cpu_ms" (user and system time)
//   bench_tool save                        reads c:\windows\hosts, appends one entry
//                                          and saves the list, as the program does
//   bench_tool import-vs-read LINES BOOKMARKS RUNS
//                                          median times of reading a hosts file of
//                                          LINES lines and of a Netscape import of
//                                          BOOKMARKS bookmarks against that list;
//                                          prints "read_ms import_ms hosts_staged"
//   bench_tool follow-vs-read LINES RUNS   median times of reading a hosts file of
//                                          LINES lines and of the list following
//                                          one line appended to it by another
//                                          program; prints "read_ms follow_ms
//                                          rewrite_follow_ms" (a follow of a
//                                          change near the start, read whole)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bench/fixtures.h"
#include "core/main_core.h"
#include "platform/files.h"
#include "tests/support/fakes.h"

namespace tarvolin::bench {
namespace {

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
  return static_cast<bool>(out);
}

int HostsFile(std::size_t lines, const std::string& path) {
  if (!WriteFile(path, HostsFileBytes(lines))) {
    std::cerr << "bench_tool: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

int Blocklist(std::size_t lines, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "# A blocklist made up for the benchmarks\n127.0.0.1 localhost\n::1 localhost\n";
  for (std::size_t i = 3; i < lines; ++i) {
    if (i % 1000 == 0) {
      out << "# section " << i / 1000 << "\n";
    } else if (i % 997 == 0) {
      out << ":: ad" << i << ".v6.tracker-example.net\n";
    } else {
      out << "0.0.0.0 ad" << i << ".tracker-example.net\n";
    }
  }
  if (!out) {
    std::cerr << "bench_tool: cannot write " << path << "\n";
    return 1;
  }
  return 0;
}

// Favourite number i: its entry, and the name server's new address for it.
std::string FavouriteEntry(std::size_t i) {
  return "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1) + "  host" +
         std::to_string(i) + ".bench.test";
}
std::string FavouriteAnswer(std::size_t i) {
  return "host" + std::to_string(i) + ".bench.test 10.1." + std::to_string(i / 250) + "." +
         std::to_string(i % 250 + 1);
}

// Every entry names a host that the name server answers with another address,
// so that Verify all replaces every entry.
int LookupFixtures(std::size_t count, const std::string& dir) {
  std::string hosts, table;
  for (std::size_t i = 0; i < count; ++i) {
    hosts += FavouriteEntry(i) + "\n";
    table += FavouriteAnswer(i) + "\n";
  }
  if (!WriteFile(dir + "/hosts", hosts) || !WriteFile(dir + "/table", table)) {
    std::cerr << "bench_tool: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}

// The blocking list of `lines` lines (HostsFileBytes) with the favourites of
// LookupFixtures among its blocks, spread evenly after its header, each in
// place of a line; the same name server table.
int BlocklistFixtures(std::size_t lines, std::size_t favourites, const std::string& dir) {
  constexpr std::size_t kHeader = 6;
  const std::string list = HostsFileBytes(lines);
  if (favourites == 0 || lines < kHeader + favourites) {
    std::cerr << "bench_tool: too few lines for the favourites\n";
    return 1;
  }
  const std::size_t every = (lines - kHeader) / favourites;
  std::string hosts, table;
  hosts.reserve(list.size() + favourites * 32);
  std::size_t line = 0, next = 0;
  for (std::size_t start = 0; start < list.size(); ++line) {
    const std::size_t end = list.find('\n', start) + 1;
    if (line >= kHeader && (line - kHeader) % every == every / 2 && next < favourites) {
      hosts += FavouriteEntry(next) + "\n";
      table += FavouriteAnswer(next) + "\n";
      ++next;
    } else {
      hosts.append(list, start, end - start);
    }
    start = end;
  }
  if (next != favourites || !WriteFile(dir + "/hosts", hosts) ||
      !WriteFile(dir + "/table", table)) {
    std::cerr << "bench_tool: cannot write into " << dir << "\n";
    return 1;
  }
  return 0;
}

int RunOnce(char** argv) {
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("bench_tool: fork");
    return 1;
  }
  if (pid == 0) {
    execvp(argv[0], argv);
    std::perror("bench_tool: exec");
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) {
    std::perror("bench_tool: wait4");
    return 1;
  }
  const double wall = MsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::cerr << "bench_tool: " << argv[0] << " failed (status " << status << ")\n";
    return 1;
  }
  const double cpu_ms =
      (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000) +
      (static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
  std::printf("%.3f %ld %.3f\n", wall, usage.ru_maxrss, cpu_ms);
  return 0;
}

// A core over the real files, c:\windows being the current TARVOLIN_WINDOWS_DIR.
struct RealCore {
  testing::CoreFixture f;
  platform::PosixFileSystem files;
  core::MainCore core{f.Controls(), f.Services({.files = &files})};
};

// Both through the core with real files in a temporary Windows directory:
// the start-up's read of the hosts file, and a Netscape import against the
// list it made (no-op yields). Medians over the runs.
int ImportVsRead(std::size_t lines, std::size_t bookmarks, int runs) {
  char pattern[] = "/tmp/tarvolin-import.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("bench_tool: mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  setenv("TARVOLIN_WINDOWS_DIR", dir.c_str(), 1);
  const bool written = WriteFile(dir + "/hosts", HostsFileBytes(lines)) &&
                       WriteFile(dir + "/bookmark.htm", NetscapePageBytes(bookmarks, lines / 3));
  const std::string page_path = "c:\\windows\\bookmark.htm";

  std::vector<double> read_ms, import_ms;
  std::size_t staged = 0;
  int status = written ? 0 : 1;
  for (int run = 0; run < runs && status == 0; ++run) {
    {
      RealCore r;
      const auto start = Clock::now();
      r.core.StartUp();
      read_ms.push_back(MsSince(start));
    }
    {
      RealCore r;
      r.core.StartUp();
      r.f.dialog.choices.push_back(page_path);
      const auto start = Clock::now();
      r.core.RunToolbarCommand(core::ToolbarCommand::kImportNetscape);
      import_ms.push_back(MsSince(start));
      staged = r.core.Staging().Count();
      if (staged == 0 || r.core.Hosts().Count() != lines || !r.f.messages.shown.empty()) status = 1;
    }
  }
  std::remove((dir + "/hosts").c_str());
  std::remove((dir + "/bookmark.htm").c_str());
  rmdir(dir.c_str());
  if (status != 0) {
    std::cerr << "bench_tool: the read or the import failed\n";
    return 1;
  }
  std::printf("%.3f %.3f %zu\n", Median(read_ms), Median(import_ms), staged);
  return 0;
}

// Both through the core with real files: the read of the whole hosts file
// into an empty list, and the list following one line that another program
// appended, as many times as there are runs (the list only ever grows, one
// line at a time). Medians over the runs. Then, once, the list following a
// change of one byte near the file's start, which it reads whole.
int FollowVsRead(std::size_t lines, int runs) {
  char pattern[] = "/tmp/tarvolin-follow.XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::perror("bench_tool: mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const std::string path = dir + "/hosts";
  setenv("TARVOLIN_WINDOWS_DIR", dir.c_str(), 1);
  int status = WriteFile(path, HostsFileBytes(lines)) ? 0 : 1;
  const auto append = [&path](int n) {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << "10.9." << n / 250 << "." << n % 250 << "  appended" << n << ".example\n";
    return static_cast<bool>(out);
  };

  std::vector<double> read_ms, follow_ms;
  for (int run = 0; run < runs && status == 0; ++run) {
    RealCore r;
    const auto start = Clock::now();
    r.core.StartUp();
    read_ms.push_back(MsSince(start));
  }
  RealCore r;
  r.core.StartUp();
  std::size_t expected = r.core.Hosts().Count();
  for (int run = 0; run < runs && status == 0; ++run) {
    if (!append(run)) status = 1;
    const auto start = Clock::now();
    r.core.HostsFileChanged();
    follow_ms.push_back(MsSince(start));
    if (r.core.Hosts().Count() != ++expected || !r.f.messages.shown.empty()) status = 1;
  }
  double rewrite_ms = 0;
  if (status == 0) {
    {
      std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(2);
      file.put('b');  // "# Blocking" becomes "# blocking"
    }
    const auto start = Clock::now();
    r.core.HostsFileChanged();
    rewrite_ms = MsSince(start);
    if (r.core.Hosts().View(0).substr(0, 10) != "# blocking") status = 1;
  }
  std::remove(path.c_str());
  rmdir(dir.c_str());
  if (status != 0) {
    std::cerr << "bench_tool: the read or the follow failed\n";
    return 1;
  }
  std::printf("%.3f %.3f %.3f\n", Median(read_ms), Median(follow_ms), rewrite_ms);
  return 0;
}

// The start-up's read, one entry appended and the save, with the real files.
int Save() {
  RealCore r;
  r.core.StartUp();
  r.core.Hosts().Append("192.0.2.1  added.example");
  r.core.RunToolbarCommand(core::ToolbarCommand::kSave);
  if (!r.f.messages.shown.empty() || r.core.Saved() != 0) {
    std::cerr << "bench_tool: the save failed\n";
    return 1;
  }
  return 0;
}

int Usage() {
  std::cerr << "usage: bench_tool hosts-file LINES PATH | lookup-fixtures COUNT DIR |\n"
               "       blocklist-fixtures LINES COUNT DIR |\n"
               "       run-once CMD [ARGS...] | save |\n"
               "       import-vs-read LINES BOOKMARKS RUNS | follow-vs-read LINES RUNS\n";
  return 2;
}

}  // namespace
}  // namespace tarvolin::bench

int main(int argc, char** argv) {
  using namespace tarvolin::bench;
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "hosts-file" && argc == 4) return HostsFile(std::stoul(argv[2]), argv[3]);
  if (command == "blocklist" && argc == 4) return Blocklist(std::stoul(argv[2]), argv[3]);
  if (command == "lookup-fixtures" && argc == 4)
    return LookupFixtures(std::stoul(argv[2]), argv[3]);
  if (command == "blocklist-fixtures" && argc == 5) {
    return BlocklistFixtures(std::stoul(argv[2]), std::stoul(argv[3]), argv[4]);
  }
  if (command == "run-once" && argc >= 3) return RunOnce(argv + 2);
  if (command == "save" && argc == 2) return Save();
  if (command == "import-vs-read" && argc == 5) {
    return ImportVsRead(std::stoul(argv[2]), std::stoul(argv[3]), std::atoi(argv[4]));
  }
  if (command == "follow-vs-read" && argc == 4) {
    return FollowVsRead(std::stoul(argv[2]), std::atoi(argv[3]));
  }
  return Usage();
}
