/*
 * Turns SIGINT, SIGTERM and SIGHUP into a Qt signal. The handler requests the cancel and writes
 * the signal's number into a pipe as one byte; a notifier on the read end lets readPipe emit
 * StopRequested from the event loop. The pipe is global because a handler is given no object.
 */
#include "conversion/StopSignals.h"

#include "conversion/GsProcess.h"

#include <QSocketNotifier>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int PipeFds[2] = {-1, -1};

void onStopSignal(int Signal) {
    // write() may change errno, which the interrupted code may be about to read.
    const int SavedErrno = errno;
    TGsProcess::RequestCancel();
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t Written = ::write(PipeFds[1], &Byte, 1);
    errno = SavedErrno;
}

} // namespace

TStopSignals::TStopSignals(QObject* Parent) : QObject(Parent) {}

TStopSignals::~TStopSignals() {
    if (!FNotifier)
        return;
    // The handlers go before the pipe closes, or a late signal would write to a closed or reused
    // descriptor.
    struct sigaction Default {};
    Default.sa_handler = SIG_DFL;
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(Signal, &Default, nullptr);
    ::close(PipeFds[0]);
    ::close(PipeFds[1]);
    PipeFds[0] = PipeFds[1] = -1;
}

bool TStopSignals::Install() {
    if (FNotifier)
        return true;
    // Non-blocking, so that the handler cannot hang on a full pipe and readPipe's loop ends once
    // the pipe is drained.
    if (::pipe2(PipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    FNotifier = new QSocketNotifier(PipeFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TStopSignals::readPipe);
    struct sigaction Action {};
    Action.sa_handler = onStopSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    bool Ok = true;
    for (int Signal : {SIGINT, SIGTERM, SIGHUP})
        Ok = ::sigaction(Signal, &Action, nullptr) == 0 && Ok;
    return Ok;
}

void TStopSignals::readPipe() {
    unsigned char Bytes[64];
    ssize_t Got = 0;
    while ((Got = ::read(PipeFds[0], Bytes, sizeof Bytes)) > 0) {
        for (ssize_t I = 0; I < Got; ++I)
            emit StopRequested(Bytes[I]);
    }
}
