// Runs a program as a child with pipes on its standard streams: feeds it
// input a piece at a time, collects what it writes and its exit status, and
// lets the caller's event loop run until it ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_system.h"
#include "platform/safe_replace.h"

namespace tarvolin::platform {

// What a child program did: whether it started, its exit status (128 plus
// the signal's number when a signal ended it), and all it wrote on its
// standard output and error.
struct ChildRun {
  bool started = false;
  int start_error = 0;  // errno when it did not start
  int status = 0;
  std::string output;
};

// Runs argv[0] (an absolute path) with argv, feeding input to its standard
// input a piece at a time (none when null), while wait keeps the events
// flowing. The child inherits the environment and no descriptor beyond its
// three standard streams. Input is read on another thread while the child
// runs: nothing may change what it reads meanwhile.
ChildRun RunChild(const std::vector<std::string>& argv, core::ByteSource* input,
                  const Waiter& wait);
ChildRun RunChild(const std::vector<std::string>& argv, std::string_view input, const Waiter& wait);

}  // namespace tarvolin::platform
