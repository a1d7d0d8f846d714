// velmora-cli --watch with the real Ghostscript on a folder in the build
// tree: files written slowly, moved in, written again, or broken each
// convert once per version; the program's own PDFs are never taken up, not
// even when they land in the watched folder under a source's name; a stop by
// SIGTERM in the middle of a conversion leaves nothing behind; a folder that
// goes away ends the watch. The watch runs at a quicker pace than its
// default; all waits are for events, generous, and nothing is timed: that
// the watch does not take a file up is shown by a later file that it does.
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PsCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

// The watch's listing interval; its quiet window is half of it.
constexpr const char* kPollMs = "400";

QByteArray document(int Pages) {
    QByteArray Roff = ".pl 10c\n";
    for (int P = 1; P <= Pages; ++P)
        Roff += "Seite " + QByteArray::number(P) + ".\n" + (P < Pages ? ".bp\n" : "");
    return groff(Roff);
}

// Asked again and again while a PDF is still missing or a source is still
// PostScript, so pdfinfo's complaints are dropped.
int pdfPages(const QString& Pdf) {
    QProcess Tool;
    Tool.setStandardErrorFile(QProcess::nullDevice());
    Tool.start(QStringLiteral("pdfinfo"), {Pdf});
    if (!Tool.waitForFinished(60000))
        return -1;
    const QString Info = QString::fromUtf8(Tool.readAllStandardOutput());
    const auto M =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(Info);
    return M.hasMatch() ? M.captured(1).toInt() : -1;
}

QStringList entries(const QString& Dir) {
    QStringList Names =
        QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    Names.sort();
    return Names;
}

// A running velmora-cli --watch and what it has written so far.
class Watch : public RunningProgram {
public:
    explicit Watch(const QStringList& Args, const QString& TmpDir = QString())
        : RunningProgram(cliProgram(), QStringList{QStringLiteral("--watch")} + Args,
                         environment(TmpDir)) {}

    // Puts a marker into Src (a second name of a PostScript file, which is
    // complete only after the quiet window) and waits for its PDF in Dest.
    // Whatever the watch would still take up of the files before it (one
    // there at the start, a PDF of its own, one still open for writing) is
    // found complete no later than the marker, so its line comes before the
    // marker's, whose name sorts last. The marker and its PDF go again.
    bool mark(const QString& Src, const QString& Dest = QString()) {
        const QString Name = QStringLiteral("~marke%1").arg(++FMarkers);
        const QString Target = QDir(Src).absoluteFilePath(QStringLiteral("../%1.ps").arg(Name));
        const QString Marker = Src + u'/' + Name + QStringLiteral(".ps");
        const QString Pdf = (Dest.isEmpty() ? Src : Dest) + u'/' + Name + QStringLiteral(".pdf");
        if (!writeFileBytes(Target, groff(".pl 10c\nMarke.\n")) || !QFile::link(Target, Marker))
            return false;
        const bool Came = waitFor([&] { return started(Marker) == 1 && pdfPages(Pdf) == 1; });
        return QFile::remove(Marker) && QFile::remove(Target) && QFile::remove(Pdf) && Came;
    }
    int markers() const { return FMarkers; }
    // How often Path was handed to Ghostscript.
    int started(const QString& Path) const {
        return int(QString::fromUtf8(out()).split(u'\n').count(QStringLiteral("Datei: ") + Path));
    }
    int errors(const QString& Path) const {
        return int(QString::fromUtf8(err()).count(QStringLiteral("Datei: ") + Path +
                                                  QStringLiteral(" konnte nicht")));
    }
    // Waits until no thread of the program has Signal pending any more: its
    // handler has run. False when the program ended meanwhile.
    bool signalTaken(int Signal) {
        const QString Status = QStringLiteral("/proc/%1/status").arg(pid());
        const quint64 Bit = quint64(1) << (Signal - 1);
        return waitFor([&] {
                   const QByteArray Text = readFileBytes(Status);
                   for (const QByteArray& Line : Text.split('\n'))
                       if ((Line.startsWith("SigPnd:") || Line.startsWith("ShdPnd:")) &&
                           (Line.mid(7).trimmed().toULongLong(nullptr, 16) & Bit))
                           return false;
                   return !Text.isEmpty();
               }) &&
               running();
    }
    int stop(int Signal = SIGTERM) { return RunningProgram::stop(Signal); }
    // Without the markers' lines (the final status counts them).
    QStringList outLines() const {
        QStringList Lines = QString::fromUtf8(out()).split(u'\n');
        Lines.removeAll(QString());
        Lines.removeIf([](const QString& L) { return L.contains(QStringLiteral("/~marke")); });
        return Lines;
    }

private:
    static QProcessEnvironment environment(const QString& TmpDir) {
        QProcessEnvironment Env = QProcessEnvironment::systemEnvironment();
        Env.insert(QStringLiteral("VELMORA_WATCH_POLL_MS"), QString::fromLatin1(kPollMs));
        if (!TmpDir.isEmpty())
            Env.insert(QStringLiteral("TMPDIR"), TmpDir);
        return Env;
    }
    int FMarkers = 0;
};

