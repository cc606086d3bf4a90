// Stands for the three registry calls the dial-up test makes (RegOpenKeyA,
// RegQueryValueExA, RegCloseKey) over the one value it reads: "Remote
// Connection" of the remote-access key under HKEY_LOCAL_MACHINE, 01 00 00 00
// while the machine has a usable default route, else 00 00 00 00.
#pragma once

#include <cstdint>
#include <string>

namespace tarvolin::platform {

using HKEY = std::uintptr_t;
using LONG = std::int32_t;
using DWORD = std::uint32_t;

inline constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;

inline constexpr LONG ERROR_SUCCESS = 0;
inline constexpr LONG ERROR_FILE_NOT_FOUND = 2;
inline constexpr LONG ERROR_INVALID_HANDLE = 6;
inline constexpr LONG ERROR_INVALID_PARAMETER = 87;
inline constexpr LONG ERROR_MORE_DATA = 234;

inline constexpr DWORD REG_BINARY = 3;

// Where the dial-up state lives.
inline constexpr const char* kRemoteAccessKey = "System\\CurrentControlSet\\Services\\RemoteAccess";
inline constexpr const char* kRemoteConnectionValue = "Remote Connection";

class Registry {
 public:
  virtual ~Registry() = default;
  // Opens the sub-key of key. Returns ERROR_SUCCESS and the handle.
  virtual LONG RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) = 0;
  // Reads a value into data, of *data_size bytes, and sets *data_size to the
  // value's length. A null data asks for the length only. A value longer
  // than the buffer gives ERROR_MORE_DATA and leaves the buffer alone.
  // reserved must be null; type may be null.
  virtual LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type,
                                std::uint8_t* data, DWORD* data_size) = 0;
  virtual LONG RegCloseKey(HKEY key) = 0;
};

// Whether the machine has a usable IPv4 default route: a route to 0.0.0.0/0
// that is up and not a reject route, through an interface that is up
// (IFF_UP in its flags) and whose operational state is not down.
bool HasUsableDefaultRoute(const std::string& route_table = "/proc/net/route",
                           const std::string& interfaces_dir = "/sys/class/net");

// The system's registry: the remote-access key alone (its path and the
// value's name in any letter case), whose "Remote Connection" value is worked
// out from the two places given at each read.
class SystemRegistry : public Registry {
 public:
  explicit SystemRegistry(std::string route_table = "/proc/net/route",
                          std::string interfaces_dir = "/sys/class/net");

  LONG RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) override;
  LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type,
                        std::uint8_t* data, DWORD* data_size) override;
  LONG RegCloseKey(HKEY key) override;

 private:
  std::string route_table_;
  std::string interfaces_dir_;
};

}  // namespace tarvolin::platform
