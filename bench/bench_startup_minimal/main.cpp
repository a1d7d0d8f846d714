// The yardstick of the start-up benchmark: the least a Qt Widgets program
// does to show a window (one empty top-level widget of the main window's
// size), with the same "shown" probe as the program.
#include "app/StartupProbe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.resize(407, 332);
    TStartupProbe::InstallIfRequested(&window);
    window.show();
    return QApplication::exec();
}
