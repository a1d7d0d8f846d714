// What velmora-cli tells besides the German lines, end to end with the real
// Ghostscript: --report json checked line by line by Python's json and
// against pdfinfo and the files' sizes, --files-from with names that hold
// blanks and line breaks, two sources that would write one PDF, and the
// progress line under a pseudo-terminal and away from one.
#include "cli/CliProgress.h"
#include "cli/CliReport.h"
#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace velmora::test;

namespace {

// Every line of standard input must be strict UTF-8 and one JSON object with
// a "type"; a file object has exactly the documented keys, and its _b64
// fields decode.
const char* const JsonCheck = R"(
import base64, json, sys
keys = {'type', 'source', 'target', 'result', 'pages', 'bytes', 'seconds', 'error', 'output'}
n = 0
for raw in sys.stdin.buffer.read().split(b'\n')[:-1]:
    o = json.loads(raw.decode('utf-8'))
    assert isinstance(o, dict) and o['type'] in ('file', 'summary'), raw
    if o['type'] == 'file':
        extra = set(o) - keys
        assert extra <= {'source_b64', 'target_b64'} and keys <= set(o), raw
        for k in extra:
            base64.b64decode(o[k], validate=True)
        assert isinstance(o['seconds'], (int, float)) and o['seconds'] >= 0, raw
    n += 1
print(n)
)";

// Runs the command with standard output and standard error on a
// pseudo-terminal, or standard error into the file named first when that is
// not empty, and prints what the terminal got.
const char* const OnTerminal = R"(
import os, pty, subprocess, sys
master, slave = pty.openpty()
err = open(sys.argv[1], 'wb') if sys.argv[1] else slave
p = subprocess.Popen(sys.argv[2:], stdin=subprocess.DEVNULL, stdout=slave, stderr=err)
os.close(slave)
got = b''
while True:
    try:
        d = os.read(master, 65536)
    except OSError:
        break
    if not d:
        break
    got += d
sys.stdout.buffer.write(got)
sys.exit(p.wait())
)";

ProgramRun python(const char* Script, const QStringList& Args, const QByteArray& Input = {}) {
    ProgramOptions Options;
    Options.input = Input;
    return runProgram(QStringLiteral("python3"),
                      QStringList{QStringLiteral("-c"), QString::fromUtf8(Script)} << Args,
                      Options);
}

QList<QJsonObject> jsonLines(const QByteArray& Out) {
    QList<QJsonObject> Objects;
    for (const QByteArray& Line : Out.split('\n')) {
        if (Line.isEmpty())
            continue;
        QJsonParseError Error;
        const QJsonDocument Doc = QJsonDocument::fromJson(Line, &Error);
        EXPECT_TRUE(Doc.isObject())
            << Error.errorString().toStdString() << ": " << Line.constData();
        Objects << Doc.object();
    }
    return Objects;
}

// A path of a record by its bytes: _b64 when there, else the text.
QByteArray recordPath(const QJsonObject& O, const QString& Key) {
    if (O.contains(Key + QStringLiteral("_b64")))
        return QByteArray::fromBase64(O[Key + QStringLiteral("_b64")].toString().toLatin1());
    return O[Key].toString().toUtf8();
}

int pdfPages(const QString& Pdf) {
    const QString Info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), {Pdf}));
    const auto M =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(Info);
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

QByteArray onePage(const QByteArray& Text) {
    return "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (" + Text +
           ") show\nshowpage\n";
}

