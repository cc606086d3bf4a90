// How a step on a file came out: done, or why not.
#pragma once

#include <string>
#include <utility>

namespace tarvolin::core {

struct IoResult {
  bool ok = true;
  std::string reason;  // the system's reason when !ok, e.g. "Permission denied"
  // The change was refused for want of rights, and none were given.
  bool rights_refused = false;
  // The file no longer held what the new contents were made from.
  bool changed_meanwhile = false;
  // Another program was changing the file (it held the writer lock) all the
  // time the change waited for it; nothing was changed.
  bool busy = false;
  static IoResult Ok() { return {}; }
  static IoResult Fail(std::string why) { return {false, std::move(why), false, false, false}; }
  static IoResult Refused(std::string why) { return {false, std::move(why), true, false, false}; }
  static IoResult ChangedMeanwhile(std::string why) {
    return {false, std::move(why), false, true, false};
  }
  static IoResult Busy(std::string why) { return {false, std::move(why), false, false, true}; }
};

}  // namespace tarvolin::core
