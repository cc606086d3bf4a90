// Ending the program so that the system is never left without its hosts file.
//
// Verify all keeps the hosts file under an aside name while it runs. Every way
// the program can end moves it back first: a fatal socket-layer message ends
// the program through EndProgramAtOnce, and a termination signal (SIGINT,
// SIGTERM, SIGHUP) through the handler installed here. Both only rename the
// aside file back when no hosts file has taken its name, and both are safe to
// run at any moment (the signal path uses async-signal-safe calls only).
#pragma once

#include <string>

namespace tarvolin::platform {

// Sets the native paths of the aside file and of the hosts file that the
// recovery moves between. Call once at start-up, before the handlers matter.
void SetAsideRecovery(const std::string& aside_native, const std::string& hosts_native);

// Renames the aside file back to the hosts name unless that name is taken.
// Returns true when it moved a file.
bool RecoverAsideNow();

// Moves the aside file back, then ends the process at once with the code:
// no further handler, no destructor, no prompt.
[[noreturn]] void EndProgramAtOnce(int code);

// Installs the SIGINT, SIGTERM and SIGHUP handlers: recover, then end with
// 128 + the signal's number.
void InstallTerminationHandlers();

}  // namespace tarvolin::platform
