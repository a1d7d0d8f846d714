// Prints one page from a Qt program, as any application's "Print" does:
//   velmora_test_qtprint PRINTER TITLE TEXT
// QPrinter sends the page to the CUPS queue PRINTER (CUPS_SERVER names the
// cupsd) as a PDF with the text in a TrueType font. Exit status 0 once the
// job is handed over.
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication App(argc, argv);
    if (argc != 4) {
        std::fputs("usage: velmora_test_qtprint PRINTER TITLE TEXT\n", stderr);
        return 2;
    }
    QPrinter Printer(QPrinter::HighResolution);
    Printer.setPrinterName(QString::fromLocal8Bit(argv[1]));
    if (!Printer.isValid() || Printer.outputFormat() != QPrinter::NativeFormat) {
        std::fputs("velmora_test_qtprint: the printer is not known\n", stderr);
        return 1;
    }
    Printer.setDocName(QString::fromUtf8(argv[2]));
    QPainter Painter;
    if (!Painter.begin(&Printer))
        return 1;
    Painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 24));
    Painter.drawText(QPointF(200, 800), QString::fromUtf8(argv[3]));
    return Painter.end() ? 0 : 1;
}
