#include "conversion/StopSignals.h"

#include "conversion/GsProcess.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

int PipeFds[2] = {-1, -1};

void onStopSignal(int Signal) {
    const int SavedErrno = errno;
    TGsProcess::RequestCancel();
    const unsigned char Byte = static_cast<unsigned char>(Signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t Written = ::write(PipeFds[1], &Byte, 1);
    errno = SavedErrno;
}

constexpr int kMaxModalBoxes = 32; // nested boxes are few; never loop for ever

void closeModalBoxes() {
    for (int I = 0; I < kMaxModalBoxes; ++I) {
        QWidget* Box = QApplication::activeModalWidget();
        if (!Box)
            return;
        Box->close();
        if (Box->isVisible())
            Box->hide(); // a box that refuses to close still leaves the screen
    }
}

} // namespace

TStopSignals::TStopSignals(QObject* Parent) : QObject(Parent) {}

TStopSignals::~TStopSignals() {
    if (!FNotifier)
        return;
    struct sigaction Default{};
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
    if (::pipe2(PipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    FNotifier = new QSocketNotifier(PipeFds[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TStopSignals::readPipe);
    struct sigaction Action{};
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

void CloseOnStop(TStopSignals& Signals, QWidget& MainWindow) {
    QPointer<QWidget> Main(&MainWindow);
    QObject::connect(&Signals, &TStopSignals::StopRequested, &MainWindow, [Main] {
        closeModalBoxes();
        if (!Main)
            return;
        Main->close();
        // During a run the window goes once the stopped run has unwound;
        // the program ends with it, whatever other window is still open.
        auto* Watch = new QTimer(Main);
        QObject::connect(Watch, &QTimer::timeout, Main, [Main, Watch] {
            closeModalBoxes();
            if (Main && Main->isVisible())
                return;
            Watch->stop();
            QCoreApplication::quit();
        });
        Watch->start(50);
    });
}
