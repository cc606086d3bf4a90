#include "core/ending.h"

namespace tarvolin::core {

Ending::Verdict Ending::Ask(End end) {
  if (end == End::kSignal) {
    quiet_ = true;
  } else if (under_) {
    return Verdict::kAlready;
  }
  if (Writing()) {
    pending_ = end;
    return Verdict::kWait;
  }
  // A signal after an exit that is under way: that exit has done the steps.
  if (under_) return Verdict::kAlready;
  under_ = true;
  return Verdict::kNow;
}

Ending::Then Ending::LeaveBusy() {
  if (--busy_depth_ != 0) return {};
  if (pending_ != End::kNone) {
    const End end = pending_;
    pending_ = End::kNone;
    return {.end = end};
  }
  if (follow_pending_) {
    follow_pending_ = false;
    return {.follow = true};
  }
  return {};
}

bool Ending::MayFollow() {
  if (Busy()) {
    follow_pending_ = true;
    return false;
  }
  return !under_;
}

}  // namespace tarvolin::core
