// Doubles of the socket layer, the registry and the resolver for the
// look-up's and the dial-up test's tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/resolver.h"
#include "platform/winsock.h"

namespace tarvolin::testing {

// A socket layer that reports what it is told: a version, a socket count, or
// a failing start-up that leaves the record untouched.
class ScriptedSocketLayer : public platform::SocketLayer {
 public:
  std::int32_t WSAStartup(std::uint16_t requested, platform::WSADATA* data) override {
    requested_versions.push_back(requested);
    if (fail_startup) return startup_error;
    data->wVersion = version;
    data->iMaxSockets = max_sockets;
    ++starts;
    return 0;
  }
  std::int32_t WSACleanup() override {
    if (starts == 0) return platform::SOCKET_ERROR;
    --starts;
    return 0;
  }
  bool IsStarted() const override { return starts > 0; }

  bool fail_startup = false;
  std::int32_t startup_error = 10091;  // the network subsystem is not ready
  std::uint16_t version = 0x0101;
  std::uint16_t max_sockets = 32767;
  int starts = 0;
  std::vector<std::uint16_t> requested_versions;
};

// A registry of at most the remote-access key and its "Remote Connection"
// value, which may be of any length; it counts the handles left open.
class DialUpRegistry : public platform::Registry {
 public:
  static constexpr platform::HKEY kHandle = 0x1000;

  platform::LONG RegOpenKeyA(platform::HKEY key, const char* sub_key,
                             platform::HKEY* result) override {
    if (!has_key || key != platform::HKEY_LOCAL_MACHINE ||
        std::string_view(sub_key) != platform::kRemoteAccessKey) {
      return platform::ERROR_FILE_NOT_FOUND;
    }
    ++open_handles;
    *result = kHandle;
    return platform::ERROR_SUCCESS;
  }
  platform::LONG RegQueryValueExA(platform::HKEY key, const char* value_name,
                                  platform::DWORD* /*reserved*/, platform::DWORD* type,
                                  std::uint8_t* data, platform::DWORD* data_size) override {
    if (key != kHandle || open_handles == 0) return platform::ERROR_INVALID_HANDLE;
    if (!value || std::string_view(value_name) != platform::kRemoteConnectionValue) {
      return platform::ERROR_FILE_NOT_FOUND;
    }
    if (type != nullptr) *type = platform::REG_BINARY;
    const platform::DWORD room = *data_size;
    *data_size = static_cast<platform::DWORD>(value->size());
    if (value->size() > room) return platform::ERROR_MORE_DATA;
    std::copy(value->begin(), value->end(), data);
    return platform::ERROR_SUCCESS;
  }
  platform::LONG RegCloseKey(platform::HKEY key) override {
    if (key != kHandle || open_handles == 0) return platform::ERROR_INVALID_HANDLE;
    --open_handles;
    return platform::ERROR_SUCCESS;
  }

  bool has_key = false;
  std::optional<std::vector<std::uint8_t>> value;  // present only with the key
  int open_handles = 0;
};

// A resolver answering from a table. With answer_at_once it answers as it
// starts; otherwise the test answers the look-ups in `started` itself.
class TableResolver : public platform::Resolver {
 public:
  struct Started {
    std::string name;
    std::shared_ptr<platform::PendingLookup> lookup;
  };

  std::shared_ptr<platform::PendingLookup> Start(const std::string& name) override {
    auto lookup = std::make_shared<platform::PendingLookup>();
    started.push_back({name, lookup});
    if (answer_at_once) Answer(started.size() - 1);
    return lookup;
  }

  // Answers the i-th look-up from the table, or with the given address.
  void Answer(std::size_t i, std::optional<std::array<std::uint8_t, 4>> address = std::nullopt) {
    platform::LookupResult result;
    if (!address) {
      const auto it = table.find(started[i].name);
      if (it != table.end()) address = it->second;
    }
    if (address) result = {true, *address};
    started[i].lookup->Complete(result);
  }

  // Answers every unanswered look-up of the name from the table.
  void AnswerName(const std::string& name) {
    for (std::size_t i = 0; i < started.size(); ++i) {
      if (started[i].name == name && !started[i].lookup->Ready()) Answer(i);
    }
  }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& s : started) names.push_back(s.name);
    return names;
  }

  std::map<std::string, std::array<std::uint8_t, 4>> table;
  bool answer_at_once = true;
  std::vector<Started> started;
};

}  // namespace tarvolin::testing
