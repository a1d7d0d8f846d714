#include "window/WaitCursor.h"

#include "conversion/GsConversion.h"

#include <QApplication>
#include <QThread>

namespace {

void changeCursor(bool Busy, Qt::CursorShape Shape) {
    if (Busy)
        QApplication::setOverrideCursor(Shape);
    else
        QApplication::restoreOverrideCursor();
}

void showWaitCursor(bool Busy) {
    // Only a program with windows has a cursor to change.
    QCoreApplication* App = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(App))
        return;
    if (QThread::currentThread() == App->thread()) {
        changeCursor(Busy, Qt::WaitCursor);
        return;
    }
    // A run on the run core's threads: the window stays usable (its
    // "Abbrechen" above all), which the busy cursor shows; the change is
    // made in the GUI thread, in the order the threads asked for it.
    QMetaObject::invokeMethod(
        App, [Busy] { changeCursor(Busy, Qt::BusyCursor); }, Qt::QueuedConnection);
}

} // namespace

void InstallWaitCursor() {
    SetBusyIndicator(showWaitCursor);
}
