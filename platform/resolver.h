// The system's host-name resolver, asked off the event-loop thread.
//
// A look-up is started with Resolver::Start and answers through its
// PendingLookup: the event-loop thread polls Ready() (for instance from
// EventLoop::WaitUntil) and then reads Result(). The look-up goes through
// getaddrinfo for IPv4, so the hosts file, the name-service switch and the
// name servers take part exactly as the system has them configured.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace tarvolin::platform {

struct LookupResult {
  bool found = false;
  // The first IPv4 address, in network order (most significant byte first).
  std::array<std::uint8_t, 4> address{};
};

// One look-up on its way. Shared between the thread that answers it and the
// one that waits; whoever drops it last frees it, so an answer that nobody
// waits for any more is simply discarded.
class PendingLookup {
 public:
  bool Ready() const { return ready_.load(std::memory_order_acquire); }
  // Only once Ready() has answered true.
  const LookupResult& Result() const { return result_; }
  // Called once, by whoever answers.
  void Complete(const LookupResult& result) {
    result_ = result;
    ready_.store(true, std::memory_order_release);
  }

 private:
  std::atomic<bool> ready_{false};
  LookupResult result_;
};

class Resolver {
 public:
  virtual ~Resolver() = default;
  // Starts resolving the name, as given, into its first IPv4 address.
  virtual std::shared_ptr<PendingLookup> Start(const std::string& name) = 0;
};

// Resolves on a thread of its own per look-up. The threads hold nothing but
// their look-up's shared state, so they are detached and may outlive the
// resolver: a name server that is slow to answer never holds up the end.
// An empty name is no host and is never found.
class SystemResolver : public Resolver {
 public:
  std::shared_ptr<PendingLookup> Start(const std::string& name) override;
};

// The look-up itself, on the calling thread.
LookupResult ResolveIpv4(const std::string& name);

}  // namespace tarvolin::platform
