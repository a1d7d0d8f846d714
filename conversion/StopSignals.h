#pragma once
// What a logout (SIGHUP, then SIGTERM), a `kill` or Ctrl+C in the starting
// terminal (SIGINT) does to the window: the same as to the command line. The
// running Ghostscript child is stopped at once (the handler only sets the
// cancel flag, which is safe in a signal handler), the run ends without
// starting another file, its conversion removing its temporary files, and
// then the window closes as if the user had pressed "Ende": its settings are
// saved and the program ends.
//
// The handler wakes the event loop through a pipe; the rest happens there.
// This part needs no window; closing the windows is window/CloseOnStop.h.
#include <QObject>

class QSocketNotifier;

class TStopSignals : public QObject {
    Q_OBJECT

public:
    explicit TStopSignals(QObject* Parent = nullptr);
    ~TStopSignals() override;

    // Installs the handlers for SIGTERM, SIGHUP and SIGINT (one object per
    // program). False when the system refuses them.
    bool Install();

signals:
    // In the event loop, once per signal that arrived.
    void StopRequested(int Signal);

private:
    void readPipe();

    QSocketNotifier* FNotifier = nullptr;
};
