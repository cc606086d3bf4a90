// Reading and writing a hosts file of 200,000 lines through the core, on
// real files in a temporary directory.
#include <benchmark/benchmark.h>

#include <string>

#include "core/hosts_text.h"
#include "platform/files.h"
#include "tests/support/fakes.h"
#include "tests/support/real_files.h"

namespace tarvolin::testing {
namespace {

constexpr int kLines = 200000;

// An ad-blocking list's shape: mostly short lines, some comments longer than
// an entry's width, blank lines, tabs.
std::string MakeHostsFile() {
  std::string bytes;
  bytes.reserve(kLines * 40);
  for (int i = 0; i < kLines; ++i) {
    switch (i % 20) {
      case 0:
        bytes +=
            "# block " + std::to_string(i) + ", trackers and ads, a comment wider than an entry\n";
        break;
      case 1:
        bytes += "\n";
        break;
      case 2:
        bytes += "\t0.0.0.0\tads" + std::to_string(i) + ".example.com\n";
        break;
      default:
        bytes += "0.0.0.0 tracker" + std::to_string(i) + ".example.net\n";
        break;
    }
  }
  return bytes;
}

// A core over the real file system with c:\windows in a temporary directory.
struct RealCore {
  TempDir dir;
  ScopedEnv env{"TARVOLIN_WINDOWS_DIR", dir.path()};
  CoreFixture f;
  platform::PosixFileSystem files;
  MainCore core{f.Controls(), f.Services({.files = &files})};

  explicit RealCore(const std::string& bytes) {
    WriteBytes(dir / "hosts", bytes);
    core.LocateHostsFile();
  }
};

void BM_ParseHostsFile(benchmark::State& state) {
  const std::string bytes = MakeHostsFile();
  for (auto _ : state) {
    auto entries = ParseHostsFile(bytes);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseHostsFile)->Unit(benchmark::kMillisecond);

// The start-up read and the refresh: file to hosts list.
void BM_ReadHostsFile(benchmark::State& state) {
  const std::string bytes = MakeHostsFile();
  RealCore r(bytes);
  for (auto _ : state) {
    r.core.Hosts().Clear();
    r.core.ReadHostsFile();
  }
  if (r.core.Hosts().Count() != kLines) state.SkipWithError("wrong entry count");
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadHostsFile)->Unit(benchmark::kMillisecond);

// The save: hosts list to file, replaced safely (fsync included).
void BM_WriteListToFile(benchmark::State& state) {
  RealCore r(MakeHostsFile());
  r.core.ReadHostsFile();
  for (auto _ : state) {
    if (!r.core.WriteListToFile()) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_WriteListToFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvolin::testing