class CliReport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override { ASSERT_TRUE(Tmp.isValid()); }
    // QTemporaryDir cannot remove a name that is not UTF-8; rm takes bytes.
    void TearDown() override { runTool(QStringLiteral("rm"), {QStringLiteral("-rf"), Tmp.path()}); }

    QString path(const QString& Name) const { return Tmp.filePath(Name); }
    QString folder(const QString& Name) const {
        QDir(Tmp.path()).mkpath(Name);
        return path(Name);
    }
    // The file's bytes under a name every tool takes.
    QString plainCopy(const QByteArray& Pdf) const {
        const QString Copy = path(QStringLiteral("check.pdf"));
        writeFileBytes(Copy, readFileBytes(DecodePath(Pdf)));
        return Copy;
    }
    ProgramRun cli(const QStringList& Args, const QByteArray& Input = {}) const {
        ProgramOptions Options;
        Options.workDir = Tmp.path();
        Options.input = Input;
        return runProgram(cliProgram(), Args, Options);
    }

    QTemporaryDir Tmp;
};

TEST_F(CliReport, JsonLinesTellEachFileAsPdfinfoAndTheFileSizeDo) {
    const QString Src = folder(QStringLiteral("src"));
    std::vector<CorpusFile> Files = corpus(); // groff documents, a broken file, a name not UTF-8
    // Names that JSON must escape: quote, backslash, tab, a control
    // character, a line break, a character outside the BMP.
    for (const QByteArray& Name :
         {QByteArray("quote\"back\\slash.ps"), QByteArray("tab\tctl\x01.ps"),
          QByteArray("zeile\nneu.ps"), QByteArray("emoji \xF0\x9F\x98\x80.ps")})
        Files.push_back({Name, groff(".PP\nEin Name mit Zeichen, die JSON schützt.\n")});
    for (const CorpusFile& F : Files)
        ASSERT_TRUE(writeFileBytes(Src + u'/' + DecodePath(F.name), F.content));

    const QString Dest = folder(QStringLiteral("json")), TextDest = folder(QStringLiteral("text"));
    const ProgramRun Json =
        cli({QStringLiteral("-s"), Src, QStringLiteral("-d"), Dest, QStringLiteral("-j4"),
             QStringLiteral("--report"), QStringLiteral("json"), QStringLiteral("*")});
    const ProgramRun Text = cli({QStringLiteral("-s"), Src, QStringLiteral("-d"), TextDest,
                                 QStringLiteral("-j4"), QStringLiteral("*")});
    EXPECT_EQ(Json.exitCode, 1); // the broken file fails
    EXPECT_EQ(Text.exitCode, 1);

    // Python's json takes every line as it comes.
    const ProgramRun Checked = python(JsonCheck, {}, Json.out);
    EXPECT_EQ(Checked.exitCode, 0) << Checked.err.constData();
    EXPECT_EQ(Checked.out.trimmed(), QByteArray::number(qsizetype(Files.size()) + 1));

    // The same files in the same order as the text run's "Datei: " lines.
    const QList<QJsonObject> Records = jsonLines(Json.out);
    ASSERT_EQ(Records.size(), qsizetype(Files.size()) + 1) << Json.out.constData();
    QStringList Listed, FromJson;
    for (const QString& Line : Text.outLines())
        if (Line.startsWith(QStringLiteral("Datei: ")))
            Listed << Line;
    int Converted = 0;
    for (qsizetype I = 0; I + 1 < Records.size(); ++I) {
        const QJsonObject& R = Records[I];
        const QByteArray Source = recordPath(R, QStringLiteral("source"));
        const QByteArray Target = recordPath(R, QStringLiteral("target"));
        SCOPED_TRACE(Source.toStdString());
        FromJson << QStringLiteral("Datei: ") + ShowablePath(DecodePath(Source));
        EXPECT_EQ(R[QStringLiteral("type")].toString(), QStringLiteral("file"));
        EXPECT_EQ(R.contains(QStringLiteral("source_b64")), Source.contains('\xff'));
        if (R.contains(QStringLiteral("source_b64"))) {
            EXPECT_TRUE(
                R[QStringLiteral("source")].toString().contains(QChar::ReplacementCharacter));
        }
        const QString Stem = QFileInfo(DecodePath(Source)).completeBaseName();
        EXPECT_EQ(DecodePath(Target), Dest + u'/' + Stem + QStringLiteral(".pdf"));
        if (R[QStringLiteral("result")].toString() == QStringLiteral("converted")) {
            ++Converted;
            EXPECT_TRUE(R[QStringLiteral("error")].isNull());
            EXPECT_EQ(R[QStringLiteral("bytes")].toInteger(),
                      readFileBytes(DecodePath(Target)).size());
            EXPECT_EQ(R[QStringLiteral("pages")].toInt(), pdfPages(plainCopy(Target)));
            EXPECT_GT(R[QStringLiteral("pages")].toInt(), 0);
        } else {
            EXPECT_EQ(R[QStringLiteral("result")].toString(), QStringLiteral("failed"));
            EXPECT_TRUE(R[QStringLiteral("pages")].isNull() && R[QStringLiteral("bytes")].isNull());
            EXPECT_TRUE(R[QStringLiteral("error")].toString().contains(
                QStringLiteral("konnte nicht in PDF konvertiert werden!")));
        }
    }
    EXPECT_EQ(FromJson, Listed);
    // The groff documents of one to four pages are among the converted.
    EXPECT_GE(Converted, 8);
    const QJsonObject Summary = Records.back();
    EXPECT_EQ(Summary[QStringLiteral("type")].toString(), QStringLiteral("summary"));
    EXPECT_EQ(Summary[QStringLiteral("matched")].toInt(), int(Files.size()));
    EXPECT_EQ(Summary[QStringLiteral("converted")].toInt(), Converted);
    EXPECT_EQ(Summary[QStringLiteral("failed")].toInt(), int(Files.size()) - Converted);
    EXPECT_EQ(Summary[QStringLiteral("exit")].toInt(), Json.exitCode);

    // Standard error is the text run's.
    EXPECT_EQ(Json.err, Text.err);
    EXPECT_TRUE(Json.err.contains("kaputt.ps konnte nicht in PDF konvertiert werden!"));
}

