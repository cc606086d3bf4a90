#include "platform/registry.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace tarvolin::platform {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& ch : out) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return out;
}

// A key path without backslashes at its ends, in lower case.
std::string NormalPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  return Lower(path);
}

bool IsRoot(HKEY key) {
  return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE ||
         key == HKEY_USERS;
}

// Route and interface flags (linux/route.h, net/if.h).
constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;
constexpr unsigned long kInterfaceUp = 0x0001;

bool ReadFirstLine(const std::string& path, std::string& line) {
  std::ifstream in(path);
  return in && std::getline(in, line);
}

bool InterfaceIsUp(const std::string& interfaces_dir, const std::string& name) {
  // The name comes from the route table; never let it leave the directory.
  if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
    return false;
  }
  const std::string dir = interfaces_dir + "/" + name;
  std::string flags_text;
  if (!ReadFirstLine(dir + "/flags", flags_text)) return false;
  unsigned long flags = 0;
  try {
    flags = std::stoul(flags_text, nullptr, 16);
  } catch (...) {
    return false;
  }
  if ((flags & kInterfaceUp) == 0) return false;
  // The loopback device reports "unknown"; only a state that says the link
  // is gone rules the interface out.
  std::string state;
  if (ReadFirstLine(dir + "/operstate", state)) {
    if (state == "down" || state == "lowerlayerdown" || state == "notpresent") return false;
  }
  return true;
}

}  // namespace

void MemoryRegistry::AddKeyLocked(const KeyId& id) {
  std::string path = id.second;
  while (true) {
    keys_.insert({id.first, path});
    const auto cut = path.rfind('\\');
    if (cut == std::string::npos) break;
    path.resize(cut);
  }
}

void MemoryRegistry::AddKey(HKEY root, std::string_view path) {
  std::lock_guard lock(mutex_);
  AddKeyLocked({root, NormalPath(path)});
}

void MemoryRegistry::SetValue(HKEY root, std::string_view path, std::string_view name,
                              std::vector<std::uint8_t> bytes, DWORD type) {
  SetValueSource(
      root, path, name, [bytes = std::move(bytes)] { return bytes; }, type);
}

void MemoryRegistry::SetValueSource(HKEY root, std::string_view path, std::string_view name,
                                    ValueSource source, DWORD type) {
  std::lock_guard lock(mutex_);
  KeyId id{root, NormalPath(path)};
  AddKeyLocked(id);
  values_[{id, Lower(name)}] = Value{type, std::move(source)};
}

std::size_t MemoryRegistry::OpenHandleCount() const {
  std::lock_guard lock(mutex_);
  return handles_.size();
}

bool MemoryRegistry::Resolve(HKEY key, KeyId& id) const {
  if (IsRoot(key)) {
    id = {key, ""};
    return true;
  }
  const auto it = handles_.find(key);
  if (it == handles_.end()) return false;
  id = it->second;
  return true;
}

LONG MemoryRegistry::RegOpenKeyA(HKEY key, const char* sub_key, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  std::lock_guard lock(mutex_);
  KeyId id;
  if (!Resolve(key, id)) return ERROR_INVALID_HANDLE;
  const std::string sub = NormalPath(sub_key == nullptr ? "" : sub_key);
  if (!sub.empty()) id.second = id.second.empty() ? sub : id.second + "\\" + sub;
  if (!id.second.empty() && keys_.count(id) == 0) return ERROR_FILE_NOT_FOUND;
  const HKEY handle = next_handle_++;
  handles_[handle] = id;
  *result = handle;
  return ERROR_SUCCESS;
}

LONG MemoryRegistry::RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved,
                                      DWORD* type, std::uint8_t* data, DWORD* data_size) {
  if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  ValueSource source;
  DWORD value_type = 0;
  {
    std::lock_guard lock(mutex_);
    KeyId id;
    if (!Resolve(key, id)) return ERROR_INVALID_HANDLE;
    const auto it = values_.find({id, Lower(value_name == nullptr ? "" : value_name)});
    if (it == values_.end()) return ERROR_FILE_NOT_FOUND;
    source = it->second.source;
    value_type = it->second.type;
  }
  const std::vector<std::uint8_t> bytes = source();
  if (type != nullptr) *type = value_type;
  const DWORD room = data_size == nullptr ? 0 : *data_size;
  if (data_size != nullptr) *data_size = static_cast<DWORD>(bytes.size());
  if (data == nullptr) return ERROR_SUCCESS;
  if (bytes.size() > room) return ERROR_MORE_DATA;
  std::copy(bytes.begin(), bytes.end(), data);
  return ERROR_SUCCESS;
}

LONG MemoryRegistry::RegCloseKey(HKEY key) {
  std::lock_guard lock(mutex_);
  if (IsRoot(key)) return ERROR_SUCCESS;
  return handles_.erase(key) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

bool HasUsableDefaultRoute(const std::string& route_table, const std::string& interfaces_dir) {
  std::ifstream in(route_table);
  std::string line;
  if (!std::getline(in, line)) return false;  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, destination, gateway, flags_text, refs, use, metric, mask;
    if (!(fields >> name >> destination >> gateway >> flags_text >> refs >> use >> metric >>
          mask)) {
      continue;
    }
    if (destination != "00000000" || mask != "00000000") continue;
    unsigned long flags = 0;
    try {
      flags = std::stoul(flags_text, nullptr, 16);
    } catch (...) {
      continue;
    }
    if ((flags & kRouteUp) == 0 || (flags & kRouteReject) != 0) continue;
    if (InterfaceIsUp(interfaces_dir, name)) return true;
  }
  return false;
}

SystemRegistry::SystemRegistry(std::string route_table, std::string interfaces_dir) {
  SetValueSource(
      HKEY_LOCAL_MACHINE, kRemoteAccessKey, kRemoteConnectionValue,
      [route_table = std::move(route_table), interfaces_dir = std::move(interfaces_dir)] {
        const std::uint8_t connected = HasUsableDefaultRoute(route_table, interfaces_dir) ? 1 : 0;
        return std::vector<std::uint8_t>{connected, 0, 0, 0};
      },
      REG_BINARY);
}

}  // namespace tarvolin::platform
