#include "net/net_session.h"

#include <algorithm>
#include <utility>

#include "core/text.h"
#include "net/pub_funs.h"
#include "platform/program_end.h"

namespace tarvolin::net {
namespace {

bool Unanswered(const std::shared_ptr<platform::PendingLookup>& lookup) {
  return lookup != nullptr && !lookup->Ready();
}

// The name the platform sees: the look-up name up to its first NUL.
std::string PlatformName(const std::string& name) { return name.substr(0, name.find('\0')); }

}  // namespace

NetSession::NetSession(core::EventLoop& loop, core::MessageBox& messages, NetParts parts)
    : loop_(loop),
      messages_(messages),
      sockets_(parts.sockets),
      registry_(parts.registry),
      resolver_(parts.resolver),
      end_at_once_(std::move(parts.end_at_once)) {
  if (sockets_ == nullptr) sockets_ = &platform::SystemSockets();
  if (registry_ == nullptr) {
    own_registry_ = std::make_unique<platform::SystemRegistry>();
    registry_ = own_registry_.get();
  }
  if (resolver_ == nullptr) {
    own_resolver_ = std::make_unique<platform::SystemResolver>();
    resolver_ = own_resolver_.get();
  }
  if (!end_at_once_) end_at_once_ = [](int code) { platform::EndProgramAtOnce(code); };
}

// Look-ups still on their way belong to the resolver's threads as much as to
// the session; dropping the session's share discards their answers.
NetSession::~NetSession() = default;

void NetSession::Message(const std::string& text) {
  messages_.Show(text, core::kMbOk, core::kAppTitle);
}

void NetSession::Fatal(const std::string& text) {
  Message(text);
  end_at_once_(kFatalExitCode);
}

void NetSession::StartSockets() {
  last_result_ = sockets_->WSAStartup(kRequestedVersion, &wsa_data_);
  if (last_result_ != 0) Message("WSock32.dll is not responding!");

  const int major = LoByte(wsa_data_.wVersion);
  const int minor = HiByte(wsa_data_.wVersion);
  if (major < kRequiredMajor || (major == kRequiredMajor && minor < kRequiredMinor)) {
    Fatal("WinSock Version " + std::to_string(major) + "." + std::to_string(minor) +
          " is not supported ");
    return;
  }

  // Held in a variable so the test stays in the build even though no
  // unsigned count can fall below a minimum of 0.
  const long minimum = kMinimumSockets;
  if (static_cast<long>(wsa_data_.iMaxSockets) < minimum) {
    Fatal("This application requires a minimum of " + std::to_string(minimum) +
          " supported sockets.");
    return;
  }
  StartWaitingPrefetches();
}

void NetSession::EndSockets() {
  last_result_ = sockets_->WSACleanup();
  if (last_result_ != 0) {
    Fatal("WSock32 Error - " + std::to_string(last_result_) + " occurred in Cleanup");
    return;
  }
}

std::int16_t NetSession::IsDialUpConnected() { return net::IsDialUpConnected(*registry_); }

void NetSession::LookUpHost(const std::function<std::string()>& site_text,
                            const std::function<bool()>& find_ip, core::LookupState& state) {
  loop_.Yield();

  const std::string text = site_text();
  const std::string trimmed(core::TrimBlanks(text));
  lookup_name_ = trimmed;
  if (lookup_name_.size() < kLookupNameLength) lookup_name_.resize(kLookupNameLength, '\0');

  // A prefetched answer for the name is taken even when the layer is not
  // running, so that each ask pairs with one prefetch; it is not used then.
  std::shared_ptr<platform::PendingLookup> lookup = TakePrefetched(trimmed);
  platform::LookupResult result;
  if (sockets_->IsStarted() && !abandoned_) {
    if (lookup == nullptr) lookup = StartLookup(lookup_name_);
    loop_.WaitUntil([this, &lookup] {
      StartWaitingPrefetches();
      return lookup->Ready() || abandoned_;
    });
    if (lookup->Ready()) result = lookup->Result();
  }
  // The program is ending: the answer is not waited for, and nobody is told.
  if (abandoned_) {
    state.problem = true;
    return;
  }

  if (!result.found) {
    if (find_ip()) {
      Message("Tarvolin was unable to lookup the site " + text + "  please try again later");
      state.problem = true;
      return;
    }
    state.problem = false;
    state.ip_number = core::kFailedAddress;
    return;
  }

  state.problem = false;
  const std::array<std::uint8_t, 4> bytes = result.address;
  loop_.Yield();
  state.ip_number = DottedAddress(bytes);
}

std::shared_ptr<platform::PendingLookup> NetSession::StartLookup(const std::string& name) {
  return resolver_->Start(PlatformName(name));
}

std::shared_ptr<platform::PendingLookup> NetSession::TakePrefetched(const std::string& name) {
  const auto it = std::find_if(prefetched_.begin(), prefetched_.end(),
                               [&name](const Prefetched& p) { return p.name == name; });
  if (it == prefetched_.end()) return nullptr;
  std::shared_ptr<platform::PendingLookup> lookup = std::move(it->lookup);
  prefetched_.erase(it);
  if (lookup == nullptr && sockets_->IsStarted()) lookup = StartLookup(name);
  return lookup;
}

std::size_t NetSession::PrefetchesInFlight() const {
  std::size_t count = 0;
  for (const auto& p : prefetched_) count += Unanswered(p.lookup) ? 1 : 0;
  for (const auto& d : draining_) count += Unanswered(d) ? 1 : 0;
  return count;
}

void NetSession::StartWaitingPrefetches() {
  std::erase_if(draining_, [](const auto& d) { return !Unanswered(d); });
  // Without the socket layer there is no look-up; prefetches wait for it.
  // An ending program starts none.
  if (!sockets_->IsStarted() || abandoned_) return;
  std::size_t in_flight = PrefetchesInFlight();
  for (auto& p : prefetched_) {
    if (in_flight >= kMaxPrefetchesInFlight) break;
    if (p.lookup != nullptr) continue;
    p.lookup = StartLookup(p.name);
    ++in_flight;
  }
}

void NetSession::Prefetch(const std::string& trimmed_name) {
  prefetched_.push_back({trimmed_name, nullptr});
  StartWaitingPrefetches();
}

void NetSession::DropPrefetches() {
  for (auto& p : prefetched_) {
    if (Unanswered(p.lookup)) draining_.push_back(std::move(p.lookup));
  }
  prefetched_.clear();
}

}  // namespace tarvolin::net
