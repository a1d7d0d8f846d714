#include "window/CloseOnStop.h"

#include "conversion/StopSignals.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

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
