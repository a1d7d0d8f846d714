#include <QApplication>
#include <QLabel>

// Start-up grows with the main window; until then the program shows who it is.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Velmora"));
    label.setWindowTitle(QStringLiteral("Velmora"));
    label.resize(320, 120);
    label.show();
    return QApplication::exec();
}