// What a document prints reaches standard error, and a terminal with it: an
// OSC title, a screen clear, a carriage return and a fake final status must
// arrive as visible text, as must the ESC and C1 control in the file's
// name. JSON keeps the text as Ghostscript printed it, escaped.
TEST_F(CliReport, GhostscriptTextAndNamesCannotDriveTheTerminal) {
    const QString Src = folder(QStringLiteral("src"));
    const QByteArray Name = "rot\x1b[31m\xc2\x9b.ps";
    const QByteArray Printed =
        "\\033]0;pwned\\007\\033[2J\\033[H\\r\\b\\1771 Datei konvertiert!\\n\\tEnde\\n";
    ASSERT_TRUE(writeFileBytes(Src + u'/' + DecodePath(Name),
                               "%!PS\n(" + Printed + ") print\n" + onePage("Seite").mid(5)));
    // Every control character but line break and tab, and the C1 controls
    // (U+0080..U+009F in UTF-8).
    const auto raw = [](const QByteArray& Bytes) {
        static const QRegularExpression Controls(
            QStringLiteral("[\\x00-\\x08\\x0b-\\x1f\\x7f-\\x9f]"));
        return QString::fromUtf8(Bytes).contains(Controls);
    };
    const QStringList Args{QStringLiteral("-s"), Src, QStringLiteral("-d"),
                           folder(QStringLiteral("pdf")), QStringLiteral("*")};
    const ProgramRun Text = cli(Args);
    EXPECT_EQ(Text.exitCode, 1) << Text.err.constData(); // Ghostscript had something to say
    EXPECT_FALSE(raw(Text.out)) << Text.out.toHex().constData();
    EXPECT_FALSE(raw(Text.err)) << Text.err.toHex().constData();
    // The lone carriage return is dropped, as from every message.
    EXPECT_TRUE(Text.err.contains(
        "\\x1b]0;pwned\\x07\\x1b[2J\\x1b[H\\x08\\x7f1 Datei konvertiert!\n\tEnde"))
        << Text.err.constData();
    EXPECT_TRUE(Text.out.contains("Datei: ") && Text.out.contains("rot\\x1b[31m\\u009b.ps"))
        << Text.out.constData();

    const ProgramRun Json =
        cli(QStringList{QStringLiteral("--report"), QStringLiteral("json")} << Args);
    EXPECT_EQ(Json.exitCode, 1);
    EXPECT_FALSE(raw(Json.out)) << Json.out.toHex().constData();
    EXPECT_FALSE(raw(Json.err)) << Json.err.toHex().constData();
    const ProgramRun Checked = python(JsonCheck, {}, Json.out);
    EXPECT_EQ(Checked.exitCode, 0) << Checked.err.constData();
    const QList<QJsonObject> Records = jsonLines(Json.out);
    ASSERT_EQ(Records.size(), 2) << Json.out.constData();
    EXPECT_EQ(Records[0][QStringLiteral("source")].toString(),
              Src + u'/' + QString::fromUtf8(Name));
    EXPECT_TRUE(Records[0][QStringLiteral("output")].toString().contains(
        QStringLiteral("\x1b]0;pwned\x07\x1b[2J\x1b[H")))
        << Json.out.constData();
}

