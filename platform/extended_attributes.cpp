/*
 * Copies the extended attributes of a file, given by descriptor or by path, onto an open
 * descriptor. Both public functions wrap the matching list and get calls in lambdas for CopyEach,
 * which sizes the name list, walks its NUL-separated names and sets each value with fsetxattr.
 */
#include "platform/extended_attributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

#include <cstddef>

namespace tarvolin::platform {

namespace {

// Copies each attribute that list names (as flistxattr does) and get reads
// (as fgetxattr does) to the file open at to.
template <typename List, typename Get>
void CopyEach(const List& list, const Get& get, int to) {
  // A null buffer of size zero asks only for the size the list needs; zero or an error means
  // nothing to copy.
  const ssize_t size = list(nullptr, 0);
  if (size <= 0) return;
  std::string names(static_cast<std::size_t>(size), '\0');
  const ssize_t got = list(names.data(), names.size());
  if (got <= 0) return;
  names.resize(static_cast<std::size_t>(got));
  std::string value;
  for (std::size_t at = 0; at < names.size();) {
    const std::size_t end = names.find('\0', at);
    if (end == std::string::npos) break;
    const std::string name = names.substr(at, end - at);
    at = end + 1;
    const ssize_t length = get(name.c_str(), nullptr, 0);
    // An attribute that vanished or cannot be read is skipped, and a failed fsetxattr is ignored,
    // so the copy is best effort.
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t n = get(name.c_str(), value.data(), value.size());
    if (n >= 0) fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(n), 0);
  }
}

}  // namespace

void CopyExtendedAttributes(int from, int to) {
  CopyEach([from](char* names, std::size_t size) { return flistxattr(from, names, size); },
           [from](const char* name, void* value, std::size_t size) {
             return fgetxattr(from, name, value, size);
           },
           to);
}

void CopyExtendedAttributes(const std::string& from, int to) {
  const char* const path = from.c_str();
  CopyEach([path](char* names, std::size_t size) { return listxattr(path, names, size); },
           [path](const char* name, void* value, std::size_t size) {
             return getxattr(path, name, value, size);
           },
           to);
}

}  // namespace tarvolin::platform
