#include "cli/CliInterrupt.h"

#include "conversion/GsProcess.h"

#include <signal.h>

namespace {

void onInterrupt(int) {
    // Only an atomic store: everything else happens in the threads that
    // watch the flag.
    TGsProcess::RequestCancel();
}

} // namespace

bool InstallInterruptHandlers() {
    struct sigaction Action{};
    Action.sa_handler = onInterrupt;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    bool Ok = true;
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        Ok = ::sigaction(Signal, &Action, nullptr) == 0 && Ok;
    return Ok;
}