TEST_F(CliReport, FilesFromAListWithBlanksLineBreaksAndThingsThatAreNoFiles) {
    const QList<QByteArray> Names{"mit Leer zeichen.ps", "zeile\numbruch.ps", "odd\xfe.ps",
                                  "sub dir/  zwei  .ps"};
    folder(QStringLiteral("sub dir"));
    for (const QByteArray& Name : Names)
        ASSERT_TRUE(writeFileBytes(path(DecodePath(Name)), onePage("x")));
    ASSERT_EQ(::mkfifo(EncodePath(path(QStringLiteral("fifo.ps"))).constData(), 0600), 0);
    folder(QStringLiteral("out"));

    // Relative to the current folder, NUL-separated, empty entries skipped;
    // a FIFO, a folder and a missing file fail each with their reason.
    QByteArray List;
    for (const QByteArray& Name : Names)
        List += Name + QByteArray(1, '\0') + QByteArray(1, '\0');
    List += QByteArray("fifo.ps\0sub dir\0fehlt.ps\0", 25);
    ASSERT_TRUE(writeFileBytes(path(QStringLiteral("liste")), List));
    const ProgramRun FromFile =
        cli({QStringLiteral("--files-from"), QStringLiteral("liste"), QStringLiteral("-0"),
             QStringLiteral("-d"), QStringLiteral("out")});
    EXPECT_EQ(FromFile.exitCode, 1);
    QStringList Expected;
    const QList<QByteArray> Listed = QList<QByteArray>(Names) << "fifo.ps"
                                                              << "sub dir"
                                                              << "fehlt.ps";
    for (const QByteArray& Name : Listed)
        Expected << QStringLiteral("Datei: ") + ShowablePath(DecodePath(Name));
    Expected << QStringLiteral("4 Dateien konvertiert!");
    EXPECT_EQ(FromFile.outLines(), Expected);
    for (const QByteArray& Name :
         {QByteArray("mit Leer zeichen.pdf"), QByteArray("zeile\numbruch.pdf"),
          QByteArray("odd\xfe.pdf"), QByteArray("  zwei  .pdf")})
        EXPECT_EQ(pdfPages(plainCopy(EncodePath(path(QStringLiteral("out/"))) + Name)), 1)
            << Name.constData();
    const QString Err = QString::fromUtf8(FromFile.err);
    EXPECT_EQ(Err.count(QStringLiteral("Es ist keine gewöhnliche Datei.")), 2) << Err.toStdString();
    EXPECT_TRUE(
        Err.contains(QStringLiteral("Datei: fehlt.ps konnte nicht in PDF konvertiert werden!")));
    for (const char* None : {"out/fifo.pdf", "out/sub dir.pdf", "out/fehlt.pdf"})
        EXPECT_FALSE(QFileInfo::exists(path(QString::fromUtf8(None)))) << None;

    // One per line from standard input, in JSON.
    const ProgramRun FromStdin = cli({QStringLiteral("--files-from=-"), QStringLiteral("-d"),
                                      QStringLiteral("out"), QStringLiteral("--report=json")},
                                     "mit Leer zeichen.ps\n\nsub dir/  zwei  .ps\n");
    EXPECT_EQ(FromStdin.exitCode, 0) << FromStdin.err.constData();
    const QList<QJsonObject> Records = jsonLines(FromStdin.out);
    ASSERT_EQ(Records.size(), 3);
    EXPECT_EQ(Records[1][QStringLiteral("source")].toString(),
              QStringLiteral("sub dir/  zwei  .ps"));
    EXPECT_EQ(Records[1][QStringLiteral("target")].toString(),
              path(QStringLiteral("out/  zwei  .pdf")));
    EXPECT_EQ(Records[2][QStringLiteral("converted")].toInt(), 2);

    // An empty list matches nothing.
    EXPECT_EQ(cli({QStringLiteral("--files-from"), QStringLiteral("-")}, "\n\n").exitCode, 4);
}

