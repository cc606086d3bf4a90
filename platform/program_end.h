// Ending the program so that the system is never left without its hosts file.
//
// Verify all keeps the hosts file under an aside name while it runs, and the
// hosts file meanwhile holds the run's reduced file. The program's own
// endings put the user's file back the orderly way (the core's recovery,
// which also merges what another program wrote meanwhile). What cannot wait
// for that takes the last resort here, which is safe to run at any moment
// (async-signal-safe calls only): the aside file is renamed back when no hosts
// file has taken its name, or renamed over the hosts file while that still
// holds exactly the run's reduced file; anything else is left for the next
// start-up to merge.
//
// The termination signals (SIGINT, SIGTERM, SIGHUP) go, once the event loop
// takes them (TakeTerminationSignals), to the loop through a pipe: the
// program then ends the orderly way. A second signal, a signal before the
// loop takes them, and a first one that the loop has not ended the program
// for within kTerminationGraceSeconds take the last resort and end the
// process with 128 + the signal's number. SIGABRT (a fatal error) takes the
// last resort before the process ends as the signal says.
#pragma once

#include <string>

#include "core/held_contents.h"

namespace tarvolin::platform {

// How long the event loop has for an orderly end after a termination signal.
inline constexpr unsigned kTerminationGraceSeconds = 5;

// Sets the native paths of the aside file and of the hosts file that the
// recovery moves between. Call once at start-up, before the handlers matter.
void SetAsideRecovery(const std::string& aside_native, const std::string& hosts_native);

// What the hosts file holds while the aside file is kept: the run's reduced
// file, or (null) nothing known.
void SetReducedHosts(const core::HeldContents* held);

// The last resort: renames the aside file back unless the hosts name is
// taken, or over a hosts file that holds exactly the reduced file. Returns
// true when it moved a file.
bool RecoverAsideNow();

// Moves the aside file back, then ends the process at once with the code:
// no further handler, no destructor, no prompt.
[[noreturn]] void EndProgramAtOnce(int code);

// Installs the handlers of SIGINT, SIGTERM, SIGHUP (the last resort, then
// the end with 128 + the signal's number, until TakeTerminationSignals) and
// of SIGABRT.
void InstallTerminationHandlers();

// From now on the first termination signal is written to a pipe instead;
// returns its read end (non-blocking), or -1 when no pipe could be made (the
// signals then keep the last resort).
int TakeTerminationSignals();

// The number of a termination signal waiting in the pipe, or 0.
int ReadTerminationSignal(int fd);

}  // namespace tarvolin::platform
