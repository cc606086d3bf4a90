#include "platform/resolver.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <system_error>
#include <thread>

namespace tarvolin::platform {

LookupResult ResolveIpv4(const std::string& name) {
  // An empty name is no host: a blank line of the hosts file must keep its
  // text rather than take this machine's own address.
  if (name.empty()) return {};
  const std::string& host = name;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One entry per address rather than one per socket type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return {};
  LookupResult result;
  for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    sockaddr_in address{};
    std::memcpy(&address, entry->ai_addr, sizeof address);
    std::memcpy(result.address.data(), &address.sin_addr.s_addr, 4);
    result.found = true;
    break;
  }
  freeaddrinfo(list);
  return result;
}

std::shared_ptr<PendingLookup> SystemResolver::Start(const std::string& name) {
  auto pending = std::make_shared<PendingLookup>();
  try {
    std::thread([pending, name] { pending->Complete(ResolveIpv4(name)); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the look-up fails as a resolver without
    // resources would.
    pending->Complete({});
  }
  return pending;
}

}  // namespace tarvolin::platform
