// The core's event loop: the Qt event loop of the program's one thread.
#pragma once

#include <cstdint>
#include <functional>

#include "core/event_loop.h"

namespace tarvolin::ui {

class QtEventLoop : public core::EventLoop {
 public:
  // How often WaitUntil asks again when no event wakes it.
  static constexpr int kPollMs = 10;

  void Yield() override;
  void WaitUntil(const std::function<bool()>& ready) override;

  // How many times a loop of the program has yielded so far.
  static std::uint64_t Yields() { return yields_; }

 private:
  static inline std::uint64_t yields_ = 0;
};

}  // namespace tarvolin::ui
