// Conversions with the real Ghostscript (/usr/bin/gs) of PostScript typeset
// by groff, checked with pdfinfo and qpdf.
#include "conversion/GsConversion.h"

#include "support/FakeGs.h"
#include "support/Secrets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using velmora::test::RecordingReport;
using velmora::test::runTool;

namespace {

// Source literals are read as UTF-8, so the umlauts in expected messages and passwords stay
// intact.
QString S(const char* text) {
    return QString::fromUtf8(text);
}
const QString GsDir = S("/usr");

QStringList entries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Takes the number after "Pages:" (6 characters) from pdfinfo's output. It returns -1 when there
// is no such line, so a PDF that cannot be read fails a comparison with 2 pages.
int pageCount(const QString& pdf) {
    const QString info = QString::fromUtf8(runTool(S("pdfinfo"), {pdf}));
    for (const QString& line : info.split(u'\n'))
        if (line.startsWith(S("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

// Output that is not valid JSON, or that lacks the key, ends as an empty object. Its values then
// read as 0 and the caller's comparisons fail.
QJsonObject encryption(const QString& pdf, const QString& password) {
    const QByteArray json =
        runTool(S("qpdf"), {S("--password-mode=bytes"), S("--password=") + password, S("--json"),
                            S("--json-key=encrypt"), pdf});
    return QJsonDocument::fromJson(json).object().value(S("encrypt")).toObject();
}

// qpdf's exit status for --requires-password: 0 a password is needed to
// open the file, 3 it is encrypted but opens without one.
int requiresPassword(const QString& pdf) {
    // Starts with a value that is none of the statuses the tests expect (0, 2 or 3).
    int status = -1;
    runTool(S("qpdf"), {S("--requires-password"), pdf}, &status);
    return status;
}

// True only when qpdf ends with 0. The password goes over as raw bytes, without qpdf trying other
// encodings, so a match means exactly these UTF-8 bytes were set.
bool opensWith(const QString& pdf, const QString& password) {
    int status = -1;
    runTool(S("qpdf"), {S("--password-mode=bytes"), S("--password=") + password, S("--check"), pdf},
            &status);
    return status == 0;
}

} // namespace

class tst_GsIntegration : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsAwkwardNames();
    void putsThePdfBesideItsSourceWithoutDestination();
    void encryptsWithRestrictions_data();
    void encryptsWithRestrictions();
    void passwordsWithSpecialCharactersOpenTheDocument();
    void reportsAMissingDestinationFolder();
    void failedConversionKeepsAnExistingPdf();
    void timeLimitStopsALoopAndKeepsAnExistingPdf();

private:
    // Shared by the tests of the class and removed with it. It holds the sample that initTestCase
    // makes.
    QTemporaryDir FWork;
    QString FSample;
};

// Qt Test runs this once before the other slots and skips them if it fails, so they may rely on
// FSample being there.
void tst_GsIntegration::initTestCase() {
    QVERIFY(QFileInfo(S("/usr/bin/gs")).isExecutable());
    FSample = FWork.filePath(S("sample.ps"));
    QVERIFY(velmora::test::makeSamplePostScript(FSample));
}

void tst_GsIntegration::convertsAwkwardNames() {
    // A relative input path whose name begins with "-" and holds "%d", a
    // destination with a blank, "=", "#" and "%d", and an old PDF to replace.
    QDir work(FWork.path());
    QVERIFY(work.mkpath(S("in put")));
    QVERIFY(work.mkpath(S("out %d=#x")));
    QVERIFY(QFile::copy(FSample, work.filePath(S("in put/-50%d.ps"))));
    const QString dest = work.filePath(S("out %d=#x"));
    const QString pdf = dest + S("/-50%d.pdf");
    // The old file must give way to the new PDF: "OLD" has no pages, so the page count below also
    // proves the replacement.
    QFile old(pdf);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();

    // The current directory belongs to the whole process. It changes only for the relative input
    // path.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(FWork.path());
    RecordingReport report;
    // The job is filled by position: Ghostscript folder, input, destination, quality, key length,
    // password, permissions, no limits, password needed for viewing. An optional time limit in
    // milliseconds may follow.
    const bool converted = TGsConversion(report).ConvertFile(
        TGsJob{GsDir, S("in put/-50%d.ps"), dest + u'/', S("printer"), S("128"), nullptr, -4, false,
               false});
    // Restored before the first QCOMPARE, because a failing check returns from the function and
    // would leave later tests in the wrong directory.
    QDir::setCurrent(previous);

    QCOMPARE(report.outputs, QStringList());
    QCOMPARE(report.errors, QStringList());
    QVERIFY(converted);
    // Ghostscript reads "%d" in an output name as a page number. The one entry with a literal "%d"
    // shows that the name was kept, and that no temporary file stayed behind.
    QCOMPARE(entries(dest), QStringList{S("-50%d.pdf")});
    QCOMPARE(pageCount(pdf), 2);
    QCOMPARE(requiresPassword(pdf), 2); // not encrypted
}

void tst_GsIntegration::putsThePdfBesideItsSourceWithoutDestination() {
    QTemporaryDir dir;
    // Of the two dots only the last starts the suffix: beside.v1.ps has to become beside.v1.pdf.
    QVERIFY(QFile::copy(FSample, dir.filePath(S("beside.v1.ps"))));
    RecordingReport report;
    QVERIFY(TGsConversion(report).ConvertFile(TGsJob{GsDir, dir.filePath(S("beside.v1.ps")),
                                                     QString(), S("screen"), S("128"), nullptr, -4,
                                                     false, false}));
    QCOMPARE(pageCount(dir.filePath(S("beside.v1.pdf"))), 2);
}

// Permissions are the signed number that the PDF stores as P. Starting from -4, which the
// unrestricted jobs use, each restriction takes away its bit: -2052 is -4 - 2048, and -532 is -4 -
// 512 - 16.
void tst_GsIntegration::encryptsWithRestrictions_data() {
    QTest::addColumn<QString>("keyLength");
    QTest::addColumn<int>("permissions");
    QTest::addColumn<bool>("encrypt");
    QTest::addColumn<bool>("noLimit");

    QTest::newRow("40 bit, all restrictions, view password") << S("40") << -1856 << true << false;
    QTest::newRow("128 bit, low-quality printing") << S("128") << -2052 << false << false;
    QTest::newRow("128 bit, no extraction, view password") << S("128") << -532 << true << false;
    QTest::newRow("no limits despite the password") << S("128") << -1856 << true << true;
}

void tst_GsIntegration::encryptsWithRestrictions() {
    QFETCH(QString, keyLength);
    QFETCH(int, permissions);
    QFETCH(bool, encrypt);
    QFETCH(bool, noLimit);
    QTemporaryDir dest;
    RecordingReport report;
    QVERIFY(TGsConversion(report).ConvertFile(TGsJob{GsDir, FSample, dest.path(), S("ebook"),
                                                     keyLength, SecretOf(S("Geheim")), permissions,
                                                     noLimit, encrypt}));
    const QString pdf = dest.filePath(S("sample.pdf"));
    // Counts pages only in the row without limits. The other rows pass an empty path and expect
    // -1, since pdfinfo gets no password here.
    QCOMPARE(pageCount(noLimit ? pdf : QString()), noLimit ? 2 : -1);
    // With noLimit set the PDF must come out unencrypted although a password was given, so there
    // are no parameters left to compare.
    if (noLimit) {
        QCOMPARE(requiresPassword(pdf), 2);
        return;
    }
    const QJsonObject parameters = encryption(pdf, S("Geheim")).value(S("parameters")).toObject();
    // Revision 3 is expected for both key lengths, 40 bit included.
    QCOMPARE(parameters.value(S("R")).toInt(), 3);
    QCOMPARE(parameters.value(S("bits")).toInt(), keyLength.toInt());
    QCOMPARE(parameters.value(S("P")).toInt(), permissions);
    // The flag decides whether the password is needed for opening. Without it the file is still
    // encrypted, and "Geheim" is accepted as well as an empty password.
    QCOMPARE(requiresPassword(pdf), encrypt ? 0 : 3);
    QVERIFY(opensWith(pdf, S("Geheim")));
    QCOMPARE(opensWith(pdf, QString()), !encrypt); // the document does not open without it
    if (encrypt)
        QVERIFY(!opensWith(pdf, S("wrong")));
}

void tst_GsIntegration::passwordsWithSpecialCharactersOpenTheDocument() {
    // Characters that could end, split or escape an argument on the way to Ghostscript. The last
    // entry mixes them and has a blank at both ends.
    const char* passwords[] = {"zwei Worte", "an\"fuehrung", "back\\slash", "raute#",
                               "pro%zent",   "gleich=heit",  "Übergröße",   " \"a\\b #%= ö\" "};
    for (const char* password : passwords) {
        QTemporaryDir dest;
        RecordingReport report;
        QVERIFY2(TGsConversion(report).ConvertFile(TGsJob{GsDir, FSample, dest.path(), S("printer"),
                                                          S("128"), SecretOf(S(password)), -4,
                                                          false, true}),
                 password);
        const QString pdf = dest.filePath(S("sample.pdf"));
        QCOMPARE(requiresPassword(pdf), 0);
        QVERIFY2(opensWith(pdf, S(password)), password);
        // Without its last character the password must fail. If "raute#" were cut at the "#", for
        // example, "raute" would open the file.
        QVERIFY2(!opensWith(pdf, S(password).chopped(1)), password);
    }
}

void tst_GsIntegration::reportsAMissingDestinationFolder() {
    const QString dest = FWork.filePath(S("missing"));
    RecordingReport report;
    QVERIFY(!TGsConversion(report).ConvertFile(
        TGsJob{GsDir, FSample, dest, S("printer"), S("128"), nullptr, -4, false, false}));
    // Two messages are expected: one naming the PDF that could not be written, then the general
    // one for the source file.
    QCOMPARE(report.errors.size(), 2);
    QVERIFY(report.errors[0].contains(dest + S("/sample.pdf")));
    QCOMPARE(report.errors[1], FileErrorText(FSample));
    // The conversion must not create the missing folder itself.
    QVERIFY(!QFileInfo::exists(dest));
}

void tst_GsIntegration::failedConversionKeepsAnExistingPdf() {
    QTemporaryDir dir;
    QFile bad(dir.filePath(S("bad.ps")));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // Valid text first, then the unknown name foo, so Ghostscript fails only after it has begun to
    // work.
    bad.write("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (x) show\nfoo\n");
    bad.close();
    QFile old(dir.filePath(S("bad.pdf")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();

    RecordingReport report;
    QVERIFY(!TGsConversion(report).ConvertFile(TGsJob{
        GsDir, bad.fileName(), dir.path(), S("printer"), S("128"), nullptr, -4, false, false}));
    // Ghostscript's own error and the line with its exit status arrive as one message, hence the
    // checks of its start and its end.
    QCOMPARE(report.outputs.size(), 1);
    QVERIFY(report.outputs[0].startsWith(S("Error: /undefined in foo")));
    QVERIFY(report.outputs[0].endsWith(S("Ghostscript endete mit dem Exit-Status 1.")));
    QCOMPARE(report.errors, QStringList{FileErrorText(bad.fileName())});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("OLD"));
    // Only the source and the old PDF may remain; a leftover temporary output would show up here.
    QCOMPARE(entries(dir.path()), (QStringList{S("bad.pdf"), S("bad.ps")}));
}

// Processes that hold Path open.
QStringList holdersOf(const QString& path) {
    QStringList holders;
    // Process folders in /proc are those whose names begin with a digit.
    const QStringList pids = QDir(S("/proc")).entryList({S("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        const QString fds = S("/proc/") + pid + S("/fd");
        // The entries are links, many of them to pipes or sockets, which QDir lists only with the
        // System flag. Folders of processes that may not be read give no entries.
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::Files))
            if (QFile::symLinkTarget(fds + u'/' + fd) == path)
                holders << pid;
    }
    return holders;
}

void tst_GsIntegration::timeLimitStopsALoopAndKeepsAnExistingPdf() {
    QTemporaryDir dir;
    QFile loop(dir.filePath(S("loop.ps")));
    QVERIFY(loop.open(QIODevice::WriteOnly));
    // A page Ghostscript begins to write, then a loop without end.
    loop.write("%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (x) show showpage\n"
               "{} loop\n");
    loop.close();
    QFile old(dir.filePath(S("loop.pdf")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("OLD");
    old.close();
    // Taken once dir exists, because dir lies in the temporary folder itself. The comparison at
    // the end needs that folder to be left alone by other programs meanwhile.
    const QStringList tempBefore = entries(QDir::tempPath());

    RecordingReport report;
    QElapsedTimer clock;
    clock.start();
    QVERIFY(
        !TGsConversion(report).ConvertFile(TGsJob{GsDir, loop.fileName(), dir.path(), S("printer"),
                                                  S("128"), nullptr, -4, false, false, 1000}));
    // Far above the limit of 1000 ms, so a slow machine passes while an endless loop does not.
    QVERIFY2(clock.elapsed() < 30000, "the limit did not stop Ghostscript");
    QCOMPARE(report.outputs,
             QStringList{S(
                 "Ghostscript hat die Zeitgrenze von 1 Sekunde überschritten und wurde beendet.")});
    QCOMPARE(report.errors, QStringList{FileErrorText(loop.fileName())});
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("OLD"));
    // No temporary PDF, no scratch file of Ghostscript, no Ghostscript left.
    QCOMPARE(entries(dir.path()), (QStringList{S("loop.pdf"), S("loop.ps")}));
    QCOMPARE(entries(QDir::tempPath()), tempBefore);
    // A Ghostscript still running would keep its input open, so an empty list means the process
    // has ended.
    QCOMPARE(holdersOf(loop.fileName()), QStringList());
}

QTEST_MAIN(tst_GsIntegration)
#include "tst_GsIntegration.moc"