TEST_F(CliReport, TwoSourcesNeverWriteOnePdf) {
    for (const char* Dir : {"a", "b", "out"})
        folder(QString::fromLatin1(Dir));
    ASSERT_TRUE(writeFileBytes(path(QStringLiteral("a/x.ps")), onePage("aus a")));
    ASSERT_TRUE(writeFileBytes(path(QStringLiteral("b/x.ps")), onePage("aus b")));
    ASSERT_TRUE(writeFileBytes(path(QStringLiteral("a/x.eps")), onePage("eps aus a")));
    const QString Refused = QStringLiteral(
        " hat denselben Namen wie eine frühere Datei dieses Laufs; die PDF-Datei wird nicht "
        "überschrieben.");
    const QString A = path(QStringLiteral("a")), Out = path(QStringLiteral("out"));
    const struct {
        QStringList Args;
        QByteArray Input; // the file list on standard input
        int Exit;
        QString Final;
        QString RefusedFile; // empty: none refused
        const char* Pdf;     // the PDF, which shows "aus a"
    } Cases[] = {
        // Another source for out/x.pdf, from a list and from patterns.
        {{"--files-from", "-", "-d", "out"},
         "a/x.ps\nb/x.ps\n",
         1,
         "1 Datei konvertiert!",
         "b/x.ps",
         "out/x.pdf"},
        {{"-s", Tmp.path(), "-d", "out", "-j1", "a/x.ps", "b/x.ps"},
         {},
         1,
         "1 Datei konvertiert!",
         path(QStringLiteral("b/x.ps")),
         "out/x.pdf"},
        // x.ps and x.eps beside each other make the same x.pdf.
        {{"-s", A, "-j3", "x.ps;x.eps"},
         {},
         1,
         "1 Datei konvertiert!",
         A + QStringLiteral("/x.eps"),
         "a/x.pdf"},
        // The same source twice, however spelt, is converted twice, as ever.
        {{"-s", A, "-d", Out, "x.ps", "x.ps", "../a/x.ps"},
         {},
         0,
         "3 Dateien konvertiert!",
         {},
         "out/x.pdf"},
        {{"--files-from", "-", "-d", "out"},
         "a/x.ps\n./a/x.ps\n",
         0,
         "2 Dateien konvertiert!",
         {},
         "out/x.pdf"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Args.join(u' ').toStdString());
        QDir(Out).removeRecursively();
        folder(QStringLiteral("out"));
        ::unlink(EncodePath(path(QStringLiteral("a/x.pdf"))).constData());
        const ProgramRun Run = cli(C.Args, C.Input);
        EXPECT_EQ(Run.exitCode, C.Exit) << Run.err.constData();
        ASSERT_FALSE(Run.outLines().isEmpty());
        EXPECT_EQ(Run.outLines().back(), C.Final);
        EXPECT_TRUE(runTool(QStringLiteral("pdftotext"),
                            {path(QString::fromUtf8(C.Pdf)), QStringLiteral("-")})
                        .contains("aus a"));
        const QString Err = QString::fromUtf8(Run.err);
        if (C.RefusedFile.isEmpty()) {
            EXPECT_TRUE(Err.isEmpty()) << Err.toStdString();
            continue;
        }
        EXPECT_EQ(Err, QStringLiteral("Datei: ") + C.RefusedFile + Refused + u'\n');
    }
}

