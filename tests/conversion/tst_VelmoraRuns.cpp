// Runs started from the main window: nested runs, closing during a run, and
// what a failing file shows, with a slow scripted Ghostscript.
#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/Show.h"
#include "conversion/VelmoraMain.h"

#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/Prgrss.h"
#include "settings/HListBox.h"
#include "support/FakeGs.h"
#include "support/ModalAnswerer.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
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
    // The loop finds the output path by its prefix and leaves the input, the last argument, in
    // "last". readlink resolves a link, so the log shows the real file name. The three values are
    // filled in by one call of arg, so a "%" inside one of them is not taken for another place
    // marker.
    return QStringLiteral(R"(for a in "$@"; do case "$a" in -sOutputFile=*) out="${a#-sOutputFile=}";; esac; last="$a"; done
name=$(readlink -f "$last")
echo "start ${name##*/}" >> '%1'
sleep %2
printf '%s' '%3' > "$out"
echo "end ${name##*/}" >> '%1'
)").arg(log, QLatin1String(pause), QString::fromLatin1(velmora::test::fakePdf("scripted")));
}

// A log that was not written gives an empty list, which the size checks of the callers then
// report.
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
    // Set by init before each test. src is emptied there but dst is not, so a test that looks for
    // PDFs in dst needs file names of its own.
    QString src, dst;

    // The content hardly matters because the scripted Ghostscript does not read it. A failing
    // QVERIFY here leaves only this helper, not the calling test.
    void touch(const QString& name) {
        QFile f(src + "/" + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("%!PS\n");
    }
    // Fills the fields through their object names, so renaming a widget breaks these tests at run
    // time and not when compiling. The settings file lies in tmp, away from the user's own.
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
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
    }

    // The first a file pauses for 0.4 s, and the timer fires after 0.15 s, while the outer run
    // handles events. The click then runs both b files to their end before the outer run can go on
    // to its second file.
    void nestedRunCompletesBeforeTheFirstResumes() {
        FakeGsDir gs(SlowGs(tmp.path() + "/nested.log", "0.4"));
        for (const char* name : {"a1.ps", "a2.ps", "b1.ps", "b2.ps"})
            touch(name);
        auto w = window(gs.path(), "a*.ps");
        w->show();
        QStringList innerStatus;
        // The lambda may hold references to locals, because it runs inside btnConvertClick below,
        // while they still exist.
        QTimer::singleShot(150, w.get(), [&] {
            // The user changes the file field and presses "Starten" again.
            w->findChild<THistoryCombo*>("edtPsFiles")->setEditText("b*.ps");
            w->findChild<QAbstractButton*>("btnConvert")->click();
            innerStatus << w->findChild<QLabel*>("lblStatus")->text();
        });
        w->btnConvertClick();

        const QStringList log = ReadLog(tmp.path() + "/nested.log");
        // Four files with a start and an end line each.
        QCOMPARE(log.size(), 8);
        QCOMPARE(log.first(), QString("start a1.ps")); // a1 may be either of the two a files
        // The later of the two b ends. indexOf gives -1 for a line that is absent, and the check
        // below rules that out for the second a file too.
        const qsizetype lastB = std::max(log.indexOf("end b1.ps"), log.indexOf("end b2.ps"));
        const qsizetype secondA = log.indexOf(log.first() == "start a1.ps" ? "start a2.ps" : "start a1.ps");
        QVERIFY2(lastB >= 0 && secondA > lastB, qPrintable(log.join(", ")));
        // Inner and outer run count separately: each reports its own 2 files, not 4.
        QCOMPARE(innerStatus, QStringList{"2 Dateien konvertiert!"});
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString("2 Dateien konvertiert!"));
        QCOMPARE(w->findChild<TBarProgress*>("BarProgress")->Status(), psOff);
        QCOMPARE(w->RunDepth(), 0);
    }

    // close() comes after 0.1 s, within the 0.2 s pause of the first file, so two files are still
    // waiting. The request has to be put off until the run is over.
    void closingDuringARunLetsItFinish() {
        FakeGsDir gs(SlowGs(tmp.path() + "/close.log", "0.2"));
        for (const char* name : {"c1.ps", "c2.ps", "c3.ps"})
            touch(name);
        auto w = window(gs.path(), "*.ps");
        w->show();
        bool visibleAfterClose = false;
        QTimer::singleShot(100, w.get(), [&] {
            w->close();
            visibleAfterClose = w->isVisible();
        });
        w->btnConvertClick();
        QVERIFY(visibleAfterClose); // the run went on with the window open
        QCOMPARE(ReadLog(tmp.path() + "/close.log").filter(QRegularExpression("^end ")).size(), 3);
        QVERIFY(!w->isVisible()); // and the window went once the last file was done
        for (const char* pdf : {"/c1.pdf", "/c2.pdf", "/c3.pdf"})
            QVERIFY(QFile::exists(dst + pdf));
    }

    void failingFileShowsTheViewerThenTheError() {
        // No PDF is written, so the file counts as failed. Of the two output lines only the first
        // may reach the viewer; the "%%[ ... ]%%" line is dropped.
        FakeGsDir gs("echo 'Error: /undefined in foo'; echo '%%[ comment ]%%'\n");
        touch("bad.ps");
        auto w = window(gs.path(), "bad.ps");
        TfrmShow viewer;
        // The test hands in its own viewer so that it can read the text after the window has
        // closed.
        w->SetOutputViewer(&viewer);
        // Message boxes are answered with OK and recorded here, while the viewer is closed by the
        // answerer's button press.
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
        // A run that converted nothing ends with this text, also when a file matched but failed.
        QCOMPARE(w->findChild<QLabel*>("lblStatus")->text(), QString("Keine passenden Dateien gefunden!"));
    }

    void aNameThatIsNotUtf8IsShownWithItsBytes() {
        FakeGsDir gs("sleep 0.4; echo 'Error: /undefined in foo'\n");
        // The byte 0xFF does not occur in UTF-8. The file is created with the native call, so that
        // exactly this byte lands in the name.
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
        // Read after 0.15 s, inside the script's 0.4 s pause, because the label changes again once
        // the run ends.
        QTimer::singleShot(150, w.get(), [&] { during = status->text(); });
        w->btnConvertClick();
        QCOMPARE(during, FileStatusText(path));
        QVERIFY2(during.endsWith("/x\\xff.ps"), qPrintable(during));
        QCOMPARE(errors.requests().size(), 1);
        QCOMPARE(errors.requests()[0].Text,
                 "Datei: " + src + "/x\\xff.ps\n konnte nicht in PDF konvertiert werden!");
    }

    void missingGhostscriptLeavesTheBarAlone() {
        // The folder does not exist. The search for Ghostscript must fail before the run touches
        // the bar or the label.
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