class CliWatch : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        Src = Dir.filePath(QStringLiteral("eingang"));
        ASSERT_TRUE(QDir().mkpath(Src));
    }
    QString src(const QString& Name) const { return Src + u'/' + Name; }

    QTemporaryDir Dir;
    QString Src;
};

TEST_F(CliWatch, EachFileConvertsOnceItIsCompleteAndAgainWhenItChanges) {
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("vorher.ps")), document(1)));
    Watch W({QStringLiteral("-s"), Src, QStringLiteral("-j2")});
    ASSERT_TRUE(W.waitFor([&] { return pdfPages(src(QStringLiteral("vorher.pdf"))) == 1; }))
        << W.log().toStdString();

    // Written in two halves with a pause between them longer than the quiet
    // window: a marker comes meanwhile.
    const QByteArray Slow = document(3);
    const int Fd = ::open(QFile::encodeName(src(QStringLiteral("langsam.ps"))).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(Fd, 0);
    const qsizetype Half = Slow.size() / 2;
    ASSERT_EQ(::write(Fd, Slow.constData(), size_t(Half)), Half);
    ASSERT_TRUE(W.mark(Src)) << W.log().toStdString();
    ASSERT_EQ(::write(Fd, Slow.constData() + Half, size_t(Slow.size() - Half)), Slow.size() - Half);
    ASSERT_EQ(::close(Fd), 0);
    // Not PostScript; and one made under a name no pattern matches, then
    // moved into place.
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("kaputt.ps")), "%!PS\nkein PostScript (\n"));
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral(".neu.tmp")), document(2)));
    ASSERT_TRUE(QFile::rename(src(QStringLiteral(".neu.tmp")), src(QStringLiteral("neu.ps"))));
    ASSERT_TRUE(W.waitFor([&] {
        return pdfPages(src(QStringLiteral("langsam.pdf"))) == 3 &&
               pdfPages(src(QStringLiteral("neu.pdf"))) == 2 &&
               W.errors(src(QStringLiteral("kaputt.ps"))) == 1;
    })) << W.log().toStdString();
    ASSERT_TRUE(W.mark(Src)) << W.log().toStdString();
    for (const char* Name : {"vorher.ps", "langsam.ps", "kaputt.ps", "neu.ps"})
        EXPECT_EQ(W.started(src(QString::fromLatin1(Name))), 1) << Name << "\n"
                                                                << W.log().toStdString();
    EXPECT_EQ(W.outLines().size(), 4) << W.log().toStdString();

    // Written again: converted again; the broken file too, once, and then
    // left alone however long it keeps failing.
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("vorher.ps")), document(2)));
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("kaputt.ps")), "%!PS\nimmer noch nicht (\n"));
    ASSERT_TRUE(W.waitFor([&] {
        return pdfPages(src(QStringLiteral("vorher.pdf"))) == 2 &&
               W.errors(src(QStringLiteral("kaputt.ps"))) == 2;
    })) << W.log().toStdString();
    ASSERT_TRUE(W.mark(Src)) << W.log().toStdString();
    EXPECT_EQ(W.started(src(QStringLiteral("vorher.ps"))), 2);
    EXPECT_EQ(W.started(src(QStringLiteral("kaputt.ps"))), 2);
    EXPECT_EQ(W.errors(src(QStringLiteral("kaputt.ps"))), 2);
    EXPECT_EQ(W.outLines().size(), 6) << W.log().toStdString();

    // The end: the totals, and 1 since a file failed.
    EXPECT_EQ(W.stop(SIGTERM), 1) << W.log().toStdString();
    EXPECT_EQ(W.outLines().last(), QStringLiteral("%1 Dateien konvertiert!").arg(4 + W.markers()));
    EXPECT_EQ(entries(Src), (QStringList{"kaputt.ps", "langsam.pdf", "langsam.ps", "neu.pdf",
                                         "neu.ps", "vorher.pdf", "vorher.ps"}));
}

