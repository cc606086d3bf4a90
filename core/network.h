// Name resolution as the core sees it: the socket layer, the look-up with
// its outcome, and the dial-up test. Called on the event-loop thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvolin::core {

// The result of the last look-up, held by the main window.
struct LookupState {
  std::string ip_number;  // `IpNumber`
  bool problem = false;   // `Problem`
};

// The address a failed look-up leaves outside the Find Ip mode.
inline constexpr const char* kFailedAddress = "0.0.0.0";

class Network {
 public:
  virtual ~Network() = default;
  // Start and end the socket layer; either may end the program at once.
  virtual void StartSockets() = 0;
  virtual void EndSockets() = 0;
  // -1 when a connection is active, else 0.
  virtual int16_t IsDialUpConnected() = 0;
  // Yields, looks up site_text() trimmed, yields again, and leaves the
  // outcome in state. site_text is read after the first yield. With
  // find_ip() true at the moment of a failure, shows the failure message.
  virtual void LookUpHost(const std::function<std::string()>& site_text,
                          const std::function<bool()>& find_ip, LookupState& state) = 0;
  // Starts the look-up of a name that a later LookUpHost will ask for,
  // so that several answers can be on their way at once. Optional.
  virtual void Prefetch(const std::string& /*trimmed_name*/) {}
  // Drops every prefetched answer not yet asked for.
  virtual void DropPrefetches() {}
  // With true, the program is ending: the look-up in hand, and every later
  // one, returns at once as failed (problem set, IpNumber kept) without a
  // message; with false (an end that did not happen) look-ups work again.
  virtual void AbandonLookups(bool /*abandon*/) {}
};

}  // namespace tarvolin::core
