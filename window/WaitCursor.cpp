#include "window/WaitCursor.h"

#include "conversion/GsConversion.h"

#include <QApplication>

namespace {

void showWaitCursor(bool Busy) {
    // Only a program with windows has a cursor to change.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    if (Busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

} // namespace

void InstallWaitCursor() {
    SetBusyIndicator(showWaitCursor);
}
