// velmora-cli end to end with the names a folder may hold: names that are
// not UTF-8 beside the name a lossy decoding would make of them, in a source
// and a destination folder that are not UTF-8 either; a line break in a name;
// a FIFO and a device among the files. The real Ghostscript converts, and
// pdftotext tells which source each PDF came from.
#include "common/NativePath.h"
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <set>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

// QProcess hands its arguments over as text, which cannot carry a byte that
// is not UTF-8; a shell rebuilds each argument from octal escapes instead, so
// that the program receives every byte as given.
ProgramRun runWithBytes(const QString& Program, const QList<QByteArray>& Args,
                        const ProgramOptions& Options = {}) {
    QString Script = QStringLiteral("p=\"$0\"; set --;");
    for (const QByteArray& Arg : Args) {
        QString Octal;
        for (const char C : Arg)
            Octal += QStringLiteral("\\%1").arg(uint(uchar(C)), 3, 8, QLatin1Char('0'));
        // The "x" keeps a final line break from being eaten by $(...).
        Script += QStringLiteral(" a=$(printf '") + Octal +
                  QStringLiteral("x'); set -- \"$@\" \"${a%x}\";");
    }
    Script += QStringLiteral(" exec \"$p\" \"$@\"");
    return runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), Script, Program}, Options);
}

// A FIFO among the files kept the old listing's Ghostscript waiting for ever;
// a run that takes this long has hung.
ProgramOptions withTimeout() {
    ProgramOptions Options;
    Options.timeoutMs = 60000;
    return Options;
}

bool writeBytes(const QByteArray& Path, const QByteArray& Data) {
    const int Fd = ::open(Path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (Fd < 0)
        return false;
    const bool Written = ::write(Fd, Data.constData(), size_t(Data.size())) == Data.size();
    return ::close(Fd) == 0 && Written;
}

// One page of PostScript showing Text.
QByteArray page(const QByteArray& Text) {
    return "%!PS\n/Helvetica findfont 24 scalefont setfont\n72 720 moveto (" + Text +
           ") show\nshowpage\n";
}

// The names in a folder, by their bytes (std::string: GoogleTest prints odd
// bytes escaped).
std::set<std::string> entries(const QByteArray& Dir) {
    std::set<std::string> Names;
    std::unique_ptr<DIR, int (*)(DIR*)> D(::opendir(Dir.constData()), ::closedir);
    while (D) {
        const dirent* E = ::readdir(D.get());
        if (!E)
            break;
        const std::string Name = E->d_name;
        if (Name != "." && Name != "..")
            Names.insert(Name);
    }
    return Names;
}

// The text pdftotext finds in the PDF, which names the source it came from.
QString pdfText(const QByteArray& Pdf) {
    const ProgramRun Run = runWithBytes(QStringLiteral("pdftotext"), {Pdf, "-"});
    return Run.exitCode == 0 ? QString::fromUtf8(Run.out).trimmed()
                             : QStringLiteral("pdftotext failed: ") + QString::fromUtf8(Run.err);
}

// The "Datei: " line of a path given by bytes.
QString fileLine(const QByteArray& Path) {
    return QStringLiteral("Datei: ") + ShowablePath(DecodePath(Path));
}

QStringList sorted(QStringList Lines) {
    Lines.sort();
    return Lines;
}

class CliFileNames : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override { ASSERT_TRUE(Tmp.isValid()); }

    QByteArray folder(const QByteArray& Name) {
        const QByteArray Path = EncodePath(Tmp.path()) + '/' + Name;
        EXPECT_EQ(::mkdir(Path.constData(), 0755), 0);
        return Path;
    }

    QTemporaryDir Tmp;
};