// "*" with the PDFs going beside their sources: the PDFs are never sources,
// neither those the watch writes nor one that was there before. And a PDF
// that reaches the watched folder under a source's name, through a link at
// the PDF's name in another destination, is recognised as the watch's own
// output and not converted again and again.
TEST_F(CliWatch, OwnPdfsAreNeverTakenUp) {
    struct Case {
        const char* what;
        bool linkBack; // destination elsewhere, its PDF name a link to the source
    };
    for (const Case C : {Case{"beside", false}, Case{"link back", true}}) {
        SCOPED_TRACE(C.what);
        const QString Dest = Dir.filePath(QStringLiteral("ziel"));
        QDir(Src).removeRecursively();
        QDir(Dest).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(Src) && QDir().mkpath(Dest));
        ASSERT_TRUE(writeFileBytes(src(QStringLiteral("a.ps")), document(1)));
        QStringList Args{QStringLiteral("-s"), Src, QStringLiteral("*")};
        const QByteArray Old = fakePdf("von vorher");
        if (!C.linkBack) {
            ASSERT_TRUE(writeFileBytes(src(QStringLiteral("alt.pdf")), Old));
        } else {
            ASSERT_TRUE(QFile::link(src(QStringLiteral("a.ps")), Dest + QStringLiteral("/a.pdf")));
            Args << QStringLiteral("-d") << Dest;
        }
        Watch W(Args);
        const QString Pdf = C.linkBack ? src(QStringLiteral("a.ps")) : src(QStringLiteral("a.pdf"));
        ASSERT_TRUE(W.waitFor([&] { return pdfPages(Pdf) == 1; })) << W.log().toStdString();
        if (!C.linkBack) {
            ASSERT_TRUE(writeFileBytes(src(QStringLiteral("b.ps")), document(2)));
            ASSERT_TRUE(W.waitFor([&] { return pdfPages(src(QStringLiteral("b.pdf"))) == 2; }))
                << W.log().toStdString();
        }
        ASSERT_TRUE(W.mark(Src, C.linkBack ? Dest : QString())) << W.log().toStdString();
        EXPECT_EQ(W.started(src(QStringLiteral("a.ps"))), 1) << W.log().toStdString();
        EXPECT_EQ(W.stop(SIGTERM), 0) << W.log().toStdString();
        if (C.linkBack) {
            EXPECT_EQ(W.outLines(),
                      (QStringList{QStringLiteral("Datei: ") + src(QStringLiteral("a.ps")),
                                   QStringLiteral("2 Dateien konvertiert!")}))
                << "a.ps and the marker";
            EXPECT_EQ(entries(Src), QStringList{QStringLiteral("a.ps")});
        } else {
            EXPECT_EQ(W.started(src(QStringLiteral("b.ps"))), 1) << W.log().toStdString();
            EXPECT_EQ(W.outLines().size(), 3) << W.log().toStdString();
            EXPECT_EQ(entries(Src), (QStringList{"a.pdf", "a.ps", "alt.pdf", "b.pdf", "b.ps"}));
            EXPECT_EQ(readFileBytes(src(QStringLiteral("alt.pdf"))), Old);
            EXPECT_EQ(pdfPages(src(QStringLiteral("b.pdf"))), 2);
        }
    }
}

