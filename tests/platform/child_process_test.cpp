// The child-process runner: what it feeds the child, what it collects, the
// status it reads, and that the caller's events flow until the child ends,
// whatever the child does with its streams.
#include "platform/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/real_files.h"

namespace tarvolin::platform {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Lets the events through every millisecond, counting the turns, and notes
// whether it was ever asked to wait on a thread other than the test's.
struct TurningWaiter {
  int turns = 0;
  bool asked_elsewhere = false;
  std::thread::id test_thread = std::this_thread::get_id();
  Waiter Get() {
    return [this](const std::function<bool()>& ready) {
      while (!ready()) {
        ++turns;
        asked_elsewhere |= std::this_thread::get_id() != test_thread;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    };
  }
};

// Input given as the pieces listed, empty ones among them.
class ListedPieces : public core::ByteSource {
 public:
  explicit ListedPieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
  std::size_t Size() const override {
    std::size_t size = 0;
    for (const std::string& piece : pieces_) size += piece.size();
    return size;
  }
  void Rewind() override { next_ = 0; }
  bool Next(std::string_view& piece) override {
    if (next_ == pieces_.size()) return false;
    piece = pieces_[next_++];
    return true;
  }

 private:
  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
};

TEST(RunChildTest, FeedsInputCollectsOutputAndStatus) {
  TurningWaiter waiter;
  const Waiter wait = waiter.Get();
  ChildRun run = RunChild({"/bin/sh", "-c", "tr a-z A-Z; echo oops >&2; exit 7"}, "hello\n", wait);
  EXPECT_TRUE(run.started);
  EXPECT_EQ(run.status, 7);
  EXPECT_EQ(run.output, "HELLO\noops\n");

  // A child that reads nothing still ends well, however much input waits.
  run = RunChild({"/bin/sh", "-c", "exit 0"}, std::string(4 << 20, 'x'), wait);
  EXPECT_EQ(run.status, 0);

  run = RunChild({"/bin/sh", "-c", "kill -9 $$"}, "", wait);
  EXPECT_EQ(run.status, 128 + 9);

  run = RunChild({"/nonexistent/program"}, "", wait);
  EXPECT_FALSE(run.started);
  EXPECT_EQ(run.start_error, ENOENT);
}

// The pieces reach the child whole and in order, from the first: the source
// is rewound before the first piece, and empty pieces are passed over. No
// source is an input that ends at once.
TEST(RunChildTest, FeedsThePiecesFromTheFirstInOrder) {
  TurningWaiter waiter;
  ListedPieces pieces({"", "one ", std::string(200000, 'a'), "", "", "two", ""});
  std::string_view skipped;
  ASSERT_TRUE(pieces.Next(skipped));  // a source already read from
  ChildRun run = RunChild({"/bin/cat"}, &pieces, waiter.Get());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "one " + std::string(200000, 'a') + "two");

  ListedPieces empty({"", ""});
  run = RunChild({"/bin/sh", "-c", "cat; echo end"}, &empty, waiter.Get());
  EXPECT_EQ(run.output, "end\n");
  run = RunChild({"/bin/sh", "-c", "cat; echo end"}, nullptr, waiter.Get());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "end\n");
}

// The caller's events flow while the child runs, and are asked about on the
// caller's thread alone.
TEST(RunChildTest, TheEventsFlowUntilTheChildEnds) {
  TurningWaiter waiter;
  const ChildRun run = RunChild({"/bin/sh", "-c", "sleep 0.3; echo late"}, "", waiter.Get());
  EXPECT_EQ(run.output, "late\n");
  EXPECT_GE(waiter.turns, 10);
  EXPECT_FALSE(waiter.asked_elsewhere);
}

// A child that neither reads its input nor stops writing fills both pipes:
// the runner takes its output meanwhile, so neither waits on the other. A
// child that dies half-way through its input ends the run, not the caller.
TEST(RunChildTest, AChildThatStopsReadingOrDiesEndsTheRun) {
  TurningWaiter waiter;
  const std::string input(4 << 20, 'x');
  ChildRun run =
      RunChild({"/bin/sh", "-c", "head -c 1000000 /dev/zero; exit 3"}, input, waiter.Get());
  EXPECT_EQ(run.status, 3);
  EXPECT_EQ(run.output.size(), 1000000u);

  run = RunChild({"/bin/sh", "-c", "head -c 10 >/dev/null; echo read; kill -9 $$"}, input,
                 waiter.Get());
  EXPECT_EQ(run.status, 128 + 9);
  EXPECT_EQ(run.output, "read\n");
}

// The child starts as a program of its own: no descriptor of ours beyond its
// three standard streams, and SIGPIPE at its default even where we ignore it.
TEST(RunChildTest, TheChildInheritsNoOtherDescriptor) {
  TurningWaiter waiter;
  TempDir dir;
  WriteBytes(dir / "f", "x");
  const int fd = open((dir / "f").c_str(), O_RDONLY);  // not close-on-exec
  ASSERT_GE(fd, 3);
  const ChildRun run = RunChild({"/bin/sh", "-c", "ls /proc/self/fd | wc -l"}, "", waiter.Get());
  close(fd);
  // 0, 1, 2 and the one ls opens to list them.
  EXPECT_EQ(run.output, "4\n");
}

TEST(RunChildTest, TheChildTakesSigpipeAtItsDefault) {
  TurningWaiter waiter;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction old {};
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &old), 0);
  // With SIGPIPE at its default, yes ends silently when head has its line.
  const ChildRun run = RunChild({"/bin/sh", "-c", "yes | head -n 1"}, "", waiter.Get());
  sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.output, "y\n");
}

}  // namespace
}  // namespace tarvolin::platform
