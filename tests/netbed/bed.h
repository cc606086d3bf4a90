// What programs running inside the real-resolver test bed share.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace tarvolin::netbed {

// True inside run-in-bed.sh, whose private namespace keeps look-ups away
// from the machine's own files and network.
inline bool InsideBed() {
  const char* inside = std::getenv("NETBED_INSIDE");
  return inside != nullptr && std::string_view(inside) == "1";
}

}  // namespace tarvolin::netbed

// Skips the test unless it runs inside the bed: outside, a real look-up would
// reach the machine's resolver.
#define NETBED_REQUIRE_BED()            \
  if (!::tarvolin::netbed::InsideBed()) \
  GTEST_SKIP() << "runs only inside the real-resolver test bed (run-in-bed.sh)"
