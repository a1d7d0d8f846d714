#include "cli/CliInterrupt.h"

#include "conversion/GsProcess.h"

#include <atomic>

#include <signal.h>

namespace {

std::atomic<bool> FinishFirst{false};
std::atomic<bool> Stop{false};
static_assert(std::atomic<bool>::is_always_lock_free, "used in a signal handler");

void onInterrupt(int) {
    // Only atomic stores: everything else happens in the threads that watch
    // the flags.
    if (FinishFirst.load() && !Stop.exchange(true))
        return;
    TGsProcess::RequestCancel();
}

// A reader that stops reading (velmora-cli | head) must not end the program
// in the middle of a conversion, leaving children and temporary files behind:
// writes then fail quietly and the run finishes. A handler rather than
// SIG_IGN, because an ignored signal would stay ignored in the children.
void onBrokenPipe(int) {}

} // namespace

bool InstallInterruptHandlers() {
    struct sigaction Action {};
    Action.sa_handler = onInterrupt;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    bool Ok = true;
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        Ok = ::sigaction(Signal, &Action, nullptr) == 0 && Ok;
    Action.sa_handler = onBrokenPipe;
    Ok = ::sigaction(SIGPIPE, &Action, nullptr) == 0 && Ok;
    return Ok;
}

void FinishRunningOnFirstSignal() {
    FinishFirst.store(true);
}

bool StopRequested() {
    return Stop.load();
}
