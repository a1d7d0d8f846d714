// Runs started from the main window: nested runs, closing during a run, the
// time limit per file, and what a failing file shows, with a slow scripted
// Ghostscript (the time limit with the real one).
#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsProcess.h"
#include "window/Show.h"
#include "window/VelmoraMain.h"

#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/Prgrss.h"
#include "support/FakeGs.h"
#include "support/window/ModalAnswerer.h"
#include "window/HistoryCombo.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

using velmora::test::FakeGsDir;
using velmora::test::ModalAnswerer;

namespace {

// Logs "start <file>" and "end <file>" around a pause and writes a small PDF.
QString SlowGs(const QString& log, const char* pause) {
    return QStringLiteral(R"(for a in "$@"; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; last="$a"; done
name=$(readlink -f "$last")
echo "start ${name##*/}" >> '%1'
sleep %2
printf '%s' '%3' > "$out"
echo "end ${name##*/}" >> '%1'
)").arg(log, QLatin1String(pause), QString::fromLatin1(velmora::test::fakePdf("scripted")));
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
    return QStringLiteral(R"(for a in "$@"; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; last="$a"; done
name=$(readlink -f "$last")
case "${name##*/}" in bad*) echo 'Error: /undefined in foo';; *) printf '%s' '%1' > "$out";; esac
)").arg(QString::fromLatin1(velmora::test::fakePdf("scripted")));
}