// The second file of a watch goes to the worker the first one started, and
// the worker ends with the watch, its private folder gone.
TEST_F(CliWatch, AWatchKeepsItsWorkerFromBatchToBatch) {
    RecordingGsDir Gs;
    Watch W({QStringLiteral("-g"), Gs.path(), QStringLiteral("-s"), Src, QStringLiteral("-j2")});
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("a.ps")), document(1)));
    ASSERT_TRUE(W.waitFor([&] { return pdfPages(src(QStringLiteral("a.pdf"))) == 1; }))
        << W.log().toStdString();
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("b.ps")), document(2)));
    ASSERT_TRUE(W.waitFor([&] { return pdfPages(src(QStringLiteral("b.pdf"))) == 2; }))
        << W.log().toStdString();
    EXPECT_EQ(Gs.starts().size(), 1);
    ASSERT_EQ(Gs.workers().size(), 1);
    EXPECT_EQ(::kill(pid_t(Gs.workers()[0][0].toInt()), 0), 0) << "the worker waits for more";
    EXPECT_EQ(W.stop(SIGTERM), 0) << W.log().toStdString();
    EXPECT_EQ(entries(Src), (QStringList{"a.pdf", "a.ps", "b.pdf", "b.ps"}));
}

// A stand-in for Ghostscript that writes Before to its output, notes its
// process in Log/pids, sleeps Seconds and then writes After (with none, the
// sleep is the process, so that stopping it stops the sleep).
QString sleepingGs(const QString& Log, const QByteArray& Before, int Seconds,
                   const QByteArray& After) {
    QString Script = QStringLiteral("for a in \"$@\"; do case \"$a\" in -sOutputFile=*) "
                                    "out=\"${a#-sOutputFile=}\";; esac; done\n"
                                    "printf '%s' '%1' > \"$out\"\n"
                                    "echo $$ >> '%2/pids'\n")
                         .arg(QString::fromLatin1(Before), Log);
    if (After.isEmpty())
        return Script + QStringLiteral("exec sleep %1\n").arg(Seconds);
    return Script + QStringLiteral("sleep %1\nprintf '%s' '%2' > \"$out\"\n")
                        .arg(QString::number(Seconds), QString::fromLatin1(After));
}

// SIGTERM while Ghostscript works: the conversion ends as it would, no other
// file starts, and the watch ends with the totals and success.
TEST_F(CliWatch, SigtermEndsTheWatchAfterTheRunningFile) {
    const QString Log = Dir.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(Log));
    FakeGsDir Gs(sleepingGs(Log, "", 2, fakePdf("watched")));
    const QString Dest = Dir.filePath(QStringLiteral("ziel"));
    const QString Tmp = Dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(Dest) && QDir().mkpath(Tmp));
    Watch W({QStringLiteral("--engine=process"), QStringLiteral("-g"), Gs.path(),
             QStringLiteral("-s"), Src, QStringLiteral("-d"), Dest},
            Tmp);
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("erst.ps")), document(1)));
    ASSERT_TRUE(W.waitFor([&] {
        return readFileBytes(Log + QStringLiteral("/pids")).count('\n') == 1;
    })) << W.log().toStdString();
    W.signal(SIGTERM);
    // Arrives while the watch still converts: never taken up.
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("spaet.ps")), document(1)));
    EXPECT_EQ(W.waitForEnd(), 0) << W.log().toStdString();
    EXPECT_EQ(W.outLines(), (QStringList{QStringLiteral("Datei: ") + src(QStringLiteral("erst.ps")),
                                         QStringLiteral("1 Datei konvertiert!")}));
    EXPECT_EQ(readFileBytes(Dest + QStringLiteral("/erst.pdf")), fakePdf("watched"));
    EXPECT_EQ(entries(Dest), QStringList{QStringLiteral("erst.pdf")});
    EXPECT_TRUE(entries(Tmp).isEmpty()) << entries(Tmp).join(u' ').toStdString();
}

