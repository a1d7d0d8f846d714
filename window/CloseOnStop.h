#pragma once
// The window's answer to a stop signal (conversion/StopSignals.h): open boxes
// close, then the main window as if the user had pressed "Ende".
class TStopSignals;
class QWidget;

// Closes every open modal box, then MainWindow (which waits for a run to
// finish, see its closeEvent), and quits the application once it is gone.
void CloseOnStop(TStopSignals& Signals, QWidget& MainWindow);
