// The fixed names of the hosts file and of its aside name during Verify all,
// in DOS paths (core/file_system.h maps them).
#pragma once

namespace tarvolin::core {

inline constexpr const char* kHostsPath = "c:\\windows\\hosts";
inline constexpr const char* kAsidePath = "c:\\windows\\host";

}  // namespace tarvolin::core
