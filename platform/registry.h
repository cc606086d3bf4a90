// The registry calls the program reads through: open a key, read a value,
// close the key. The registry here is a small in-memory tree; the system's
// one holds the remote-access key whose "Remote Connection" value tells
// whether the machine can reach the network, worked out at each read.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvolin::platform {

using HKEY = std::uintptr_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;

inline constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
inline constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
inline constexpr HKEY HKEY_USERS = 0x80000003u;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

inline constexpr DWORD REG_SZ = 1;
inline constexpr DWORD REG_BINARY = 3;
inline constexpr DWORD REG_DWORD = 4;

// Where the dial-up state lives.
inline constexpr const char* kRemoteAccessKey = "System\\CurrentControlSet\\Services\\RemoteAccess";
inline constexpr const char* kRemoteConnectionValue = "Remote Connection";

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens the sub-key of key (a root or an open key); an empty or null
  // sub-key opens key itself again. Returns ERROR_SUCCESS and the handle.
  virtual LONG RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) = 0;
  // Reads a value into data, of *data_size bytes, and sets *data_size to the
  // value's length. A null data asks for the length only. A value longer
  // than the buffer gives ERROR_MORE_DATA and leaves the buffer alone.
  // reserved must be null; type may be null.
  virtual LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type,
                                std::uint8_t* data, DWORD* data_size) = 0;
  virtual LONG RegCloseKey(HKEY key) = 0;
};

// A registry held in memory. Key paths and value names compare without
// regard to letter case, as the system's do. A value may be fixed bytes or
// worked out at each read. Thread-safe.
class MemoryRegistry : public Registry {
 public:
  using ValueSource = std::function<std::vector<std::uint8_t>()>;

  // Makes the key, and the keys above it, exist.
  void AddKey(HKEY root, std::string_view path);
  void SetValue(HKEY root, std::string_view path, std::string_view name,
                std::vector<std::uint8_t> bytes, DWORD type = REG_BINARY);
  void SetValueSource(HKEY root, std::string_view path, std::string_view name, ValueSource source,
                      DWORD type = REG_BINARY);
  // How many handles are open (each open is closed on every path).
  std::size_t OpenHandleCount() const;

  LONG RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) override;
  LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type,
                        std::uint8_t* data, DWORD* data_size) override;
  LONG RegCloseKey(HKEY key) override;

 private:
  struct Value {
    DWORD type = REG_BINARY;
    ValueSource source;
  };
  using KeyId = std::pair<HKEY, std::string>;  // root, lower-case path
  // The key a handle or root stands for; false when the handle is unknown.
  bool Resolve(HKEY key, KeyId& id) const;
  void AddKeyLocked(const KeyId& id);

  mutable std::mutex mutex_;
  std::set<KeyId> keys_;
  std::map<std::pair<KeyId, std::string>, Value> values_;
  std::map<HKEY, KeyId> handles_;
  HKEY next_handle_ = 0x1000;
};

// Whether the machine has a usable IPv4 default route: a route to 0.0.0.0/0
// that is up and not a reject route, through an interface that is up
// (IFF_UP in its flags) and whose operational state is not down.
bool HasUsableDefaultRoute(const std::string& route_table = "/proc/net/route",
                           const std::string& interfaces_dir = "/sys/class/net");

// The system's registry: the remote-access key under HKEY_LOCAL_MACHINE with
// its "Remote Connection" value, 01 00 00 00 while the machine has a usable
// default route (read from the two places given), else 00 00 00 00.
class SystemRegistry : public MemoryRegistry {
 public:
  explicit SystemRegistry(std::string route_table = "/proc/net/route",
                          std::string interfaces_dir = "/sys/class/net");
};

}  // namespace tarvolin::platform