QStringList ReadLog(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestVelmoraRuns : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString src, dst;

    void touch(const QString& name) {
        QFile f(src + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%!PS\n");
    }
    std::unique_ptr<TfrmVelmora> window(const QString& gsDir, const QString& patterns) {
        auto w = std::make_unique<TfrmVelmora>(nullptr, tmp.path() + "/velmora.ini");
        w->findChild<QLineEdit*>("edtGsDir")->setText(gsDir);
        w->findChild<THistoryCombo*>("edtPsDir")->setEditText(src);
        w->findChild<THistoryCombo*>("edtPdfDir")->setEditText(dst);
        w->findChild<THistoryCombo*>("edtPsFiles")->setEditText(patterns);
        return w;
    }

private slots:
    void init() {
        src = tmp.path() + "/src";
        dst = tmp.path() + "/dst";
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
    }

    void nestedRunCompletesBeforeTheFirstResumes() {
        FakeGsDir gs(SlowGs(tmp.path() + "/nested.log", "0.4"));
        for (const char* name : {"a1.ps", "a2.ps", "b1.ps", "b2.ps"})
            touch(name);
        auto w = window(gs.path(), "a*.ps");
        w->show();
        QStringList innerStatus;
        QTimer::singleShot(150, w.get(), [&] {
            // The user changes the file field and presses "Starten" again.
            w->findChild<THistoryCombo*>("edtPsFiles")->setEditText("b*.ps");
            w->findChild<QAbstractButton*>("btnConvert")->click();
            innerStatus << w->findChild<QLabel*>("lblStatus")->text();
        });
        w->btnConvertClick();

        const QStringList log = ReadLog(tmp.path() + "/nested.log");
        QCOMPARE(log.size(), 8);
        QCOMPARE(log.first(), QString("start a1.ps")); // a1 may be either of the two a files
        const qsizetype lastB = std::max(log.indexOf("end b1.ps"), log.indexOf("end b2.ps"));
        const qsizetype secondA = log.indexOf(log.first() == "start a1.ps" ? "start a2.ps" : "start a1.ps");
        QVERIFY2(lastB >= 0 && secondA > lastB, qPrintable(log.join(", ")));
        QCOMPARE(innerStatus, QStringList{"2 Dateien konvertiert!"});
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString("2 Dateien konvertiert!"));
        QCOMPARE(w->findChild<TBarProgress*>("BarProgress")->Status(), psOff);
        QCOMPARE(w->RunDepth(), 0);
    }

    void barSweepsAsLongAsAnyRunGoesOn() {
        // The second "Starten" nests a run in the first; once it is over the
        // first goes on with its second file, and the bar with it.
        FakeGsDir gs(SlowGs(tmp.path() + "/bar.log", "0.3"));
        for (const char* name : {"a1.ps", "a2.ps", "b1.ps"})
            touch(name);
        auto w = window(gs.path(), "a*.ps");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        auto* start = w->findChild<QAbstractButton*>("btnConvert");
        auto* bar = w->findChild<TBarProgress*>("BarProgress");
        struct Sample {
            int depth;
            bool on;
            int position;
        };
        QList<Sample> samples;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, w.get(),
                [&] { samples.append({w->RunDepth(), bar->Status() == psOn, bar->Position()}); });
        sampler.start(15);
        QTimer::singleShot(100, w.get(), [&] {
            w->findChild<THistoryCombo*>("edtPsFiles")->setEditText("b*.ps");
            QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
        });
        QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
        sampler.stop();

        QCOMPARE(ReadLog(tmp.path() + "/bar.log").size(), 6);
        // Every moment of a run, before and after the nested one, saw the bar going ...
        qsizetype nestedEnd = -1;
        for (qsizetype i = 0; i < samples.size(); ++i) {
            if (samples[i].depth > 0)
                QVERIFY2(samples[i].on, qPrintable(QString("sample %1 of %2").arg(i).arg(samples.size())));
            if (samples[i].depth == 2)
                nestedEnd = i + 1;
        }
        QVERIFY(nestedEnd > 0);
        // ... and moving.
        QSet<int> positions;
        for (qsizetype i = nestedEnd; i < samples.size(); ++i)
            if (samples[i].depth == 1)
                positions.insert(samples[i].position);
        QVERIFY2(positions.size() > 2, qPrintable(QString::number(positions.size())));
        QCOMPARE(bar->Status(), psOff);
        QCOMPARE(bar->Position(), 0);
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
            QFile old(dst + "/" + name + ".pdf");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("OLD");
        }
        QFile::remove(tmp.path() + "/velmora.ini");
        auto w = window(gs.path(), "*.ps");
        TfrmShow viewer;
        w->SetOutputViewer(&viewer);
        w->show();
        QVERIFY(QTest::qWaitForWindowActive(w.get()));
        ScopedModalHook boxes(mrOk);
        // Closes once the first child has started.
        QTimer poll;
        connect(&poll, &QTimer::timeout, w.get(), [&] {
            if (ReadLog(log).isEmpty())
                return;
            poll.stop();
            if (how == "btnQuit")
                QTest::mouseClick(w->findChild<QAbstractButton*>("btnQuit"), Qt::LeftButton);
            else if (how == "Esc")
                QTest::keyClick(w.get(), Qt::Key_Escape);
            else
                w->close();
        });
        poll.start(20);
        QElapsedTimer clock;
        clock.start();
        w->btnConvertClick();

        QVERIFY2(clock.elapsed() < 30000, "the run waited for Ghostscript");
        QCOMPARE(ReadLog(log), QStringList{"start"}); // no later file was started
        QVERIFY(!w->isVisible());
        QCOMPARE(w->RunDepth(), 0);
        QVERIFY(!TGsProcess::CancelRequested()); // the stop is over
        QVERIFY(boxes.requests().isEmpty());
        QVERIFY(viewer.memShow()->toPlainText().isEmpty());
        QCOMPARE(QDir(dst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"c1.pdf", "c2.pdf", "c3.pdf"})); // no temporary file either
        for (const char* pdf : {"/c1.pdf", "/c2.pdf", "/c3.pdf"}) {
            QFile f(dst + pdf);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("OLD"));
        }
        w.reset(); // the program ends: the settings are saved
        QFile ini(tmp.path() + "/velmora.ini");
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("GsDir=" + gs.path().toUtf8() + "\n"));

        // A new window converts again.
        QFile::remove(tmp.path() + "/again.log");
        FakeGsDir quick(SlowGs(tmp.path() + "/again.log", "0"));
        auto again = window(quick.path(), "c1.ps");
        again->btnConvertClick();
        QCOMPARE(ReadLog(tmp.path() + "/again.log"), (QStringList{"start c1.ps", "end c1.ps"}));
        QFile pdf(dst + "/c1.pdf");
        QVERIFY(pdf.open(QIODevice::ReadOnly));
        QCOMPARE(pdf.readAll(), velmora::test::fakePdf("scripted"));
    }

    // The window's "Timeout" reaches the run: a file that loops for ever is
    // stopped by the real Ghostscript's limit, and the next file converts.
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
            good.write("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (b) show showpage\n");
            QFile old(dst + "/a-loop.pdf");
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("OLD");
        }
        auto w = window("/usr", "a-loop.ps;b-good.ps");
        QCOMPARE(w->TimeoutSeconds(), 2);
        TfrmShow viewer;
        w->SetOutputViewer(&viewer);
        ScopedModalHook errors(mrOk);
        ModalAnswerer answerer;
        answerer.pressButton("OK");
        // What the viewer showed, before the next file cleared it.
        QStringList shown;
        QTimer watch;
        connect(&watch, &QTimer::timeout, w.get(), [&] {
            const QString text = viewer.memShow()->toPlainText();
            if (!text.isEmpty() && !shown.contains(text))
                shown << text;
        });
        watch.start(10);
        w->btnConvertClick();
        QVERIFY(answerer.done());
        QCOMPARE(shown,
                 QStringList{"Ghostscript hat die Zeitgrenze von 2 Sekunden überschritten und wurde beendet."});
        QCOMPARE(errors.requests().size(), 1);
        QCOMPARE(errors.requests()[0].Text,
                 "Datei: " + src + "/a-loop.ps\n konnte nicht in PDF konvertiert werden!");
        QFile old(dst + "/a-loop.pdf");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("OLD"));
        QFile good(dst + "/b-good.pdf");
        QVERIFY(good.open(QIODevice::ReadOnly));
        QVERIFY(good.readAll().startsWith("%PDF-"));
    }

    void failingFileShowsTheViewerThenTheError() {
        FakeGsDir gs("echo 'Error: /undefined in foo'; echo '%%[ comment ]%%'\n");
        touch("bad.ps");
        auto w = window(gs.path(), "bad.ps");
        TfrmShow viewer;
        w->SetOutputViewer(&viewer);
        ScopedModalHook errors(mrOk);
        ModalAnswerer answerer;
        answerer.pressButton("OK");
        w->btnConvertClick();
        QVERIFY(answerer.done());
        QCOMPARE(answerer.seen().size(), 1);
        QCOMPARE(answerer.seen()[0].className, QString("TfrmShow"));
        QCOMPARE(viewer.memShow()->toPlainText(), QString("Error: /undefined in foo"));
        QCOMPARE(errors.requests().size(), 1);
        QCOMPARE(errors.requests()[0].Text,
                 "Datei: " + src + "/bad.ps\n konnte nicht in PDF konvertiert werden!");
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString("Keine Datei konvertiert!"));
    }

    void aNameThatIsNotUtf8IsShownWithItsBytes() {
        FakeGsDir gs("sleep 0.4; echo 'Error: /undefined in foo'\n");
        const QByteArray native = EncodePath(src) + "/x\xff.ps";
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const QString path = DecodePath(native);
        auto w = window(gs.path(), "x*.ps");
        TfrmShow viewer;
        w->SetOutputViewer(&viewer);
        ScopedModalHook errors(mrOk);
        ModalAnswerer answerer;
        answerer.pressButton("OK");
        QString during;
        auto* status = w->findChild<QLabel*>("lblStatus");
        QTimer::singleShot(150, w.get(), [&] { during = status->text(); });
        w->btnConvertClick();
        QCOMPARE(during, FileStatusText(path));
        QVERIFY2(during.endsWith("/x\\xff.ps"), qPrintable(during));
        QCOMPARE(errors.requests().size(), 1);
        QCOMPARE(errors.requests()[0].Text,
                 "Datei: " + src + "/x\\xff.ps\n konnte nicht in PDF konvertiert werden!");
    }

    // "Starten" pressed with the mouse: what the status line says at the end,
    // and the boxes on the way (the viewer is answered, boxes are recorded).
    void finalStatusAndDestinationCheck_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("patterns");
        QTest::addColumn<QString>("dest"); // "@dst", "@missing", "@file" or a path as is
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("boxes"); // "@" stands for the destination as typed
        QTest::addColumn<int>("viewers");
        const QString failed = QStringLiteral("Datei: %1/bad.ps\n konnte nicht in PDF konvertiert werden!");
        QTest::newRow("nothing matched") << QStringList{"a.ps"} << "*.nix" << "@dst"
                                         << "Keine passenden Dateien gefunden!" << QStringList() << 0;
        QTest::newRow("matched, none converted")
            << QStringList{"bad.ps"} << "*.ps" << "@dst" << "Keine Datei konvertiert!"
            << QStringList{failed} << 1;
        QTest::newRow("one converted, the last failed")
            << QStringList{"a.ps", "bad.ps"} << "a.ps;bad.ps" << "@dst" << "1 Datei konvertiert!"
            << QStringList{failed} << 1;
        QTest::newRow("one converted") << QStringList{"a.ps"} << "*.ps" << "@dst"
                                       << "1 Datei konvertiert!" << QStringList() << 0;
        QTest::newRow("three converted") << QStringList{"a.ps", "b.ps", "c.ps"} << "*.ps" << "@dst"
                                         << "3 Dateien konvertiert!" << QStringList() << 0;
        QTest::newRow("empty destination: beside the sources")
            << QStringList{"a.ps"} << "*.ps" << "" << "1 Datei konvertiert!" << QStringList() << 0;
        QTest::newRow("missing destination")
            << QStringList{"a.ps", "b.ps"} << "*.ps" << "@missing" << ""
            << QStringList{"Zielverzeichnis nicht gefunden: @"} << 0;
        QTest::newRow("destination is a file")
            << QStringList{"a.ps", "b.ps"} << "*.ps" << "@file" << ""
            << QStringList{"Zielverzeichnis nicht gefunden: @"} << 0;
    }

    void finalStatusAndDestinationCheck() {
        QFETCH(QStringList, files);
        QFETCH(QString, patterns);
        QFETCH(QString, dest);
        QFETCH(QString, status);
        QFETCH(QStringList, boxes);
        QFETCH(int, viewers);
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
        dest.replace("@dst", dst).replace("@missing", tmp.path() + "/missing").replace("@file", file);
        for (QString& box : boxes)
            box.replace("%1", src).replace("@", dest);
        auto w = window(gs.path(), patterns);
        w->findChild<THistoryCombo*>("edtPdfDir")->setEditText(dest);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        TfrmShow viewer;
        w->SetOutputViewer(&viewer);
        ScopedModalHook errors(mrOk);
        ModalAnswerer answerer;
        for (int i = 0; i < viewers; ++i)
            answerer.pressButton("OK");
        auto* start = w->findChild<QAbstractButton*>("btnConvert");
        QTest::mouseClick(start, Qt::LeftButton, {}, start->rect().center());
        QTRY_VERIFY(w->RunDepth() == 0);
        QVERIFY(answerer.waitUntilDone());
        QCOMPARE(answerer.seen().size(), viewers);
        QStringList texts;
        for (const TModalRequest& box : errors.requests())
            texts << box.Text;
        QCOMPARE(texts, boxes);
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), status);
        if (boxes.value(0).startsWith("Zielverzeichnis")) { // nothing converted, the bar untouched
            QVERIFY(QDir(src).entryList({"*.pdf"}).isEmpty());
            QCOMPARE(w->findChild<TBarProgress*>("BarProgress")->Status(), psOff);
        }
        w->SetOutputViewer(nullptr);
    }

    // Restrictions without a password would go without protection: "Starten"
    // asks once per run, and "Abbrechen" converts nothing.
    void restrictionsWithoutPasswordAsk_data() {
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("answer"); // empty: no question expected
        QTest::addColumn<int>("converted");
        QTest::newRow("no print, Fortfahren") << QStringList{"cbNoPrint"} << "" << "Fortfahren" << 2;
        QTest::newRow("no print, Abbrechen") << QStringList{"cbNoPrint"} << "" << "Abbrechen" << 0;
        QTest::newRow("view password, Fortfahren") << QStringList{"cbEncrypt"} << "" << "Fortfahren" << 2;
        QTest::newRow("view password, Abbrechen") << QStringList{"cbEncrypt"} << "" << "Abbrechen" << 0;
        QTest::newRow("several, Abbrechen") << QStringList{"cbNoEdit", "cbNoFill"} << "" << "Abbrechen" << 0;
        QTest::newRow("no restrictions") << QStringList{} << "" << "" << 2;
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
        QCOMPARE(w->RunDepth(), 0);
    }

    void aes256RunWithTheRealGhostscript() {
        {
            QFile ps(src + "/aes.ps");
            QVERIFY(ps.open(QIODevice::WriteOnly));
            ps.write("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (AES) show showpage\n");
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
        w->btnConvertClick();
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
            ps.write("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (G) show showpage\n");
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
            w->btnConvertClick();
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
                QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString("1 Datei konvertiert!"));
            }
        }
    }

    void missingGhostscriptLeavesTheBarAlone() {
        auto w = window(tmp.path() + "/no-gs/", "*.ps");
        ScopedModalHook errors(mrOk);
        w->btnConvertClick();
        QCOMPARE(errors.requests().size(), 1);
        QCOMPARE(errors.requests()[0].Text, QString("Ghostscript nicht gefunden!"));
        auto* bar = w->findChild<TBarProgress*>("BarProgress");
        QCOMPARE(bar->Status(), psOff);
        QCOMPARE(bar->Position(), 0);
        QVERIFY(w->findChild<QLabel*>("lblStatus")->text().isEmpty());
    }
};

QTEST_MAIN(TestVelmoraRuns)
#include "tst_VelmoraRuns.moc"
