// How the program ends while work may be under way: an exit, a frame close
// or a termination signal ends the program at once, unless the hosts file is
// being changed (the change may wait for the user's rights), in which case
// the end waits and runs as the outermost loop or change is left. A change of
// the file that comes while the list is busy is followed then too, unless an
// end came meanwhile. MainCore (hosts_file.cpp) carries the steps out; an
// Ending keeps the state they depend on and decides which run when.
#pragma once

namespace tarvolin::core {

class Ending {
 public:
  enum class End { kNone, kExit, kFrameClose, kSignal };
  enum class Verdict {
    kAlready,  // an end is under way: nothing more to do for an exit or close
    kWait,     // the hosts file is being changed: the end runs when it is done
    kNow,      // the end runs now, and is under way from here on
  };
  // An end asked for. A signal also makes the ending quiet: it shows nothing
  // and writes no list.
  Verdict Ask(End end);
  // An end is under way (or over).
  bool Under() const { return under_; }
  // An end waits for the change of the hosts file under way.
  bool Waiting() const { return pending_ != End::kNone; }
  // The steps of an end begin; Cancel when the program stays open after all
  // (a save it asked for failed).
  void Begin() { under_ = true; }
  void Cancel() { under_ = false; }
  // An ending that shows nothing and writes no list: by a signal, or as the
  // process ends without the program's own ending.
  bool Quiet() const { return quiet_; }
  void Quieten() { quiet_ = true; }

  // A yielding loop, or a change of the hosts file, runs while Busy.
  bool Busy() const { return busy_depth_ > 0; }
  void EnterBusy() { ++busy_depth_; }
  // What must run once the outermost loop is left: the end that waited, or
  // else the follow of a change of the file that came meanwhile.
  struct Then {
    End end = End::kNone;
    bool follow = false;
  };
  Then LeaveBusy();

  // A change of the hosts file under way: an end must wait for it.
  bool Writing() const { return writing_ > 0; }
  class WritingScope {
   public:
    explicit WritingScope(Ending& ending) : ending_(ending) { ++ending_.writing_; }
    ~WritingScope() { --ending_.writing_; }
    WritingScope(const WritingScope&) = delete;
    WritingScope& operator=(const WritingScope&) = delete;

   private:
    Ending& ending_;
  };

  // The hosts file changed: whether the list may follow it now. While busy
  // the follow waits for the outermost loop to be left; once an end is under
  // way there is none.
  bool MayFollow();

 private:
  int busy_depth_ = 0;
  int writing_ = 0;
  bool under_ = false;
  bool quiet_ = false;
  bool follow_pending_ = false;
  End pending_ = End::kNone;
};

}  // namespace tarvolin::core