// A second SIGTERM while Ghostscript works: the conversion stops at once, no
// temporary file or private folder stays, the old PDF is as it was, and the
// stop is a success (a stopped file is no failed one).
TEST_F(CliWatch, SecondSigtermStopsTheRunningConversionCleanly) {
    const QString Log = Dir.filePath(QStringLiteral("log"));
    ASSERT_TRUE(QDir().mkpath(Log));
    FakeGsDir Gs(sleepingGs(Log, "%PDF-1.4 half written", 60, ""));
    const QString Dest = Dir.filePath(QStringLiteral("ziel"));
    const QString Tmp = Dir.filePath(QStringLiteral("tmp"));
    ASSERT_TRUE(QDir().mkpath(Dest) && QDir().mkpath(Tmp));
    ASSERT_TRUE(writeFileBytes(Dest + QStringLiteral("/gross.pdf"), "OLD"));
    Watch W(
        {QStringLiteral("-g"), Gs.path(), QStringLiteral("-s"), Src, QStringLiteral("-d"), Dest},
        Tmp);
    ASSERT_TRUE(writeFileBytes(src(QStringLiteral("gross.ps")), document(1)));
    ASSERT_TRUE(W.waitFor([&] {
        return readFileBytes(Log + QStringLiteral("/pids")).count('\n') == 1;
    })) << W.log().toStdString();

    W.signal(SIGTERM);
    EXPECT_TRUE(W.signalTaken(SIGTERM)) << "the first signal waits for the running file\n"
                                        << W.log().toStdString();
    const QByteArray Running = readFileBytes(Log + QStringLiteral("/pids")).trimmed();
    EXPECT_EQ(::kill(pid_t(Running.toInt()), 0), 0) << "Ghostscript stopped by the first signal";
    EXPECT_EQ(W.stop(SIGTERM), 0) << W.log().toStdString();
    EXPECT_EQ(W.outLines(),
              (QStringList{QStringLiteral("Datei: ") + src(QStringLiteral("gross.ps")),
                           QStringLiteral("Keine Datei konvertiert!")}));
    const QByteArray Pid = readFileBytes(Log + QStringLiteral("/pids")).trimmed();
    EXPECT_NE(::kill(pid_t(Pid.toInt()), 0), 0) << "Ghostscript still runs";
    EXPECT_EQ(readFileBytes(Dest + QStringLiteral("/gross.pdf")), QByteArray("OLD"));
    EXPECT_EQ(entries(Dest), QStringList{QStringLiteral("gross.pdf")});
    EXPECT_EQ(entries(Src), QStringList{QStringLiteral("gross.ps")});
    EXPECT_TRUE(entries(Tmp).isEmpty()) << entries(Tmp).join(u' ').toStdString();
}

// The watched folder removed: said on standard error, the totals on standard
// output (the German line, or the summary object of --report json, which
// names the status), and status 2 (a service manager restarts the watch
// later). A folder that is not there at all cannot be watched.
TEST_F(CliWatch, AFolderThatGoesAwayEndsTheWatch) {
    struct Case {
        QStringList extra;
        QString last;
    };
    const Case Cases[] = {
        {{}, QStringLiteral("1 Datei konvertiert!")},
        {{QStringLiteral("--report"), QStringLiteral("json")},
         QStringLiteral("{\"type\":\"summary\",\"matched\":1,\"converted\":1,\"failed\":0,"
                        "\"exit\":2}")},
    };
    for (const Case& C : Cases) {
        ASSERT_TRUE(QDir().mkpath(Src));
        ASSERT_TRUE(writeFileBytes(src(QStringLiteral("x.ps")), document(1)));
        Watch W(QStringList{QStringLiteral("-s"), Src} + C.extra);
        // Done once its PDF is in place; the private folder of the worker
        // that waits for the next file stays until the watch ends.
        ASSERT_TRUE(W.waitFor([&] { return pdfPages(src(QStringLiteral("x.pdf"))) == 1; }))
            << W.log().toStdString();
        ASSERT_TRUE(QDir(Src).removeRecursively());
        EXPECT_EQ(W.waitForEnd(), 2) << W.log().toStdString();
        EXPECT_TRUE(W.err().contains("was removed, moved or replaced")) << W.log().toStdString();
        EXPECT_EQ(W.outLines().value(W.outLines().size() - 1), C.last) << W.log().toStdString();
    }

    const ProgramRun Missing =
        runProgram(cliProgram(), {QStringLiteral("--watch"), QStringLiteral("-s"), Src});
    EXPECT_EQ(Missing.exitCode, 2);
    EXPECT_TRUE(Missing.err.contains("cannot watch the source folder")) << Missing.err.constData();
}

} // namespace