// Needs the conversion to open the source and write the PDF by their bytes
// too; the listing and the lines hold either way.
TEST_F(CliFileNames, NamesThatAreNotUtf8ConvertIntoPdfsWithTheSameBytes) {
    const QByteArray Source = folder("quelle\xff");
    const QByteArray Odd = Source + "/x\xff.ps", Twin = Source + "/x\xef\xbf\xbd.ps";
    ASSERT_TRUE(writeBytes(Odd, page("Quelle FF")));
    ASSERT_TRUE(writeBytes(Twin, page("Quelle EF BF BD")));

    for (const QByteArray Jobs : {"1", "2"}) {
        SCOPED_TRACE("-j" + Jobs.toStdString());
        const QByteArray Dest = folder("ziel\xfe" + Jobs);
        const ProgramRun Run =
            runWithBytes(cliProgram(), {"-s", Source, "-d", Dest, "-j", Jobs}, withTimeout());
        const QStringList Lines = Run.outLines();
        ASSERT_EQ(Lines.size(), 3) << Run.out.constData() << Run.err.constData();
        EXPECT_EQ(sorted(Lines.mid(0, 2)), sorted({fileLine(Odd), fileLine(Twin)}));
        EXPECT_EQ(Lines[2], QStringLiteral("2 Dateien konvertiert!")) << Run.err.constData();
        EXPECT_EQ(Run.exitCode, 0);
        EXPECT_EQ(entries(Dest), (std::set<std::string>{"x\xff.pdf", "x\xef\xbf\xbd.pdf"}));
        EXPECT_EQ(pdfText(Dest + "/x\xff.pdf"), QStringLiteral("Quelle FF"));
        EXPECT_EQ(pdfText(Dest + "/x\xef\xbf\xbd.pdf"), QStringLiteral("Quelle EF BF BD"));
    }

    // The name typed as a pattern reaches that file alone; one file
    // converted says so.
    const QByteArray Dest = folder(QByteArray("ziel\xfe") + "einer");
    const ProgramRun Run =
        runWithBytes(cliProgram(), {"-s", Source, "-d", Dest, "x\xff.ps"}, withTimeout());
    EXPECT_EQ(Run.outLines(), QStringList({fileLine(Odd), QStringLiteral("1 Datei konvertiert!")}));
    EXPECT_EQ(Run.exitCode, 0) << Run.err.constData();
    EXPECT_EQ(entries(Dest), std::set<std::string>{"x\xff.pdf"});
    EXPECT_EQ(pdfText(Dest + "/x\xff.pdf"), QStringLiteral("Quelle FF"));
}

TEST_F(CliFileNames, FifosAndDevicesAreSkippedAndLineBreaksStayInTheirLine) {
    const QByteArray Source = folder("quelle");
    ASSERT_TRUE(writeBytes(Source + "/a.ps", page("Eins")));
    ASSERT_TRUE(writeBytes(Source + "/zwei\nzeilen.ps", page("Zwei")));
    ASSERT_TRUE(writeBytes(Source + "/kaputt\nneu.ps", "%!PS\n/undefinedoperator_xyz load\n"));
    ASSERT_EQ(::mkfifo((Source + "/warte.ps").constData(), 0644), 0);
    ASSERT_EQ(::symlink("/dev/null", (Source + "/null.ps").constData()), 0);
    const QString Bad = fileLine(Source + "/kaputt\nneu.ps");
    EXPECT_EQ(Bad,
              QStringLiteral("Datei: ") + DecodePath(Source) + QStringLiteral("/kaputt\\nneu.ps"));

    for (const QByteArray Jobs : {"1", "3"}) {
        SCOPED_TRACE("-j" + Jobs.toStdString());
        const QByteArray Dest = folder("ziel" + Jobs);
        const ProgramRun Run =
            runWithBytes(cliProgram(), {"-s", Source, "-d", Dest, "-j", Jobs}, withTimeout());
        if (Run.exitCode == -1) {
            // A Ghostscript left behind reading the FIFO ends at its end.
            const int Fd = ::open((Source + "/warte.ps").constData(), O_WRONLY | O_NONBLOCK);
            if (Fd >= 0)
                ::close(Fd);
            FAIL() << "velmora-cli did not end: a FIFO was handed to Ghostscript";
        }
        EXPECT_EQ(Run.exitCode, 1); // the broken file
        const QStringList Lines = Run.outLines();
        ASSERT_EQ(Lines.size(), 4) << Run.out.constData();
        EXPECT_EQ(sorted(Lines.mid(0, 3)),
                  sorted({fileLine(Source + "/a.ps"), fileLine(Source + "/zwei\nzeilen.ps"), Bad}));
        EXPECT_EQ(Lines[3], QStringLiteral("2 Dateien konvertiert!"));
        EXPECT_TRUE(QString::fromUtf8(Run.err).split(u'\n').contains(
            Bad + QStringLiteral(" konnte nicht in PDF konvertiert werden!")))
            << Run.err.constData();
        EXPECT_EQ(entries(Dest), (std::set<std::string>{"a.pdf", "zwei\nzeilen.pdf"}));
        EXPECT_EQ(pdfText(Dest + "/zwei\nzeilen.pdf"), QStringLiteral("Zwei"));
    }

    // Named alone, the FIFO matches nothing at all.
    const ProgramRun Fifo = runWithBytes(cliProgram(), {"-s", Source, "warte.ps"}, withTimeout());
    EXPECT_EQ(Fifo.exitCode, 4);
    EXPECT_EQ(Fifo.outLines(), QStringList{QStringLiteral("Keine passenden Dateien gefunden!")});
}

} // namespace
