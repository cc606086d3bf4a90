// The event loop that the window runs: the core lets it handle waiting events
// while a long command works, or waits in it for work done elsewhere.
#pragma once

#include <functional>

namespace tarvolin::core {

class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Lets the window handle the events that are waiting, once.
  virtual void Yield() = 0;
  // Keeps handling events until ready() answers true. ready() is polled on
  // the event-loop thread; work finishing on another thread must make it true
  // and may wake the loop.
  virtual void WaitUntil(const std::function<bool()>& ready) = 0;
};

}  // namespace tarvolin::core
