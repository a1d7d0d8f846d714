// Protected PDFs as people open them: every key length's PDF, written by the
// real Ghostscript and encrypted by libqpdf with "Ansicht nur mit Passwort",
// opens in poppler-glib (the library of GNOME's document viewer) and in MuPDF
// with the password as it is typed, and not with a wrong or empty one.
#include "conversion/GsEngine.h"

#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>

using namespace velmora::test;

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// Debian's Python, which has the GObject bindings (another python3 on PATH
// may not).
const QString SystemPython = S("/usr/bin/python3");

// Opens the PDF with poppler-glib and prints its page count; exit status 1
// when poppler refuses the password.
const QString PopplerOpen = S(R"(import sys
import gi
gi.require_version('Poppler', '0.18')
from gi.repository import GLib, Poppler
try:
    doc = Poppler.Document.new_from_file(sys.argv[1], sys.argv[2])
except GLib.Error as e:
    print(e.message)
    sys.exit(1)
print(doc.get_n_pages())
)");

bool popplerOpens(const QString& pdf, const QString& password) {
    const QString uri = QUrl::fromLocalFile(QFileInfo(pdf).absoluteFilePath()).toString();
    const ProgramRun run = runProgram(SystemPython, {S("-c"), PopplerOpen, uri, password});
    EXPECT_TRUE(run.exitCode == 0 || run.out.contains("encrypted"))
        << "poppler-glib: " << run.out.constData() << run.err.constData();
    return run.exitCode == 0 && run.out.trimmed() == "1";
}

bool mupdfOpens(const QString& pdf, const QString& password) {
    return runProgram(S("mutool"), {S("info"), S("-p"), password, pdf}).exitCode == 0;
}

TEST(PdfReaders, TypedPasswordOpensEveryKeyLengthInPopplerAndMuPdf) {
    ensureCoreApplication();
    ASSERT_EQ(runProgram(SystemPython, {S("-c"), S("import gi; gi.require_version('Poppler', "
                                                   "'0.18')")})
                  .exitCode,
              0)
        << "python3-gi and gir1.2-poppler-0.18 are needed";
    ASSERT_EQ(runProgram(S("mutool"), {S("-v")}).exitCode, 0) << "mupdf-tools is needed";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ps = dir.filePath(S("brief.ps"));
    ASSERT_TRUE(writeFileBytes(ps, "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                                   "(Brief) show showpage\n"));
    struct Case {
        const char* password;
        const char* keyLength;
        bool poppler; // whether poppler-glib is asked
    };
    // poppler-glib turns a typed password into ISO-8859-1 (or keeps its
    // UTF-8), never into PDFDocEncoding: for RC4 it opens only passwords
    // within Latin-1, while "€" and "Œ" have other bytes there. MuPDF follows
    // the standard, and AES-256 passwords are UTF-8 for both.
    const Case cases[] = {
        {"Größe", "40", true},        {"Größe", "128", true},       {"Größe", "256", true},
        {"Preis 100€", "40", false},  {"Preis 100€", "128", false}, {"Preis 100€", "256", true},
        {"Œuvre „neu“", "256", true}, {"plain ascii", "128", true},
    };
    RecordingReport report;
    const std::unique_ptr<TGsEngine> engine = MakeGsEngine(TGsEngineKind::Resident, report);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.password) + ", " + c.keyLength);
        const QString dest = dir.filePath(S("out%1").arg(++n));
        ASSERT_TRUE(QDir().mkpath(dest));
        const TGsJob job{
            S("/usr"), ps,    dest, S("printer"), S(c.keyLength), SecretOf(S(c.password)),
            -4,        false, true, 60000};
        ASSERT_TRUE(engine->ConvertFile(job)) << report.errors.join(u'\n').toStdString();
        const QString pdf = dest + S("/brief.pdf");
        EXPECT_TRUE(mupdfOpens(pdf, S(c.password)));
        EXPECT_FALSE(mupdfOpens(pdf, S("falsch")));
        EXPECT_FALSE(mupdfOpens(pdf, QString()));
        if (c.poppler) {
            EXPECT_TRUE(popplerOpens(pdf, S(c.password)));
            EXPECT_FALSE(popplerOpens(pdf, S("falsch")));
            EXPECT_FALSE(popplerOpens(pdf, QString()));
        }
    }
}

} // namespace
