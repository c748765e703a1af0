#pragma once

namespace brindle {

// SIGINT, SIGTERM and SIGHUP as a request to stop. The handler only notes the first signal and
// makes a descriptor readable; the program then cancels, removes what it left unfinished and
// ends with stopExitStatus(). A second signal of any of the three ends the process at once.
class StopSignals {
public:
    // Installs the handlers (once per process; later calls do nothing). False when the
    // descriptor cannot be made.
    static bool install();
    // Readable once a signal arrived; -1 before install().
    static int descriptor();
    // The first signal received (SIGINT, SIGTERM or SIGHUP), 0 while none came. Empties the
    // descriptor, so a notifier on it fires once.
    static int received();
};

// 128 + the signal's number: 130 for SIGINT, 143 for SIGTERM, 129 for SIGHUP.
inline int stopExitStatus(int signal) { return 128 + signal; }

} // namespace brindle