TEST(CliProgressLine, RedrawsAtMostTenTimesASecondAndClearsBeforeEveryLine) {
    QStringList Written; // "out:", "err:", "tty:" and the text
    TCliStreams Streams{[&](const QString& L) { Written << QStringLiteral("out:") + L; },
                        [&](const QString& L) { Written << QStringLiteral("err:") + L; },
                        [&](const QString& L) { Written << QStringLiteral("tty:") + L; }, true};
    {
        qint64 NowMs = 0;
        TCliProgress Progress(Streams, true, 50, [&] { return NowMs; });
        Progress.Update(0, 0);
        Progress.Update(1, 0); // too soon after the first
        Progress.Streams().Out(QStringLiteral("Datei: a.ps"));
        Progress.Streams().Err(QStringLiteral("kaputt"));
        NowMs = TCliProgress::MinRedrawMs - 1;
        Progress.Update(1, 1); // still too soon
        NowMs = TCliProgress::MinRedrawMs;
        Progress.Update(2, 1);
    }
    ASSERT_EQ(Written.size(), 6) << Written.join(u'|').toStdString();
    EXPECT_EQ(Written[0],
              QStringLiteral("tty:\r0/50 Dateien, 0 fehlgeschlagen, 0:00 vergangen\x1b[K"));
    EXPECT_EQ(Written[1], QStringLiteral("tty:\r\x1b[K"));
    EXPECT_EQ(Written[2], QStringLiteral("out:Datei: a.ps"));
    EXPECT_EQ(Written[3], QStringLiteral("err:kaputt"));
    EXPECT_TRUE(Written[4].startsWith(QStringLiteral("tty:\r2/50 Dateien, 1 fehlgeschlagen, 0:00 "
                                                     "vergangen, noch etwa 0:")));
    EXPECT_EQ(Written[5], QStringLiteral("tty:\r\x1b[K")); // cleared as it goes

    // Never wider than the terminal, which would wrap it.
    Written.clear();
    Streams.Columns = [] { return 11; };
    {
        TCliProgress Progress(Streams, true, 50);
        Progress.Update(3, 0);
    }
    EXPECT_EQ(Written.first(), QStringLiteral("tty:\r3/50 Datei\x1b[K"));
    Streams.Columns = nullptr;

    // Not a terminal, or asked not to: nothing but the lines.
    for (bool Terminal : {false, true}) {
        Written.clear();
        Streams.Terminal = Terminal;
        TCliProgress Progress(Streams, !Terminal, 50);
        Progress.Update(0, 0);
        Progress.Streams().Out(QStringLiteral("x"));
        EXPECT_EQ(Written, QStringList{QStringLiteral("out:x")});
    }

    EXPECT_EQ(ProgressText(12, 50, 1, 7000),
              QStringLiteral("12/50 Dateien, 1 fehlgeschlagen, 0:07 vergangen, noch etwa 0:22"));
    EXPECT_EQ(ClockText(3723000), QStringLiteral("1:02:03"));
    EXPECT_EQ(ClockText(754999), QStringLiteral("12:34"));
}

