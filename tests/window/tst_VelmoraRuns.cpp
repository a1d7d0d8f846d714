// Runs started from the main window on the run core: "Abbrechen", the
// inputs locked while a run goes on, closing during a run, the progress and
// the final status, the summary of failed files, the time limit per file and
// the checks at "Starten", with scripted stand-ins for Ghostscript (the time
// limit and encryption with the real one).
#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsProcess.h"
#include "window/RunSummary.h"
#include "window/Show.h"
#include "window/VelmoraMain.h"

#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/Prgrss.h"
#include "support/FakeGs.h"
#include "support/window/ModalAnswerer.h"
#include "window/HistoryCombo.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::FakeGsDir;
using velmora::test::ModalAnswerer;

namespace {

// Logs "start <file>" and "end <file>" around a pause and writes a small PDF.
QString SlowGs(const QString& log, const char* pause) {
    return QStringLiteral(
               R"(for a in "$@"; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; last="$a"; done
name=$(readlink -f "$last")
echo "start ${name##*/}" >> '%1'
sleep %2
printf '%s' '%3' > "$out"
echo "end ${name##*/}" >> '%1'
)")
        .arg(log, QLatin1String(pause), QString::fromLatin1(velmora::test::fakePdf("scripted")));
}

// Logs "start", writes the start of a PDF, then stays busy far longer than any test.
QString BusyGs(const QString& log) {
    return QStringLiteral("for a in \"$@\"; do case \"$a\" in -sOutputFile=*) "
                          "out=\"${a#-sOutputFile=}\";; esac; done\n"
                          "echo start >> '%1'\n"
                          "printf '%%PDF-1.4 half written' > \"$out\"\n"
                          "exec sleep 60\n")
        .arg(log);
}

// Writes a PDF, except for a file whose name begins with "bad": for that it
// reports an error as Ghostscript does.
QString FailsBadFilesGs() {
    return QStringLiteral(
               R"(for a in "$@"; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; last="$a"; done
name=$(readlink -f "$last")
case "${name##*/}" in bad*) echo 'Error: /undefined in foo';; *) printf '%s' '%1' > "$out";; esac
)")
        .arg(QString::fromLatin1(velmora::test::fakePdf("scripted")));
}

// Logs "start <file>", then waits until the test writes a line to the FIFO
// Gate (every waiting child takes it), for files whose name begins with
// "slow"; writes a PDF and logs "end <file>".
QString GatedGs(const QString& log, const QString& gate) {
    return QStringLiteral(
               R"(for a in "$@"; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; last="$a"; done
name=$(readlink -f "$last")
echo "start ${name##*/}" >> '%1'
case "${name##*/}" in slow*) read line < '%2';; esac
printf '%s' '%3' > "$out"
echo "end ${name##*/}" >> '%1'
)")
        .arg(log, gate, QString::fromLatin1(velmora::test::fakePdf("scripted")));
}

