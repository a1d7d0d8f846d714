/*
 * Turns off core dumps through two kernel settings, trying the second even if the first fails.
 */
#include "common/CoreDumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

bool DisableCoreDumps() {
    const rlimit None{0, 0};
    const bool Limited = ::setrlimit(RLIMIT_CORE, &None) == 0;
    const bool Undumpable = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
    return Limited && Undumpable;
}