TEST_F(CliReport, ProgressLineOnATerminalOnly) {
    const QString Src = folder(QStringLiteral("viele"));
    for (int I = 0; I < 50; ++I)
        ASSERT_TRUE(writeFileBytes(Src + QStringLiteral("/f%1.ps").arg(I, 2, 10, QLatin1Char('0')),
                                   onePage("Seite " + QByteArray::number(I))));
    const QString Out = folder(QStringLiteral("pdf"));
    // A Ghostscript child per file, so that the run lasts long enough for
    // several redraws.
    const QStringList Cli{cliProgram(),
                          QStringLiteral("-s"),
                          Src,
                          QStringLiteral("-d"),
                          Out,
                          QStringLiteral("-j2"),
                          QStringLiteral("--engine=process")};

    QElapsedTimer Clock;
    Clock.start();
    const ProgramRun Tty = python(OnTerminal, QStringList{QString()} << Cli);
    const qint64 Ms = Clock.elapsed();
    ASSERT_EQ(Tty.exitCode, 0) << Tty.out.constData();
    const QString Screen = QString::fromUtf8(Tty.out);
    const QRegularExpression Line(
        QStringLiteral("\r(\\d+)/50 Dateien, (\\d+) fehlgeschlagen, \\d+:\\d\\d vergangen(, noch "
                       "etwa \\d+:\\d\\d)?\x1b\\[K"));
    int Draws = 0, Estimates = 0;
    for (auto It = Line.globalMatch(Screen); It.hasNext();) {
        const auto M = It.next();
        ++Draws;
        Estimates += M.hasCaptured(3);
        EXPECT_EQ(M.captured(2), QStringLiteral("0"));
    }
    EXPECT_GE(Draws, 1);
    EXPECT_GE(Estimates, 1);
    EXPECT_LE(Draws, Ms / 100 + 2) << "redrawn more than ten times a second";
    // Cleared for good before the final status, which ends the output.
    const QString Tail = Screen.mid(Screen.lastIndexOf(QStringLiteral("\r\x1b[K")));
    EXPECT_FALSE(Tail.contains(QStringLiteral("fehlgeschlagen"))) << Tail.toStdString();
    const QString Final = QStringLiteral("50 Dateien konvertiert!\r\n");
    ASSERT_TRUE(Screen.endsWith(Final)) << Tail.toStdString();
    const QString Before = Screen.chopped(Final.size());
    EXPECT_TRUE(Before.endsWith(QStringLiteral("\r\n")) ||
                Before.endsWith(QStringLiteral("\r\x1b[K")))
        << Tail.toStdString();
    // A "Datei: " line never shares its line with progress text.
    for (const QString& Row : Screen.split(QStringLiteral("\r\n")))
        if (Row.contains(QStringLiteral("Datei: "))) {
            EXPECT_TRUE(Row.startsWith(QStringLiteral("Datei: ")) ||
                        Row.contains(QStringLiteral("\r\x1b[KDatei: ")))
                << Row.toStdString();
        }

    // Standard error in a file (standard output still on the terminal), or
    // quiet on the terminal: not one carriage return from the program.
    const QString ErrFile = path(QStringLiteral("stderr"));
    const ProgramRun ToFile = python(OnTerminal, QStringList{ErrFile} << Cli);
    EXPECT_EQ(ToFile.exitCode, 0);
    EXPECT_TRUE(QFileInfo::exists(ErrFile));
    EXPECT_EQ(readFileBytes(ErrFile), QByteArray());
    EXPECT_FALSE(ToFile.out.contains("Dateien,"));
    const ProgramRun Quiet =
        python(OnTerminal, QStringList{QString()} << Cli << QStringLiteral("-q"));
    EXPECT_EQ(Quiet.out, QByteArray("50 Dateien konvertiert!\r\n"));
}

} // namespace
