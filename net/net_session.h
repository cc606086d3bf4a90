// The main window's name resolution: the socket layer's start-up and
// clean-up with their checks and fatal endings, the look-up of the site
// field's host name, and the dial-up test.
//
// Look-ups run on the resolver's threads while the event loop keeps turning
// (EventLoop::WaitUntil), so a slow name server never freezes the window.
// Prefetch lets a long command keep many look-ups on their way at once; each
// later LookUpHost of the same name takes the oldest prefetched answer
// for it, and everything the user sees stays as one look-up at a time makes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/event_loop.h"
#include "core/lookups.h"
#include "core/message_box.h"
#include "core/network.h"
#include "platform/registry.h"
#include "platform/resolver.h"
#include "platform/winsock.h"

namespace tarvolin::net {

// Ends the program at once with the given exit code. The program's own one
// never returns; a test's may throw. Should one return, the procedure that
// called it returns at once too.
using ProgramEnder = std::function<void(int code)>;

// The exit code of a fatal socket-layer failure.
inline constexpr int kFatalExitCode = 1;
// The version asked of the socket layer: 1.1, major in the low-order byte.
inline constexpr std::uint16_t kRequestedVersion = 257;
inline constexpr int kRequiredMajor = 1;
inline constexpr int kRequiredMinor = 1;
inline constexpr int kMinimumSockets = 0;
// The length the look-up name is filled up to with NUL characters.
inline constexpr std::size_t kLookupNameLength = 64;
// How many prefetched look-ups may be unanswered at once; later ones wait.
inline constexpr std::size_t kMaxPrefetchesInFlight = core::kLookupsAhead;

// What a session is built on. Each part left empty takes the system's own:
// the process's socket layer, the system registry, the system resolver and
// platform::EndProgramAtOnce.
struct NetParts {
  platform::SocketLayer* sockets = nullptr;
  platform::Registry* registry = nullptr;
  platform::Resolver* resolver = nullptr;
  ProgramEnder end_at_once;
};

class NetSession : public core::Network {
 public:
  NetSession(core::EventLoop& loop, core::MessageBox& messages, NetParts parts = {});
  ~NetSession() override;
  NetSession(const NetSession&) = delete;
  NetSession& operator=(const NetSession&) = delete;

  void StartSockets() override;
  void EndSockets() override;
  std::int16_t IsDialUpConnected() override;
  void LookUpHost(const std::function<std::string()>& site_text,
                  const std::function<bool()>& find_ip, core::LookupState& state) override;
  void Prefetch(const std::string& trimmed_name) override;
  void DropPrefetches() override;
  void AbandonLookups(bool abandon) override { abandoned_ = abandon; }

  // The socket-layer record, all zero until the first start-up.
  const platform::WSADATA& SocketRecord() const { return wsa_data_; }
  // The result of the last WSAStartup or WSACleanup.
  std::int32_t LastResult() const { return last_result_; }
  // The last look-up name: the trimmed site text filled up with NULs.
  const std::string& LookupName() const { return lookup_name_; }
  // Prefetched look-ups not yet asked for, started or waiting to start.
  std::size_t PrefetchesPending() const { return prefetched_.size(); }
  // Look-ups started for prefetching and not yet answered, dropped ones too.
  std::size_t PrefetchesInFlight() const;

 private:
  struct Prefetched {
    std::string name;
    std::shared_ptr<platform::PendingLookup> lookup;  // null until started
  };

  void Fatal(const std::string& text);
  void Message(const std::string& text);
  std::shared_ptr<platform::PendingLookup> StartLookup(const std::string& name);
  // Takes the oldest prefetched look-up of the name, starting it if it waits.
  std::shared_ptr<platform::PendingLookup> TakePrefetched(const std::string& name);
  // Starts waiting prefetches while fewer than the limit are in flight.
  void StartWaitingPrefetches();

  core::EventLoop& loop_;
  core::MessageBox& messages_;
  platform::SocketLayer* sockets_;
  platform::Registry* registry_;
  platform::Resolver* resolver_;
  ProgramEnder end_at_once_;
  std::unique_ptr<platform::Registry> own_registry_;
  std::unique_ptr<platform::Resolver> own_resolver_;

  platform::WSADATA wsa_data_{};
  std::int32_t last_result_ = 0;
  std::string lookup_name_;
  bool abandoned_ = false;  // the program is ending: no look-up is waited for
  std::deque<Prefetched> prefetched_;
  // Dropped look-ups still being answered; they count against the limit.
  std::vector<std::shared_ptr<platform::PendingLookup>> draining_;
};

}  // namespace tarvolin::net