QStringList ReadLog(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

// Takes the URLs the program asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

class TestVelmoraRuns : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString src, dst;

    void touch(const QString& name) {
        QFile f(src + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%!PS\n");
    }
    void writeOld(const QString& name) {
        QFile old(dst + "/" + name);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("OLD");
    }
    std::unique_ptr<TfrmVelmora> window(const QString& gsDir, const QString& patterns) {
        auto w = std::make_unique<TfrmVelmora>(nullptr, tmp.path() + "/velmora.ini");
        w->findChild<QLineEdit*>("edtGsDir")->setText(gsDir);
        w->findChild<THistoryCombo*>("edtPsDir")->setEditText(src);
        w->findChild<THistoryCombo*>("edtPdfDir")->setEditText(dst);
        w->findChild<THistoryCombo*>("edtPsFiles")->setEditText(patterns);
        return w;
    }
    static QString status(TfrmVelmora& w) { return w.findChild<QLabel*>("lblStatus")->text(); }
    // "Starten", and the run to its end.
    static bool runToEnd(TfrmVelmora& w) {
        w.btnConvertClick();
        return QTest::qWaitFor([&] { return !w.Running(); }, 120000);
    }
    QStringList dstEntries() const {
        return QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

private slots:
    void init() {
        src = tmp.path() + "/src";
        dst = tmp.path() + "/dst";
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
        QFile::remove(tmp.path() + "/velmora.ini");
    }

    // While a run goes on the window answers, "Starten" is "Abbrechen" and
    // the fields and options the run took are locked; the files run side by
    // side. "Abbrechen" stops the running children: no later file starts,
    // the old PDFs stay, nothing is left behind, and the status says so.
    void abbrechenStopsTheRunAndLeavesTheOldPdfs() {
        const QString log = tmp.path() + "/stop.log";
        FakeGsDir gs(BusyGs(log));
        for (const char* name : {"c1", "c2", "c3", "c4"}) {
            touch(QString(name) + ".ps");
            writeOld(QString(name) + ".pdf");
        }
        auto w = window(gs.path(), "*.ps");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        ScopedModalHook boxes(mrOk);
        auto* start = w->findChild<QAbstractButton*>("btnConvert");
        QTest::mouseClick(start, Qt::LeftButton);
        QVERIFY(w->Running());
        // Every file of the run is under way at once (a thread each).
        QTRY_COMPARE(ReadLog(log).size(), 4);
        QCOMPARE(start->text(), QString("Abbrechen"));
        for (const char* name : {"edtPsDir", "edtPsFiles", "edtPdfDir", "btnPsDir", "DestSelectBtn",
                                 "btnPsFiles", "cbNoLimit", "edtGsDir", "edtPassword", "rdb256",
                                 "rdbSettings0", "cbGray", "cbxPaper"})
            QVERIFY2(!w->findChild<QWidget*>(name)->isEnabled(), name);
        QVERIFY(start->isEnabled());
        QVERIFY(w->findChild<QWidget*>("btnQuit")->isEnabled());
        QTRY_VERIFY(status(*w).startsWith("0 von 4 Dateien"));

        QTest::mouseClick(start, Qt::LeftButton); // "Abbrechen", not a second run
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 30000);
        QCOMPARE(ReadLog(log).size(), 4);
        QCOMPARE(status(*w), QString("Abgebrochen: Keine Datei konvertiert!"));
        QCOMPARE(start->text(), QString("Starten"));
        QVERIFY(w->findChild<QWidget*>("edtPdfDir")->isEnabled());
        QVERIFY(!w->findChild<QWidget*>("btnOpenPdfDir")->isVisible());
        QVERIFY(boxes.requests().isEmpty());
        QVERIFY(!w->RunSummary()); // stopped files are no failures to list
        QCOMPARE(dstEntries(), (QStringList{"c1.pdf", "c2.pdf", "c3.pdf", "c4.pdf"}));
        for (const char* pdf : {"/c1.pdf", "/c2.pdf", "/c3.pdf", "/c4.pdf"}) {
            QFile f(dst + pdf);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("OLD"));
        }
        QVERIFY(!TGsProcess::CancelRequested()); // the stop is over

        // The next run converts.
        FakeGsDir quick(SlowGs(tmp.path() + "/again.log", "0"));
        w->findChild<QLineEdit*>("edtGsDir")->setText(quick.path());
        w->findChild<THistoryCombo*>("edtPsFiles")->setEditText("c1.ps");
        QVERIFY(runToEnd(*w));
        QCOMPARE(status(*w), QString("1 Datei konvertiert!"));
        // The folder button opens where the PDF went, in the desktop's way.
        auto* open = w->findChild<QAbstractButton*>("btnOpenPdfDir");
        QVERIFY(open->isVisible());
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("file", &catcher, "open");
        QTest::mouseClick(open, Qt::LeftButton);
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl::fromLocalFile(dst)});
    }

    // The status line tells how far the run is: files done of all, failures
    // and the time left, while a stand-in waits for the test.
    void progressTellsHowFarTheRunIs() {
        const QString log = tmp.path() + "/gate.log";
        const QString gate = tmp.path() + "/gate";
        QVERIFY(::mkfifo(QFile::encodeName(gate).constData(), 0600) == 0);
        FakeGsDir gs(GatedGs(log, gate));
        for (const char* name : {"quick1.ps", "quick2.ps", "slow1.ps", "slow2.ps"})
            touch(name);
        auto w = window(gs.path(), "*.ps");
        w->btnConvertClick();
        QTRY_COMPARE(ReadLog(log).filter("end").size(), 2);
        QTRY_VERIFY2(status(*w).startsWith("2 von 4 Dateien, noch etwa 0:0"),
                     qPrintable(status(*w)));
        QVERIFY(w->Running());
        {
            QFile release(gate);
            QVERIFY(release.open(QIODevice::WriteOnly));
            release.write("go\ngo\n");
        }
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 30000);
        QCOMPARE(status(*w), QString("4 Dateien konvertiert!"));
    }

    // Failed files do not stop the run and open no box: one summary at its
    // end lists each, with Ghostscript's text beside it.
    void summaryListsTheFailedFilesAfterTheRun() {
        FakeGsDir gs(FailsBadFilesGs());
        for (int i = 0; i < 7; ++i)
            touch(QString("good%1.ps").arg(i));
        for (int i = 0; i < 3; ++i)
            touch(QString("bad%1.ps").arg(i));
        auto w = window(gs.path(), "*.ps");
        TfrmShow viewer;
        w->SetOutputViewer(&viewer);
        ScopedModalHook boxes(mrOk);
        QVERIFY(runToEnd(*w));
        QVERIFY(boxes.requests().isEmpty());
        QCOMPARE(status(*w), QString("7 Dateien konvertiert, 3 fehlgeschlagen!"));
        TfrmRunSummary* summary = w->RunSummary();
        QVERIFY(summary);
        QTRY_VERIFY(summary->isVisible());
        QCOMPARE(summary->RowCount(), 3);
        auto* table = summary->findChild<QTableWidget*>("tblFailures");
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(table->item(i, 0)->text(), src + QString("/bad%1.ps").arg(i));
            QCOMPARE(table->item(i, 1)->text(), QString("Error: /undefined in foo"));
        }
        QCOMPARE(summary->findChild<QLabel*>("lblSummary")->text(),
                 QString("3 von 10 Dateien konnten nicht in PDF konvertiert werden:"));
        QCOMPARE(summary->Text().split(u'\n').size(), 3);
        // The whole output of the selected file, in the viewer.
        ModalAnswerer answerer;
        answerer.pressButton("OK");
        QTest::mouseClick(summary->findChild<QAbstractButton*>("btnShowOutput"), Qt::LeftButton);
        QVERIFY(answerer.done());
        QCOMPARE(viewer.memShow()->toPlainText(), QString("Error: /undefined in foo"));
        QCOMPARE(QDir(dst).entryList({"*.pdf"}).size(), 7);
        // A run that ended leaves nothing that stops the next: run after run
        // converts alike.
        for (int again = 0; again < 3; ++again) {
            QVERIFY(runToEnd(*w));
            QCOMPARE(status(*w), QString("7 Dateien konvertiert, 3 fehlgeschlagen!"));
        }
        w->SetOutputViewer(nullptr);
    }

    // "Ende", Esc and the close box stop the run at once: the running child
    // is stopped, no later file starts, nothing replaces the old PDFs, no box
    // tells of the stopped file, and the window saves and goes.
    void closingDuringARunStopsIt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("Ende") << "btnQuit";
        QTest::newRow("Esc") << "Esc";
        QTest::newRow("close box") << "close";
    }
    void closingDuringARunStopsIt() {
        QFETCH(QString, how);
        const QString log = tmp.path() + "/close.log";
        QFile::remove(log);
        FakeGsDir gs(BusyGs(log));
        for (const char* name : {"c1", "c2", "c3"}) {
            touch(QString(name) + ".ps");
            writeOld(QString(name) + ".pdf");
        }
        auto w = window(gs.path(), "*.ps");
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        ScopedModalHook boxes(mrOk);
        QElapsedTimer clock;
        clock.start();
        w->btnConvertClick();
        QTRY_COMPARE(ReadLog(log).size(), 3);
        if (how == "btnQuit")
            QTest::mouseClick(w->findChild<QAbstractButton*>("btnQuit"), Qt::LeftButton);
        else if (how == "Esc")
            QTest::keyClick(w.get(), Qt::Key_Escape);
        else
            w->close();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 30000);
        QVERIFY2(clock.elapsed() < 30000, "the run waited for Ghostscript");
        QVERIFY(!w->Running());
        QCOMPARE(ReadLog(log).size(), 3);
        QVERIFY(!TGsProcess::CancelRequested()); // the stop is over
        QVERIFY(boxes.requests().isEmpty());
        QCOMPARE(dstEntries(), (QStringList{"c1.pdf", "c2.pdf", "c3.pdf"})); // no temporary file
        for (const char* pdf : {"/c1.pdf", "/c2.pdf", "/c3.pdf"}) {
            QFile f(dst + pdf);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("OLD"));
        }
        w.reset(); // the program ends: the settings are saved
        QFile ini(tmp.path() + "/velmora.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("GsDir=" + gs.path().toUtf8() + "\n"));
    }

    // The window's "Timeout" reaches the run: a file that loops for ever is
    // stopped by the real Ghostscript's limit, the summary says so, and the
    // next file converts.
    void timeoutFromTheSettingsStopsALoopingFile() {
        {
            QFile ini(tmp.path() + "/velmora.ini");
            QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write("[Config]\nTimeout=2\n");
        }
        {
            QFile loop(src + "/a-loop.ps");
            QVERIFY(loop.open(QIODevice::WriteOnly));
            loop.write("%!PS\n{} loop\n");
            QFile good(src + "/b-good.ps");
            QVERIFY(good.open(QIODevice::WriteOnly));
            good.write(
                "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (b) show showpage\n");
        }
        writeOld("a-loop.pdf");
        auto w = window("/usr", "a-loop.ps;b-good.ps");
        QCOMPARE(w->TimeoutSeconds(), 2);
        ScopedModalHook errors(mrOk);
        QVERIFY(runToEnd(*w));
        QVERIFY(errors.requests().isEmpty());
        QCOMPARE(status(*w), QString("1 Datei konvertiert, 1 fehlgeschlagen!"));
        QVERIFY(w->RunSummary());
        auto* table = w->RunSummary()->findChild<QTableWidget*>("tblFailures");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), src + "/a-loop.ps");
        QCOMPARE(
            table->item(0, 1)->text(),
            QString(
                "Ghostscript hat die Zeitgrenze von 2 Sekunden überschritten und wurde beendet."));
        QFile old(dst + "/a-loop.pdf");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("OLD"));
        QFile good(dst + "/b-good.pdf");
        QVERIFY(good.open(QIODevice::ReadOnly));
        QVERIFY(good.readAll().startsWith("%PDF-"));
    }

    void aNameThatIsNotUtf8IsShownWithItsBytes() {
        FakeGsDir gs("echo 'Error: /undefined in foo'\n");
        const QByteArray native = EncodePath(src) + "/x\xff.ps";
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        auto w = window(gs.path(), "x*.ps");
        ScopedModalHook errors(mrOk);
        QVERIFY(runToEnd(*w));
        QVERIFY(w->RunSummary());
        auto* table = w->RunSummary()->findChild<QTableWidget*>("tblFailures");
        QCOMPARE(table->rowCount(), 1);
        QCOMPARE(table->item(0, 0)->text(), src + "/x\\xff.ps");
    }

    // "Starten" pressed with the mouse: what the status line says at the end,
    // and the boxes at the start.
    void finalStatusAndDestinationCheck_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QString>("dest"); // "@dst", "@missing", "@file" or a path as is
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("boxes"); // "@" stands for the destination as typed
        QTest::addColumn<int>("failed");        // rows of the summary
        QTest::newRow("nothing matched")
            << QStringList{"a.ps"} << "*.nix"
            << "@dst"
            << "Keine passenden Dateien gefunden!" << QStringList() << 0;
        QTest::newRow("matched, none converted")
            << QStringList{"bad.ps"} << "*.ps"
            << "@dst"
            << "Keine Datei konvertiert, 1 fehlgeschlagen!" << QStringList() << 1;
        QTest::newRow("one converted, the last failed")
            << QStringList{"a.ps", "bad.ps"} << "a.ps;bad.ps"
            << "@dst"
            << "1 Datei konvertiert, 1 fehlgeschlagen!" << QStringList() << 1;
        QTest::newRow("one converted") << QStringList{"a.ps"} << "*.ps"
                                       << "@dst"
                                       << "1 Datei konvertiert!" << QStringList() << 0;
        QTest::newRow("three converted") << QStringList{"a.ps", "b.ps", "c.ps"} << "*.ps"
                                         << "@dst"
                                         << "3 Dateien konvertiert!" << QStringList() << 0;
        QTest::newRow("empty destination: beside the sources")
            << QStringList{"a.ps"} << "*.ps"
            << ""
            << "1 Datei konvertiert!" << QStringList() << 0;
        QTest::newRow("missing destination")
            << QStringList{"a.ps", "b.ps"} << "*.ps"
            << "@missing"
            << "" << QStringList{"Zielverzeichnis nicht gefunden: @"} << 0;
        QTest::newRow("destination is a file")
            << QStringList{"a.ps", "b.ps"} << "*.ps"
            << "@file"
            << "" << QStringList{"Zielverzeichnis nicht gefunden: @"} << 0;
    }

    void finalStatusAndDestinationCheck() {
        QFETCH(QStringList, files);
        QFETCH(QString, patterns);
        QFETCH(QString, dest);
        QFETCH(QString, status);
        QFETCH(QStringList, boxes);
        QFETCH(int, failed);
        FakeGsDir gs(FailsBadFilesGs());
        // A source folder of its own: earlier tests leave names in theirs
        // that QDir cannot remove.
        src = tmp.path() + "/row " + QTest::currentDataTag();
        QVERIFY(QDir().mkpath(src));
        for (const QString& name : files)
            touch(name);
        const QString file = tmp.path() + "/a-file";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        dest.replace("@dst", dst)
            .replace("@missing", tmp.path() + "/missing")
            .replace("@file", file);
        for (QString& box : boxes)
            box.replace("@", dest);
        auto w = window(gs.path(), patterns);
        w->findChild<THistoryCombo*>("edtPdfDir")->setEditText(dest);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // A refused run leaves no earlier result in the status line.
        w->findChild<QLabel*>("lblStatus")->setText("1 Datei konvertiert!");
        ScopedModalHook errors(mrOk);
        auto* start = w->findChild<QAbstractButton*>("btnConvert");
        QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
        QTRY_VERIFY(!w->Running());
        QStringList texts;
        for (const TModalRequest& box : errors.requests())
            texts << box.Text;
        QCOMPARE(texts, boxes);
        QCOMPARE(this->status(*w), status);
        QCOMPARE(w->RunSummary() ? w->RunSummary()->RowCount() : 0, failed);
        if (boxes.value(0).startsWith("Zielverzeichnis")) { // nothing converted, the bar untouched
            QVERIFY(QDir(src).entryList({"*.pdf"}).isEmpty());
            QCOMPARE(w->findChild<TBarProgress*>("BarProgress")->Status(), psOff);
        }
    }

    // Restrictions without a password would go without protection: "Starten"
    // asks once per run, and "Abbrechen" converts nothing.
    void restrictionsWithoutPasswordAsk_data() {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer"); // empty: no question expected
        QTest::addColumn<int>("converted");
        QTest::newRow("no print, Fortfahren") << QStringList{"cbNoPrint"} << ""
                                              << "Fortfahren" << 2;
        QTest::newRow("no print, Abbrechen") << QStringList{"cbNoPrint"} << ""
                                             << "Abbrechen" << 0;
        QTest::newRow("view password, Fortfahren") << QStringList{"cbEncrypt"} << ""
                                                   << "Fortfahren" << 2;
        QTest::newRow("view password, Abbrechen") << QStringList{"cbEncrypt"} << ""
                                                  << "Abbrechen" << 0;
        QTest::newRow("several, Abbrechen") << QStringList{"cbNoEdit", "cbNoFill"} << ""
                                            << "Abbrechen" << 0;
        QTest::newRow("no restrictions") << QStringList{} << ""
                                         << "" << 2;
        // With a password no question: aes256RunWithTheRealGhostscript (the
        // stand-in's PDF would fail the check of the encryption).
    }
    void restrictionsWithoutPasswordAsk() {
        QFETCH(QStringList, boxes);
        QFETCH(QString, password);
        QFETCH(QString, answer);
        QFETCH(int, converted);
        const QString log = tmp.path() + "/ask.log";
        QFile::remove(log);
        // Each row from the start: the previous window saved its boxes.
        QFile::remove(tmp.path() + "/velmora.ini");
        FakeGsDir gs(SlowGs(log, "0"));
        touch("a1.ps");
        touch("a2.ps");
        auto w = window(gs.path(), "a*.ps");
        w->findChild<QLineEdit*>("edtPassword")->setText(password);
        w->findChild<QLineEdit*>("edtPwdAgain")->setText(password);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        for (const QString& name : boxes) {
            auto* box = w->findChild<QAbstractButton*>(name);
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            QVERIFY(box->isChecked());
        }
        ScopedModalHook errors(mrOk);
        ModalAnswerer answerer;
        // Where no question is expected, a wrong one is cancelled, not waited on.
        answerer.pressButton(answer.isEmpty() ? QString("Abbrechen") : answer);
        auto* start = w->findChild<QAbstractButton*>("btnConvert");
        QTest::mouseClick(start, Qt::LeftButton);
        QTRY_VERIFY(!w->Running());
        QVERIFY2(answerer.failures().isEmpty(), qPrintable(answerer.failures().join(", ")));
        if (answer.isEmpty()) {
            QCOMPARE(answerer.seen().size(), 0);
        } else {
            QVERIFY(answerer.done());
            QCOMPARE(answerer.seen().size(), 1); // once for both files
            QCOMPARE(answerer.seen()[0].className, QString("TSelectDialog"));
            QVERIFY2(answerer.seen()[0].text.contains(
                         "Einschränkungen wirken nur mit einem Kennwort. Ohne Schutz fortfahren?"),
                     qPrintable(answerer.seen()[0].text));
            QVERIFY(answerer.seen()[0].buttons.contains("Fortfahren"));
            QVERIFY(answerer.seen()[0].buttons.contains("Abbrechen"));
        }
        QCOMPARE(errors.requests().size(), 0);
        QCOMPARE(ReadLog(log).filter("start").size(), converted);
        QCOMPARE(QDir(dst).entryList(QDir::Files).size(), converted);
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(),
                 converted ? QString("%1 Dateien konvertiert!").arg(converted) : QString());
    }

    void aes256RunWithTheRealGhostscript() {
        {
            QFile ps(src + "/aes.ps");
            QVERIFY(ps.open(QIODevice::WriteOnly));
            ps.write("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (AES) show "
                     "showpage\n");
        }
        auto w = window("/usr", "aes.ps");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        w->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
        auto* aes = w->findChild<QAbstractButton*>("rdb256");
        QVERIFY(aes);
        QTest::mouseClick(aes, Qt::LeftButton, {}, QPoint(4, aes->height() / 2));
        QVERIFY(aes->isChecked());
        w->findChild<QLineEdit*>("edtPassword")->setText("geheim 256");
        w->findChild<QLineEdit*>("edtPwdAgain")->setText("geheim 256");
        w->findChild<QAbstractButton*>("cbNoPrint")->setChecked(true);
        ScopedModalHook boxes(mrOk);
        ModalAnswerer question; // restrictions with a password: no question
        question.pressButton("Abbrechen");
        QVERIFY(runToEnd(*w));
        QCOMPARE(boxes.requests().size(), 0);
        QCOMPARE(question.seen().size(), 0);
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString("1 Datei konvertiert!"));
        QProcess qpdf;
        qpdf.start("qpdf", {"--show-encryption", "--password=geheim 256", dst + "/aes.pdf"});
        QVERIFY(qpdf.waitForFinished(30000));
        const QString shown = QString::fromUtf8(qpdf.readAllStandardOutput());
        QVERIFY2(shown.contains(QRegularExpression("^R = 6$", QRegularExpression::MultilineOption)),
                 qPrintable(shown));
        QVERIFY2(shown.contains(QRegularExpression("^print low resolution: not allowed$",
                                                   QRegularExpression::MultilineOption)) ||
                     shown.contains("print high resolution: not allowed"),
                 qPrintable(shown));
    }

    // A password that RC4 cannot carry is refused at "Starten", before any
    // file; 256 Bit (AES) takes it, and "keine Einschränkungen" needs none.
    // A NUL character no key length carries, AES-256 included.
    void passwordOutsideRc4IsRefusedAtStart() {
        {
            QFile ps(src + "/greek.ps");
            QVERIFY(ps.open(QIODevice::WriteOnly));
            ps.write(
                "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (G) show showpage\n");
        }
        const QString greek = QString::fromUtf8("Ωμέγα");
        const QString nul = QString::fromUtf8("ab") + QChar(0) + QString::fromUtf8("c");
        const QString rc4Refusal("Das Kennwort enthält Zeichen, die mit 40 oder 128 Bit nicht "
                                 "verschlüsselt werden können. Bitte wählen Sie 256 Bit (AES).");
        const QString aesRefusal("Das Passwort darf kein Nullzeichen und keine ungültigen "
                                 "Unicode-Zeichen enthalten.");
        const struct {
            const char* keyButton;
            bool noLimit;
            QString password;
            QString refusal; // empty: converted
        } rows[] = {{"rdb256", false, nul, aesRefusal},   {"rdb40", false, nul, rc4Refusal},
                    {"rdb128", false, greek, rc4Refusal}, {"rdb40", false, greek, rc4Refusal},
                    {"rdb128", true, greek, {}},          {"rdb256", false, greek, {}}};
        for (const auto& row : rows) {
            QFile::remove(tmp.path() + "/velmora.ini");
            QFile::remove(dst + "/greek.pdf");
            auto w = window("/usr", "greek.ps");
            w->findChild<QAbstractButton*>(row.keyButton)->setChecked(true);
            w->findChild<QLineEdit*>("edtPassword")->setText(row.password);
            w->findChild<QLineEdit*>("edtPwdAgain")->setText(row.password);
            w->findChild<QAbstractButton*>("cbNoLimit")->setChecked(row.noLimit);
            if (!row.noLimit)
                w->findChild<QAbstractButton*>("cbNoPrint")->setChecked(true);
            w->findChild<QTabWidget*>("PageControl")->setCurrentIndex(0);
            ScopedModalHook boxes(mrOk);
            QVERIFY(runToEnd(*w));
            const QString name = row.keyButton + QString(row.noLimit ? " no limit" : "") +
                                 QString(row.password == nul ? " NUL" : "");
            if (!row.refusal.isEmpty()) {
                QCOMPARE(boxes.requests().size(), 1);
                QCOMPARE(boxes.requests()[0].Text, row.refusal);
                QCOMPARE(w->findChild<QTabWidget*>("PageControl")->currentWidget()->objectName(),
                         QString("TabSheet2"));
                QVERIFY2(!QFile::exists(dst + "/greek.pdf"), qPrintable(name));
                QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString());
            } else {
                QVERIFY2(boxes.requests().isEmpty(), qPrintable(name));
                QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(),
                         QString("1 Datei konvertiert!"));
            }
        }
    }

    // The Ghostscript folder is checked at "Starten" for its program: the
    // box names the path tried, the second page is shown with the field in
    // the focus, and nothing runs.
    void ghostscriptFolderIsCheckedBeforeTheRun() {
        touch("a.ps");
        const QString noGs = tmp.path() + "/no-gs";
        QVERIFY(QDir().mkpath(noGs + "/lib"));
        for (const QString& dir : {noGs + "/", tmp.path() + "/nowhere"}) {
            auto w = window(dir, "*.ps");
            w->show();
            QVERIFY(QTest::qWaitForWindowActive(w.get()));
            ScopedModalHook errors(mrOk);
            w->btnConvertClick();
            QVERIFY(!w->Running());
            QCOMPARE(errors.requests().size(), 1);
            QCOMPARE(errors.requests()[0].Text,
                     "Ghostscript nicht gefunden!\r\n" + RunGsDir(dir) + "/bin/gs");
            QCOMPARE(w->findChild<QTabWidget*>("PageControl")->currentWidget()->objectName(),
                     QString("TabSheet2"));
            QTRY_VERIFY(w->findChild<QWidget*>("edtGsDir")->hasFocus());
            auto* bar = w->findChild<TBarProgress*>("BarProgress");
            QCOMPARE(bar->Status(), psOff);
            QCOMPARE(bar->Position(), 0);
            QVERIFY(status(*w).isEmpty());
            QVERIFY(QDir(dst).entryList({"*.pdf"}).isEmpty());
        }
    }
};

QTEST_MAIN(TestVelmoraRuns)
#include "tst_VelmoraRuns.moc"
